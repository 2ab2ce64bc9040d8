/*
 * Runs a debugger server inside the game: it listens on the port named in the game's header, logs
 * one client in with a token, answers its requests, and stops script code at breakpoints, steps
 * and errors. Process is the pump that accepts, reads and answers; the per-frame tick,
 * long-running code, the paused wait and the service thread each drive it. They share the state in
 * s_debugger.link, which Debugger_Start fills once the listener is open and Debugger_Stop resets.
 * A stop inside code is a nested loop in Debug_WaitWhilePaused, which pumps until a request
 * resumes or steps, the client goes or the game ends. Changes to the step or the breakpoints must
 * be followed by UpdateChecks, so that the virtual machine knows whether to look for them.
 */
#include "debug/Debugger_Link.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "debug/Debug_Capture.h"
#include "debug/Debug_Overlay.h"
#include "debug/Debugger_Data.h"
#include "debug/Debugger_Protocol.h"
#include "debug/Profiler.h"
#include "foundation/Console.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "graphics/Window_Mapping.h"
#include "platform/os/OS_DebugSocket.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Thread.h"
#include "platform/os/OS_Time.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Bytecode.h"
#include "script/VM_Debug.h"
#include "script/VM_Exec.h"
#include "world/input/IO_Main.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Loop.h"
#include "world/run/Run_State.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kGreetingSize = sizeof kDebugGreeting;  // 18
// Bounds the token from both sides: MakeToken ignores a longer one from the environment, and
// CheckAnswer refuses an answer that announces more.
constexpr size_t kMaxToken = 256;
constexpr auto kHandshakeTime = std::chrono::seconds(5);
constexpr int kSendTimeoutMs = 5000;
constexpr int kBreakpointSlots = 255;

// A place in loaded code: the index of the code entry and the byte offset of an instruction word
// in it. Debug_AddBreakpoint admits no negative index and no pair twice.
struct SBreakpoint {
    int codeIndex;
    int32_t offset;
};

struct SLink {
    bool running = false;
    int listener = -1;
    int port = 0;
    std::string token;
    // The connection.
    int client = -1;
    // 0 means no client. The value 2 goes together with connected being true: CheckAnswer sets
    // both, CloseClient clears both.
    int handshake = 0;  // 1 greeted, 2 accepted
    Clock::time_point greeted;
    std::string peer;
    // Bytes read but not yet consumed. Answers and requests may arrive in pieces or several at
    // once, so they are cut from the front only when whole.
    std::vector<uint8_t> received;
    bool connected = false;
    // Start-up.
    bool firstRoomPending = false;
    Clock::time_point startedAt;
    // Ping.
    int pingSocket = -1;
    int64_t lastPing = 0;
    // Steps and breaks.
    int stepKind = -1;
    // Where the step began; BeforeInstruction compares against these to tell a new line from the
    // rest of the same one. A line of -1 with a null code matches no place that has a line, so the
    // step may end on the first one reached.
    int stepLine = -1;
    const char* stepCode = nullptr;
    int stepDepth = 0;
    std::vector<SBreakpoint> breakpoints;
    // Filled by CodeIndexOfBuffer from the code table, so that the breakpoint test before an
    // instruction need not walk the table for a known buffer.
    std::unordered_map<const VMBuffer*, int> codeIndexOf;
    // Frame rates since the last status.
    float fpsSum = 0;
    int fpsCount = 0;
    std::string pendingError;
    int32_t underMouse = -1;
    bool mouseWasDown = false;
    int64_t lastTick = 0;
};

// The thread that keeps the link answering while a modal box blocks the
// main thread (the game's state does not change meanwhile).
struct SServiceThread {
    COSThread thread;
    // Atomic because the main thread sets it while the service thread polls it.
    std::atomic<bool> stop{false};
    int depth = 0;  // boxes open, one inside another
};

