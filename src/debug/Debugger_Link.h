// The debugger link: the server the editor's debugger connects to (TCP,
// loopback only unless the game's "debugIP" names a host elsewhere), the
// per-run token that a client must present before anything is answered, the
// UDP ping that announces the game, the paused and step state that the frame
// loop and the virtual machine consult, the breakpoints, and the per-frame
// tick that services the connection.
//
// The handshake: on connecting, the server sends its greeting (18 bytes, the
// text of kDebugGreeting with its zero); the client answers with u32
// kDebugClientWord1, u32 kDebugClientWord2, u32 the answer's total size, u32
// n, and the n bytes of the token; the server acknowledges with u32
// kDebugServerWord1, u32 kDebugServerWord2, u32 12. Any other answer, or none
// within five seconds, closes the connection. The token is printed on the
// debug console at start-up, unless the editor gave it in the environment
// variable WF_DEBUGGER_TOKEN.
#pragma once

#include <cstdint>
#include <string>

constexpr char kDebugGreeting[] = "WF-Debugger-Link1";  // 17 characters and the zero
constexpr uint32_t kDebugClientWord1 = 0x57464442;      // "WFDB"
constexpr uint32_t kDebugClientWord2 = 1;
constexpr uint32_t kDebugServerWord1 = 0x57464753;  // "WFGS"
constexpr uint32_t kDebugServerWord2 = 1;
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestMark = 44;
// Requests larger than this close the connection.
constexpr uint32_t kDebugMaxRequest = 1u << 20;
// How long a game whose data file asks for a debugger waits for one before
// its first room (microseconds).
constexpr int64_t kDebugFirstRoomWait = 10 * 1000000LL;

// Start-up: starts the server when the game asks for one (header and
// options). Tick: once per frame.
void Debugger_Start();
void Debugger_Stop();
void Debugger_Tick();
bool Debugger_Running();
bool Debugger_HoldingFirstRoom();
// The virtual machine's hold (breakpoints, steps) and the error path's.
void Debugger_InstallVMHold();

// While a modal box blocks the main thread, a thread of the link's own
// answers the debugger (installed as the operating-system layer's modal
// hooks while the link runs). Watches are not run from it: the game's code
// belongs to the main thread.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
bool Debug_OnServiceThread();

bool Debug_Paused();
void Debug_SetPaused(bool paused);
// Step kinds: 0 into, 1 over, 2 out.
void Debug_Step(int kind);
// Breakpoint addresses: a code reference (Debug_CodeReference) plus the
// byte offset of an instruction.
void Debug_AddBreakpoint(uint64_t address);
void Debug_RemoveBreakpoint(uint64_t address);
void Debug_ClearBreakpoints();
int Debug_BreakpointCount();
// Holds the game inside code until the debugger runs or steps it: 1 for a
// step, 0 for a run (or a lost connection).
int Debug_WaitWhilePaused();
// The mean of the overlay's frame rates since the last call.
int Debug_TakeMeanFps();
// The runtime error that stopped the game, taken (empty when none).
std::string Debug_TakePendingError();
int32_t Debug_InstanceUnderMouse();

// The reference of code entry i's bytecode: (i + 1) << 32; and back (-1 for
// a value that names no code entry).
uint64_t Debug_CodeReference(int codeIndex);
int Debug_CodeIndexOf(uint64_t reference);