// The virtual machine's and the error reporter's holds: they stop the game
// inside code for the debugger.
class CVMHold : public IVMDebugger {
public:
    void BeforeInstruction(SVMContext* ctx, int32_t offset) override;
    void LongRunTick() override;
};

class CErrorHold : public IErrorDebugger {
public:
    bool IsConnected() override;
    void ShowErrorAndWait(const char* text) override;
};

// The debugger link: its connection and settings, the thread that keeps it
// answering, the holds installed into the machine and the error reporter,
// and the console text captured for it.
struct SDebuggerLink {
    SLink link;
    CDebugConsoleCapture capture;
    SServiceThread service;
    CVMHold vmHold;
    CErrorHold errorHold;
};
// Never destroyed: the service thread may still run when the process ends by
// exit() inside a modal box, and nothing at exit may wait for it or destroy
// what it uses. Closing the box stops and joins it.
SDebuggerLink& s_debugger = *new SDebuggerLink;

// While the game is paused, a click picks the topmost active instance under
// the mouse (precise collision), for the editor's "instance under the mouse".
void PickInstanceUnderMouse() {
    const SPointerRecord& mouse = IO_PointerRecords()[0];
    const bool down = (mouse.state & 0x80000000u) != 0;
    // Acts on changes of the button only, so holding it down picks once, at the press.
    if (down == s_debugger.link.mouseWasDown) return;
    s_debugger.link.mouseWasDown = down;
    if (!down) return;
    // Cleared before the search, so a click on empty space, or with no room, leaves -1 rather than
    // the previous pick.
    s_debugger.link.underMouse = -1;
    if (Game().room == nullptr) return;
    int x = 0, y = 0;
    GR_Window_MouseToRoom(mouse.x, mouse.y, &x, &y);
    for (CGameInstance* inst = Game().room->m_Active.first; inst != nullptr; inst = inst->i_next) {
        if (inst->IsActive() && inst->CollisionPoint(float(x), float(y), true)) {
            s_debugger.link.underMouse = inst->i_id;
            return;
        }
    }
}

// Instruction checks are wanted only while the link runs and a step is pending or a breakpoint is
// set. This computes that from the current state and passes it on, so it has to be called after
// such a change, not before.
void UpdateChecks() {
    VM_SetDebugChecks(s_debugger.link.running &&
                      (s_debugger.link.stepKind >= 0 || !s_debugger.link.breakpoints.empty()));
}

// Gathers the differences of all bytes instead of leaving at the first one, so the time taken does
// not tell how many leading bytes matched. Different lengths fail at once.
bool SameToken(const uint8_t* bytes, size_t n, const std::string& token) {
    if (n != token.size()) return false;
    unsigned diff = 0;
    for (size_t k = 0; k < n; ++k) diff |= static_cast<unsigned>(bytes[k] ^ static_cast<uint8_t>(token[k]));
    return diff == 0;
}

void DestroyPing() {
    if (s_debugger.link.pingSocket >= 0) {
        OutputConsole->Output("DebuggerDestroyIPSocket %d\n", s_debugger.link.pingSocket);
        OS_DebugClose(s_debugger.link.pingSocket);
        s_debugger.link.pingSocket = -1;
    }
}

// Losing the debugger also turns frame sync on and the profiler off, whatever a session had set
// them to.
void SetConnected(bool connected) {
    s_debugger.link.connected = connected;
    if (connected) {
        OutputConsole->Output("Debugger connected\n");
    } else {
        OutputConsole->Output("Debugger disconnected\n");
        Game().run.frameSync = true;
        g_Profiler.SetEnabled(false);
    }
}

// Does nothing without a client, so it may be called twice. Callers that go on afterwards must
// look at link.client or link.handshake again, since both are reset here.
void CloseClient(const char* why) {
    if (s_debugger.link.client < 0) return;
    DebugConsole->Output("Client(-1) Disconnected: %s%s%s\n", s_debugger.link.peer.c_str(), why ? " " : "",
                         why ? why : "");
    OS_DebugClose(s_debugger.link.client);
    s_debugger.link.client = -1;
    s_debugger.link.received.clear();
    // Read before the handshake is reset: only a client that had logged in has breakpoints to
    // clear and a pause to lift. Without that the game would stay held with nobody to resume it.
    const bool wasConnected = s_debugger.link.handshake == 2;
    s_debugger.link.handshake = 0;
    if (wasConnected) {
        Debug_ClearBreakpoints();
        Debug_SetPaused(false);
        SetConnected(false);
    }
}

// The client's answer to the greeting: true once it is complete and right;
// a wrong answer closes the connection.
void CheckAnswer() {
    std::vector<uint8_t>& in = s_debugger.link.received;
    if (in.size() < 16) return;
    uint32_t w[4];
    std::memcpy(w, in.data(), 16);
    // The third word is the length of the whole answer, the fourth that of the token: a
    // 32-character token gives 48 and 32. The token's bound is tested before the sum, so 16 + w[3]
    // cannot wrap.
    if (w[0] != kDebugClientWord1 || w[1] != kDebugClientWord2 || w[3] > kMaxToken || w[2] != 16 + w[3]) {
        DebugConsole->Output("ERROR: login failed\n");
        CloseClient("(bad answer)");
        return;
    }
    // The header is right but the token is still on its way; the bytes stay in the buffer and the
    // next Receive tries again.
    if (in.size() < w[2]) return;
    if (!SameToken(in.data() + 16, w[3], s_debugger.link.token)) {
        DebugConsole->Output("ERROR: login failed\n");
        CloseClient("(bad token)");
        return;
    }
    // Removes the answer alone. A request sent right behind it stays in the buffer, and Receive
    // goes on to HandleRequests in the same pass.
    in.erase(in.begin(), in.begin() + w[2]);
    const uint32_t ack[3] = {kDebugServerWord1, kDebugServerWord2, 12};
    if (!OS_DebugSendAll(s_debugger.link.client, ack, sizeof ack, kSendTimeoutMs)) {
        CloseClient("(send failed)");
        return;
    }
    s_debugger.link.handshake = 2;
    // The pings only call for a debugger, so they end here. They do not resume after a disconnect,
    // because the socket is opened in Debugger_Start alone.
    DestroyPing();
    SetConnected(true);
}

// Whole requests waiting in the receive buffer, one at a time.
void HandleRequests() {
    std::vector<uint8_t>& in = s_debugger.link.received;
    while (s_debugger.link.client >= 0 && in.size() >= 16) {
        uint32_t h[4];
        std::memcpy(h, in.data(), 16);
        // The third word counts the whole request with its 16-byte header. After a mismatch there
        // is no telling where the next request begins, so the connection is closed rather than
        // searched.
        if (h[0] != kDebugMagic || h[1] != kDebugRequestMark || h[2] < 16 || h[2] > kDebugMaxRequest) {
            CloseClient("(not a debugger request)");
            return;
        }
        if (in.size() < h[2]) return;
        // Copied out and removed before it is processed: a watch in the request runs script code,
        // which can come back to Process through LongRunTick and append to or clear this same
        // buffer.
        const std::vector<uint8_t> packet(in.begin(), in.begin() + h[2]);
        in.erase(in.begin(), in.begin() + h[2]);
        CDebugWriter reply;
        if (!ProcessDebugPacket(packet.data(), packet.size(), &reply)) {
            CloseClient("(damaged request)");
            return;
        }
        // An empty reply sends nothing and the connection stays open.
        if (reply.Size() > 0 && !OS_DebugSendAll(s_debugger.link.client, reply.Data(), reply.Size(), kSendTimeoutMs)) {
            CloseClient("(send failed)");
            return;
        }
    }
}

// Accepts the debugger, reads what it sent and answers it.
void Receive();

void Process() {
    if (!s_debugger.link.running) return;
    // A connection that went is noticed before a new one is taken.
    if (s_debugger.link.client >= 0) Receive();
    std::string peer;
    // Takes every waiting connection in one pass, so that a second debugger is refused at once and
    // not left hanging in the queue.
    for (int s; (s = OS_DebugAccept(s_debugger.link.listener, &peer)) >= 0;) {
        // The connection taken just before may already have gone.
        if (s_debugger.link.client >= 0) Receive();
        if (s_debugger.link.client >= 0) {
            // One debugger at a time.
            DebugConsole->Output("Client(-1) refused: %s\n", peer.c_str());
            OS_DebugClose(s);
            continue;
        }
        s_debugger.link.client = s;
        s_debugger.link.peer = peer;
        s_debugger.link.handshake = 1;
        s_debugger.link.greeted = Clock::now();
        s_debugger.link.received.clear();
        DebugConsole->Output("Client(-1) Connected: %s\n", peer.c_str());
        if (!OS_DebugSendAll(s, kDebugGreeting, kGreetingSize, kSendTimeoutMs)) CloseClient("(send error)");
    }
    // What a new client has already sent is read in the same pass.
    if (s_debugger.link.client >= 0) Receive();
}

// Reads what the connection sent and answers it.
void Receive() {
    uint8_t chunk[65536];
    for (;;) {
        const int n = OS_DebugReceive(s_debugger.link.client, chunk, sizeof chunk);
        if (n < 0) {
            CloseClient(nullptr);
            return;
        }
        if (n == 0) break;
        s_debugger.link.received.insert(s_debugger.link.received.end(), chunk, chunk + n);
        // Stops reading once more than the largest request is held, which bounds the buffer; the
        // rest waits in the socket until HandleRequests has made room.
        if (s_debugger.link.received.size() > kDebugMaxRequest + 16) break;
    }
    if (s_debugger.link.handshake == 1) {
        CheckAnswer();
        // CheckAnswer may have closed the connection or accepted it, so both are tested again
        // before the time limit applies.
        if (s_debugger.link.client >= 0 && s_debugger.link.handshake == 1 &&
            Clock::now() - s_debugger.link.greeted > kHandshakeTime) {
            DebugConsole->Output("ERROR: login failed\n");
            CloseClient("(no answer)");
        }
    }
    if (s_debugger.link.handshake == 2) HandleRequests();
}

void Ping() {
    const SOptionValues& o = Options();
    const int64_t now = Timing_Time();
    // Debugger_Tick calls this each frame; the test spaces the datagrams by more than 500000 units
    // of Timing_Time.
    if (now - s_debugger.link.lastPing <= 500000) return;
    s_debugger.link.lastPing = now;
    OutputConsole->Output("PingIP %s Port:%d\n", o.debugIP.c_str(), o.debugPort);
    uint8_t datagram[20];
    // The three words fill bytes 0 to 11 in the machine's own byte order and the eight letters
    // bytes 12 to 19, without a terminating zero: 20 bytes in all.
    const uint32_t header[3] = {0xDEADC0DE, 12, 8};
    std::memcpy(datagram, header, 12);
    std::memcpy(datagram + 12, "WFS:Ping", 8);
    const int sent =
        OS_DebugUdpSendTo(s_debugger.link.pingSocket, o.debugIP.c_str(), o.debugPort, datagram, sizeof datagram);
    DebugConsole->Output("---sent= %d\n", sent);
}

void EnterFirstRoom() {
    // Dropped before the room is entered, so Debugger_HoldingFirstRoom already answers false while
    // the room's own code runs.
    s_debugger.link.firstRoomPending = false;
    Run_EnterFirstRoom();
    Game().run.debuggerPaused = false;
}

// Takes the token from the environment when it has 1 to 256 characters; otherwise turns 16 random
// bytes into 32 hex digits and prints them, so that they can be given to the debugger. Empty when
// the random source fails, and Debugger_Start then opens no server.
std::string MakeToken() {
    const char* given = std::getenv("WF_DEBUGGER_TOKEN");
    if (given != nullptr && *given != '\0' && std::strlen(given) <= kMaxToken) return given;
    uint8_t bytes[16];
    if (!OS_DebugRandom(bytes, sizeof bytes)) return {};
    std::string token;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    DebugConsole->Output("Debugger token: %s\n", token.c_str());
    return token;
}

// Compares the text only and looks no name up. An empty host counts as this machine, so leaving
// the option unset keeps the listener local.
bool IsLoopbackHost(const std::string& host) {
    return host.empty() || host == "localhost" || host.compare(0, 4, "127.") == 0;
}

// The source line of a byte offset, or -1 when the code has no source or no debug entry covers the
// offset. BeforeInstruction never ends a step on -1.
int LineOf(const SVMContext* ctx, int32_t offset) {
    if (ctx->source == nullptr) return -1;
    const SVMDebugEntry* entry = VM_FindDebugEntry(ctx->debug, offset);
    return entry != nullptr ? VM_GetSourceLine(entry, ctx->source, nullptr) : -1;
}

// On a miss, records the whole code table and looks again. Code outside the table, such as a
// watch's buffer, gives -1, which equals no breakpoint's index.
int CodeIndexOfBuffer(const VMBuffer* buffer) {
    auto it = s_debugger.link.codeIndexOf.find(buffer);
    if (it != s_debugger.link.codeIndexOf.end()) return it->second;
    for (CCode* c = Code_Table_Head(); c != nullptr; c = c->m_pNext)
        if (c->m_index >= 0 && c->m_pBytecode != nullptr) s_debugger.link.codeIndexOf[c->m_pBytecode] = c->m_index;
    it = s_debugger.link.codeIndexOf.find(buffer);
    return it != s_debugger.link.codeIndexOf.end() ? it->second : -1;
}

// Stops the game inside code for the debugger.
void BreakHere() {
    Debug_WaitWhilePaused();
    UpdateChecks();
}

void CVMHold::BeforeInstruction(SVMContext* ctx, int32_t offset) {
    if (s_debugger.link.stepKind >= 0) {
        const int line = LineOf(ctx, offset);
        if (line >= 0 && (line != s_debugger.link.stepLine || ctx->source != s_debugger.link.stepCode)) {
            const int kind = s_debugger.link.stepKind;
            const bool shallow = ctx->callDepth <= s_debugger.link.stepDepth;
            if (kind == 0 || (kind == 1 && shallow) ||
                (kind == 2 && shallow && ctx->source != s_debugger.link.stepCode)) {
                s_debugger.link.stepKind = -1;
                BreakHere();
                // Returning here keeps a breakpoint on the same instruction from stopping the game
                // a second time.
                return;
            }
        }
    }
    if (!s_debugger.link.breakpoints.empty()) {
        const int index = CodeIndexOfBuffer(ctx->codeBuffer);
        for (const SBreakpoint& b : s_debugger.link.breakpoints) {
            if (b.codeIndex == index && b.offset == offset) {
                // The loop must be left after the stop: requests handled during it, or a
                // disconnect, may change the breakpoint list being walked.
                BreakHere();
                return;
            }
        }
    }
}

// Long-running code keeps the link answering (the first room is never
// entered from inside code).
void CVMHold::LongRunTick() {
    // Debugger_Tick and the paused wait set lastTick too, so this pumps only when neither has come
    // by for a while.
    if (!s_debugger.link.running || Timing_Time() - s_debugger.link.lastTick <= 500000) return;
    s_debugger.link.lastTick = Timing_Time();
    Process();
    if (s_debugger.link.pingSocket >= 0) Ping();
}

bool CErrorHold::IsConnected() { return s_debugger.link.connected; }

void CErrorHold::ShowErrorAndWait(const char* text) {
    // Kept for the length of the stop, where Debug_TakePendingError can fetch it. Cleared
    // afterwards, so that a text nobody fetched does not turn up at a later stop.
    s_debugger.link.pendingError = text != nullptr ? text : "";
    Debug_WaitWhilePaused();
    s_debugger.link.pendingError.clear();
    UpdateChecks();
}

}  // namespace

CDebugConsoleCapture& Debugger_Capture() { return s_debugger.capture; }

// The machine and the error reporter keep pointers into s_debugger, which lives until the process
// ends.
void Debugger_InstallVMHold() {
    g_VMDebugger.Install(&s_debugger.vmHold);
    g_ErrorDebugger.Install(&s_debugger.errorHold);
}

void Debugger_Start() {
    if (s_debugger.link.running) return;
    const SGameDataFile& gd = GameData();
    const SOptionValues& o = Options();
    // A file without a general header asks for nothing; a head-less run has
    // no one to debug it.
    if (!gd.headerRead || (gd.header.debuggerDisabled & 1) != 0 || Console_Settings().headless) return;
    const bool debugMode = CommandLineOption().debug || o.debugMode;
    // In debug mode the server needs the newDebugger option as well; outside debug mode it starts
    // without it.
    if (debugMode && !o.newDebugger) return;

    OutputConsole->Output("Start debug server\n");
    const int port = static_cast<int>(gd.header.debuggerPort);
    DebugConsole->Output("Creating Debugger server port:%d\n", port);
    // Loopback only, unless the editor runs on another machine ("debugIP").
    const char* address = IsLoopbackHost(o.debugIP) ? "127.0.0.1" : "0.0.0.0";
    const std::string token = MakeToken();
    // A port outside 1 to 65535 or an empty token takes the same failure path as a listener that
    // cannot open, and the link stays not running.
    const int listener = port > 0 && port < 65536 && !token.empty() ? OS_DebugListen(address, port) : -1;
    if (listener < 0) {
        OutputConsole->Output("Failed to create debug server\n");
        return;
    }
    // Begins from a fresh link, so no breakpoint, step or cached code index survives from an
    // earlier run. Assigning it later would wipe the listener and the token.
    s_debugger.link = SLink();
    s_debugger.link.running = true;
    s_debugger.link.listener = listener;
    s_debugger.link.port = OS_DebugLocalPort(listener);
    s_debugger.link.token = token;
    Debug_InstallCapture();
    Console_Settings().captureOn = true;
    if (!o.debugIP.empty()) {
        OutputConsole->Output("DebuggerCreateIPSocket\n");
        s_debugger.link.pingSocket = OS_DebugUdpOpen();
    }
    s_debugger.link.firstRoomPending = true;
    s_debugger.link.startedAt = Clock::now();
    OS_SetModalHooks(&Debug_StartServiceThread, &Debug_StopServiceThread);
    OutputConsole->Output("...Waiting for debugger to connect...\n");
}

void Debugger_Stop() {
    if (!s_debugger.link.running) return;
    // Unhooked first, so a modal box opened from here on does not start the service thread on a
    // link being taken down.
    OS_SetModalHooks(nullptr, nullptr);
    CloseClient(nullptr);
    Debug_ReleaseDataState();
    DestroyPing();
    OS_DebugClose(s_debugger.link.listener);
    Console_Settings().captureOn = false;
    // Comes after the sockets are closed, since it forgets their handles. It also clears running,
    // from which UpdateChecks then switches the instruction checks off.
    s_debugger.link = SLink();
    UpdateChecks();
}

void Debug_StartServiceThread() {
    g_Profiler.SetPaused(true);
    // The depth is counted even when the link is not running, so each call still pairs with one of
    // Debug_StopServiceThread. Only the outermost box starts a thread.
    if (s_debugger.service.depth++ > 0 || !s_debugger.link.running) return;
    s_debugger.service.stop = false;
    s_debugger.service.thread = COSThread([] {
        while (!s_debugger.service.stop.load()) {
            Process();
            OS_SleepMillis(16);
        }
    });
}

void Debug_StopServiceThread() {
    g_Profiler.SetPaused(false);
    if (s_debugger.service.depth == 0 || --s_debugger.service.depth > 0) return;
    if (s_debugger.service.thread.joinable()) {
        s_debugger.service.stop = true;
        // Waits for the thread to finish its current pass, so that it and the main thread do not
        // work on the link together once the box is gone.
        s_debugger.service.thread.join();
    }
}

// Lets request handlers tell when the main thread is stuck in a box; EvaluateWatch refuses to run
// script code then.
bool Debug_OnServiceThread() {
    return s_debugger.service.thread.joinable() && s_debugger.service.thread.get_id() == std::this_thread::get_id();
}

bool Debugger_Running() { return s_debugger.link.running; }
bool Debugger_HoldingFirstRoom() { return s_debugger.link.running && s_debugger.link.firstRoomPending; }

void Debugger_Tick() {
    if (!s_debugger.link.running) return;
    CProfileScope section(PROFILE_TICK_DEBUGGER);
    s_debugger.link.lastTick = Timing_Time();
    Process();
    if (s_debugger.link.firstRoomPending && !s_debugger.link.connected &&
        Clock::now() - s_debugger.link.startedAt > std::chrono::microseconds(kDebugFirstRoomWait)) {
        OutputConsole->Output("No debugger connected: the game starts\n");
        Game().run.debuggerPaused = false;
    }
    // Whatever lifted the pause, be it a request, the time limit above or a disconnect, the first
    // room is entered here, between frames.
    if (s_debugger.link.firstRoomPending && !Game().run.debuggerPaused) EnterFirstRoom();
    if (s_debugger.link.pingSocket >= 0) Ping();
    if (Game().run.debuggerPaused) PickInstanceUnderMouse();
    // Paused frames stay out of the mean frame rate.
    if (Game().run.debuggerPaused) return;
    s_debugger.link.fpsSum += DebugOverlay_CurrentFPS();
    s_debugger.link.fpsCount += 1;
}

bool Debug_Paused() { return Game().run.debuggerPaused; }

// Forgets where a step began but leaves stepKind alone. Debug_Step therefore lifts the pause
// itself, as calling this would lose the line it has just noted.
void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    Game().run.debuggerPaused = paused;
    s_debugger.link.stepLine = -1;
    s_debugger.link.stepCode = nullptr;
}

void Debug_Step(int kind) {
    const SVMContext* ctx = VM_CurrentContext();
    if (ctx != nullptr) {
        s_debugger.link.stepLine = LineOf(ctx, ctx->instructionOffset);
        s_debugger.link.stepCode = ctx->source;
        s_debugger.link.stepDepth = ctx->callDepth;
    } else {
        s_debugger.link.stepLine = -1;
        s_debugger.link.stepCode = nullptr;
        s_debugger.link.stepDepth = 0;
    }
    Game().run.debuggerPaused = false;
    g_Profiler.SetPaused(false);
    // An unknown kind becomes 0, which stops at the next line anywhere. Setting it is also what
    // makes Debug_WaitWhilePaused return 1.
    s_debugger.link.stepKind = kind >= 0 && kind <= 2 ? kind : 0;
    UpdateChecks();
}

// The upper half of the address is the code index plus one, the lower half the byte offset:
// 0x300000010 is offset 16 in code 2. Bad places, duplicates and breakpoints beyond 255 are
// dropped without an answer.
void Debug_AddBreakpoint(uint64_t address) {
    const int index = Debug_CodeIndexOf(address);
    const int64_t offset = static_cast<int64_t>(address & 0xFFFFFFFFu);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const char* name = nullptr;
    // Only the start of an instruction word inside a loaded code entry.
    if (index < 0 || !Code_GetEntry(index, &name, &bytes, &length) || offset >= int64_t(length) || (offset & 3) != 0)
        return;
    for (const SBreakpoint& b : s_debugger.link.breakpoints)
        if (b.codeIndex == index && b.offset == offset) return;
    if (static_cast<int>(s_debugger.link.breakpoints.size()) >= kBreakpointSlots) return;
    s_debugger.link.breakpoints.push_back(SBreakpoint{index, static_cast<int32_t>(offset)});
    UpdateChecks();
}

void Debug_RemoveBreakpoint(uint64_t address) {
    const int index = Debug_CodeIndexOf(address);
    const int32_t offset = static_cast<int32_t>(address & 0xFFFFFFFFu);
    for (size_t k = 0; k < s_debugger.link.breakpoints.size(); ++k) {
        if (s_debugger.link.breakpoints[k].codeIndex == index && s_debugger.link.breakpoints[k].offset == offset) {
            s_debugger.link.breakpoints.erase(s_debugger.link.breakpoints.begin() + static_cast<long>(k));
            // One match is enough, since Debug_AddBreakpoint keeps no duplicates.
            break;
        }
    }
    UpdateChecks();
}

void Debug_ClearBreakpoints() {
    s_debugger.link.breakpoints.clear();
    // A pending step goes too, so the instruction checks end up off.
    s_debugger.link.stepKind = -1;
    UpdateChecks();
}

int Debug_BreakpointCount() { return static_cast<int>(s_debugger.link.breakpoints.size()); }

// Holds the caller until the debugger lets go: 1 when it asked for a step, 0 when the game simply
// runs on. Window messages and the link are served in the loop, as the main loop does not turn
// meanwhile.
int Debug_WaitWhilePaused() {
    Game().run.debuggerPaused = true;
    g_Profiler.SetPaused(true);
    s_debugger.link.stepKind = -1;
    UpdateChecks();
    while (Game().run.debuggerPaused) {
        PickInstanceUnderMouse();
        s_debugger.link.lastTick = Timing_Time();
        Main_PumpMessages();
        Process();
        // Tested first, because a step has already lifted the pause and would otherwise be
        // answered as a plain resume.
        if (s_debugger.link.stepKind >= 0) return 1;
        if (!Game().run.running || !s_debugger.link.connected) {
            // The window closed or the debugger went: the game goes on.
            Debug_SetPaused(false);
            break;
        }
        OS_SleepMillis(2);
    }
    return 0;
}

// The mean since the previous call, cut to a whole number: rates of 60 and 61 give 60. It starts a
// new period, and gives 0 when no frame was counted.
int Debug_TakeMeanFps() {
    const int mean =
        s_debugger.link.fpsCount > 0 ? static_cast<int>(s_debugger.link.fpsSum / float(s_debugger.link.fpsCount)) : 0;
    s_debugger.link.fpsSum = 0;
    s_debugger.link.fpsCount = 0;
    return mean;
}

// Hands the text over and leaves an empty one, so an error is reported once.
std::string Debug_TakePendingError() {
    std::string text;
    text.swap(s_debugger.link.pendingError);
    return text;
}

int32_t Debug_InstanceUnderMouse() { return s_debugger.link.underMouse; }

// Code 0 becomes 0x100000000, so that 0 can mean no code; the low half is left free for an offset.
uint64_t Debug_CodeReference(int codeIndex) { return codeIndex >= 0 ? (uint64_t(uint32_t(codeIndex)) + 1) << 32 : 0; }

int Debug_CodeIndexOf(uint64_t reference) {
    const uint64_t high = reference >> 32;
    // Also refuses an index past the number of codes now loaded.
    if (high == 0 || high > uint64_t(Code_Count())) return -1;
    return static_cast<int>(high - 1);
}
