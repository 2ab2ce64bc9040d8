#include "debug/Debugger_Link.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "graphics/Window_Mapping.h"
#include "debug/Debug_Capture.h"
#include "debug/Debug_Overlay.h"
#include "debug/Debugger_Data.h"
#include "debug/Debugger_Protocol.h"
#include "debug/Profiler.h"
#include "platform/os/OS_DebugSocket.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Bytecode.h"
#include "script/VM_Debug.h"
#include "script/VM_Exec.h"
#include "script/World_Instance.h"
#include "script/World_Room.h"
#include "world/input/IO_Main.h"
#include "world/run/Main_Entry.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Loop.h"
#include "world/run/Run_State.h"
#include "world/instances/World_Instances.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kGreetingSize = sizeof kDebugGreeting;  // 18
constexpr size_t kMaxToken = 256;
constexpr auto kHandshakeTime = std::chrono::seconds(5);
constexpr int kSendTimeoutMs = 5000;
constexpr int kBreakpointSlots = 255;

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
    int handshake = 0;  // 1 greeted, 2 accepted
    Clock::time_point greeted;
    std::string peer;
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
    int stepLine = -1;
    const char* stepCode = nullptr;
    int stepDepth = 0;
    std::vector<SBreakpoint> breakpoints;
    std::unordered_map<const VMBuffer*, int> codeIndexOf;
    // Frame rates since the last status.
    float fpsSum = 0;
    int fpsCount = 0;
    std::string pendingError;
    int32_t underMouse = -1;
    bool mouseWasDown = false;
    int64_t lastTick = 0;
};
SLink s_link;

// The thread that keeps the link answering while a modal box blocks the
// main thread (the game's state does not change meanwhile).
struct SServiceThread {
    std::thread thread;
    std::atomic<bool> stop{false};
    int depth = 0;  // boxes open, one inside another
};
SServiceThread s_service;

// While the game is paused, a click picks the topmost active instance under
// the mouse (precise collision), for the editor's "instance under the mouse".
void PickInstanceUnderMouse() {
    const SPointerRecord& mouse = IO_PointerRecords()[0];
    const bool down = (mouse.state & 0x80000000u) != 0;
    if (down == s_link.mouseWasDown) return;
    s_link.mouseWasDown = down;
    if (!down) return;
    s_link.underMouse = -1;
    if (Game().room == nullptr) return;
    int x = 0, y = 0;
    GR_Window_MouseToRoom(mouse.x, mouse.y, &x, &y);
    for (CGameInstance* inst = Game().room->m_Active.first; inst != nullptr; inst = inst->i_next) {
        if (inst->IsActive() && inst->CollisionPoint(float(x), float(y), true)) {
            s_link.underMouse = inst->i_id;
            return;
        }
    }
}

void UpdateChecks() { VM_SetDebugChecks(s_link.running && (s_link.stepKind >= 0 || !s_link.breakpoints.empty())); }

bool SameToken(const uint8_t* bytes, size_t n, const std::string& token) {
    if (n != token.size()) return false;
    unsigned diff = 0;
    for (size_t k = 0; k < n; ++k) diff |= static_cast<unsigned>(bytes[k] ^ static_cast<uint8_t>(token[k]));
    return diff == 0;
}

void DestroyPing() {
    if (s_link.pingSocket >= 0) {
        OutputConsole->Output("DebuggerDestroyIPSocket %d\n", s_link.pingSocket);
        OS_DebugClose(s_link.pingSocket);
        s_link.pingSocket = -1;
    }
}

void SetConnected(bool connected) {
    s_link.connected = connected;
    if (connected) {
        OutputConsole->Output("Debugger connected\n");
    } else {
        OutputConsole->Output("Debugger disconnected\n");
        Game().run.frameSync = true;
        g_Profiler.SetEnabled(false);
    }
}

void CloseClient(const char* why) {
    if (s_link.client < 0) return;
    DebugConsole->Output("Client(-1) Disconnected: %s%s%s\n", s_link.peer.c_str(), why ? " " : "", why ? why : "");
    OS_DebugClose(s_link.client);
    s_link.client = -1;
    s_link.received.clear();
    const bool wasConnected = s_link.handshake == 2;
    s_link.handshake = 0;
    if (wasConnected) {
        Debug_ClearBreakpoints();
        Debug_SetPaused(false);
        SetConnected(false);
    }
}

// The client's answer to the greeting: true once it is complete and right;
// a wrong answer closes the connection.
void CheckAnswer() {
    std::vector<uint8_t>& in = s_link.received;
    if (in.size() < 16) return;
    uint32_t w[4];
    std::memcpy(w, in.data(), 16);
    if (w[0] != kDebugClientWord1 || w[1] != kDebugClientWord2 || w[3] > kMaxToken || w[2] != 16 + w[3]) {
        DebugConsole->Output("ERROR: login failed\n");
        CloseClient("(bad answer)");
        return;
    }
    if (in.size() < w[2]) return;
    if (!SameToken(in.data() + 16, w[3], s_link.token)) {
        DebugConsole->Output("ERROR: login failed\n");
        CloseClient("(bad token)");
        return;
    }
    in.erase(in.begin(), in.begin() + w[2]);
    const uint32_t ack[3] = {kDebugServerWord1, kDebugServerWord2, 12};
    if (!OS_DebugSendAll(s_link.client, ack, sizeof ack, kSendTimeoutMs)) {
        CloseClient("(send failed)");
        return;
    }
    s_link.handshake = 2;
    DestroyPing();
    SetConnected(true);
}

// Whole requests waiting in the receive buffer, one at a time.
void HandleRequests() {
    std::vector<uint8_t>& in = s_link.received;
    while (s_link.client >= 0 && in.size() >= 16) {
        uint32_t h[4];
        std::memcpy(h, in.data(), 16);
        if (h[0] != kDebugMagic || h[1] != kDebugRequestMark || h[2] < 16 || h[2] > kDebugMaxRequest) {
            CloseClient("(not a debugger request)");
            return;
        }
        if (in.size() < h[2]) return;
        const std::vector<uint8_t> packet(in.begin(), in.begin() + h[2]);
        in.erase(in.begin(), in.begin() + h[2]);
        CDebugWriter reply;
        if (!ProcessDebugPacket(packet.data(), packet.size(), &reply)) {
            CloseClient("(damaged request)");
            return;
        }
        if (reply.Size() > 0 && !OS_DebugSendAll(s_link.client, reply.Data(), reply.Size(), kSendTimeoutMs)) {
            CloseClient("(send failed)");
            return;
        }
    }
}

// Accepts the debugger, reads what it sent and answers it.
void Receive();

void Process() {
    if (!s_link.running) return;
    // A connection that went is noticed before a new one is taken.
    if (s_link.client >= 0) Receive();
    std::string peer;
    for (int s; (s = OS_DebugAccept(s_link.listener, &peer)) >= 0;) {
        // The connection taken just before may already have gone.
        if (s_link.client >= 0) Receive();
        if (s_link.client >= 0) {
            // One debugger at a time.
            DebugConsole->Output("Client(-1) refused: %s\n", peer.c_str());
            OS_DebugClose(s);
            continue;
        }
        s_link.client = s;
        s_link.peer = peer;
        s_link.handshake = 1;
        s_link.greeted = Clock::now();
        s_link.received.clear();
        DebugConsole->Output("Client(-1) Connected: %s\n", peer.c_str());
        if (!OS_DebugSendAll(s, kDebugGreeting, kGreetingSize, kSendTimeoutMs)) CloseClient("(send error)");
    }
    if (s_link.client >= 0) Receive();
}

// Reads what the connection sent and answers it.
void Receive() {
    uint8_t chunk[65536];
    for (;;) {
        const int n = OS_DebugReceive(s_link.client, chunk, sizeof chunk);
        if (n < 0) {
            CloseClient(nullptr);
            return;
        }
        if (n == 0) break;
        s_link.received.insert(s_link.received.end(), chunk, chunk + n);
        if (s_link.received.size() > kDebugMaxRequest + 16) break;
    }
    if (s_link.handshake == 1) {
        CheckAnswer();
        if (s_link.client >= 0 && s_link.handshake == 1 && Clock::now() - s_link.greeted > kHandshakeTime) {
            DebugConsole->Output("ERROR: login failed\n");
            CloseClient("(no answer)");
        }
    }
    if (s_link.handshake == 2) HandleRequests();
}

void Ping() {
    const SOptionValues& o = Options();
    const int64_t now = Timing_Time();
    if (now - s_link.lastPing <= 500000) return;
    s_link.lastPing = now;
    OutputConsole->Output("PingIP %s Port:%d\n", o.debugIP.c_str(), o.debugPort);
    uint8_t datagram[20];
    const uint32_t header[3] = {0xDEADC0DE, 12, 8};
    std::memcpy(datagram, header, 12);
    std::memcpy(datagram + 12, "WFS:Ping", 8);
    const int sent = OS_DebugUdpSendTo(s_link.pingSocket, o.debugIP.c_str(), o.debugPort, datagram, sizeof datagram);
    DebugConsole->Output("---sent= %d\n", sent);
}

void EnterFirstRoom() {
    s_link.firstRoomPending = false;
    Run_EnterFirstRoom();
    Game().run.debuggerPaused = false;
}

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

bool IsLoopbackHost(const std::string& host) {
    return host.empty() || host == "localhost" || host.compare(0, 4, "127.") == 0;
}

int LineOf(const SVMContext* ctx, int32_t offset) {
    if (ctx->source == nullptr) return -1;
    const SVMDebugEntry* entry = VM_FindDebugEntry(ctx->debug, offset);
    return entry != nullptr ? VM_GetSourceLine(entry, ctx->source, nullptr) : -1;
}

int CodeIndexOfBuffer(const VMBuffer* buffer) {
    auto it = s_link.codeIndexOf.find(buffer);
    if (it != s_link.codeIndexOf.end()) return it->second;
    for (CCode* c = Code_Table_Head(); c != nullptr; c = c->m_pNext)
        if (c->m_index >= 0 && c->m_pBytecode != nullptr) s_link.codeIndexOf[c->m_pBytecode] = c->m_index;
    it = s_link.codeIndexOf.find(buffer);
    return it != s_link.codeIndexOf.end() ? it->second : -1;
}

// Stops the game inside code for the debugger.
void BreakHere() {
    Debug_WaitWhilePaused();
    UpdateChecks();
}

class CVMHold : public IVMDebugger {
public:
    void BeforeInstruction(SVMContext* ctx, int32_t offset) override {
        if (s_link.stepKind >= 0) {
            const int line = LineOf(ctx, offset);
            if (line >= 0 && (line != s_link.stepLine || ctx->source != s_link.stepCode)) {
                const int kind = s_link.stepKind;
                const bool shallow = ctx->callDepth <= s_link.stepDepth;
                if (kind == 0 || (kind == 1 && shallow) || (kind == 2 && shallow && ctx->source != s_link.stepCode)) {
                    s_link.stepKind = -1;
                    BreakHere();
                    return;
                }
            }
        }
        if (!s_link.breakpoints.empty()) {
            const int index = CodeIndexOfBuffer(ctx->codeBuffer);
            for (const SBreakpoint& b : s_link.breakpoints) {
                if (b.codeIndex == index && b.offset == offset) {
                    BreakHere();
                    return;
                }
            }
        }
    }
    // Long-running code keeps the link answering (the first room is never
    // entered from inside code).
    void LongRunTick() override {
        if (!s_link.running || Timing_Time() - s_link.lastTick <= 500000) return;
        s_link.lastTick = Timing_Time();
        Process();
        if (s_link.pingSocket >= 0) Ping();
    }
};
CVMHold s_vmHold;

class CErrorHold : public IErrorDebugger {
public:
    bool IsConnected() override { return s_link.connected; }
    void ShowErrorAndWait(const char* text) override {
        s_link.pendingError = text != nullptr ? text : "";
        Debug_WaitWhilePaused();
        s_link.pendingError.clear();
        UpdateChecks();
    }
};
CErrorHold s_errorHold;

}  // namespace

void Debugger_InstallVMHold() {
    g_VMDebugger.Install(&s_vmHold);
    g_ErrorDebugger.Install(&s_errorHold);
}

void Debugger_Start() {
    if (s_link.running) return;
    const SGameDataFile& gd = GameData();
    const SOptionValues& o = Options();
    // A file without a general header asks for nothing; a head-less run has
    // no one to debug it.
    if (!gd.headerRead || (gd.header.debuggerDisabled & 1) != 0 || Console_Settings().headless) return;
    const bool debugMode = CommandLineOption().debug || o.debugMode;
    if (debugMode && !o.newDebugger) return;

    OutputConsole->Output("Start debug server\n");
    const int port = static_cast<int>(gd.header.debuggerPort);
    DebugConsole->Output("Creating Debugger server port:%d\n", port);
    // Loopback only, unless the editor runs on another machine ("debugIP").
    const char* address = IsLoopbackHost(o.debugIP) ? "127.0.0.1" : "0.0.0.0";
    const std::string token = MakeToken();
    const int listener = port > 0 && port < 65536 && !token.empty() ? OS_DebugListen(address, port) : -1;
    if (listener < 0) {
        OutputConsole->Output("Failed to create debug server\n");
        return;
    }
    s_link = SLink();
    s_link.running = true;
    s_link.listener = listener;
    s_link.port = OS_DebugLocalPort(listener);
    s_link.token = token;
    Debug_InstallCapture();
    Console_Settings().captureOn = true;
    if (!o.debugIP.empty()) {
        OutputConsole->Output("DebuggerCreateIPSocket\n");
        s_link.pingSocket = OS_DebugUdpOpen();
    }
    s_link.firstRoomPending = true;
    s_link.startedAt = Clock::now();
    OS_SetModalHooks(&Debug_StartServiceThread, &Debug_StopServiceThread);
    OutputConsole->Output("...Waiting for debugger to connect...\n");
}

void Debugger_Stop() {
    if (!s_link.running) return;
    OS_SetModalHooks(nullptr, nullptr);
    CloseClient(nullptr);
    Debug_ReleaseDataState();
    DestroyPing();
    OS_DebugClose(s_link.listener);
    Console_Settings().captureOn = false;
    s_link = SLink();
    UpdateChecks();
}

void Debug_StartServiceThread() {
    g_Profiler.SetPaused(true);
    if (s_service.depth++ > 0 || !s_link.running) return;
    s_service.stop = false;
    s_service.thread = std::thread([] {
        while (!s_service.stop.load()) {
            Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
}

void Debug_StopServiceThread() {
    g_Profiler.SetPaused(false);
    if (s_service.depth == 0 || --s_service.depth > 0) return;
    if (s_service.thread.joinable()) {
        s_service.stop = true;
        s_service.thread.join();
    }
}

bool Debug_OnServiceThread() {
    return s_service.thread.joinable() && s_service.thread.get_id() == std::this_thread::get_id();
}

bool Debugger_Running() { return s_link.running; }
bool Debugger_HoldingFirstRoom() { return s_link.running && s_link.firstRoomPending; }

void Debugger_Tick() {
    if (!s_link.running) return;
    CProfileScope section(PROFILE_TICK_DEBUGGER);
    s_link.lastTick = Timing_Time();
    Process();
    if (s_link.firstRoomPending && !s_link.connected && Clock::now() - s_link.startedAt > std::chrono::microseconds(kDebugFirstRoomWait)) {
        OutputConsole->Output("No debugger connected: the game starts\n");
        Game().run.debuggerPaused = false;
    }
    if (s_link.firstRoomPending && !Game().run.debuggerPaused) EnterFirstRoom();
    if (s_link.pingSocket >= 0) Ping();
    if (Game().run.debuggerPaused) PickInstanceUnderMouse();
    if (Game().run.debuggerPaused) return;
    s_link.fpsSum += DebugOverlay_CurrentFPS();
    s_link.fpsCount += 1;
}

bool Debug_Paused() { return Game().run.debuggerPaused; }

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    Game().run.debuggerPaused = paused;
    s_link.stepLine = -1;
    s_link.stepCode = nullptr;
}

void Debug_Step(int kind) {
    const SVMContext* ctx = VM_CurrentContext();
    if (ctx != nullptr) {
        s_link.stepLine = LineOf(ctx, ctx->instructionOffset);
        s_link.stepCode = ctx->source;
        s_link.stepDepth = ctx->callDepth;
    } else {
        s_link.stepLine = -1;
        s_link.stepCode = nullptr;
        s_link.stepDepth = 0;
    }
    Game().run.debuggerPaused = false;
    g_Profiler.SetPaused(false);
    s_link.stepKind = kind >= 0 && kind <= 2 ? kind : 0;
    UpdateChecks();
}

void Debug_AddBreakpoint(uint64_t address) {
    const int index = Debug_CodeIndexOf(address);
    const int64_t offset = static_cast<int64_t>(address & 0xFFFFFFFFu);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const char* name = nullptr;
    // Only the start of an instruction word inside a loaded code entry.
    if (index < 0 || !Code_GetEntry(index, &name, &bytes, &length) || offset >= int64_t(length) || (offset & 3) != 0) return;
    for (const SBreakpoint& b : s_link.breakpoints)
        if (b.codeIndex == index && b.offset == offset) return;
    if (static_cast<int>(s_link.breakpoints.size()) >= kBreakpointSlots) return;
    s_link.breakpoints.push_back(SBreakpoint{index, static_cast<int32_t>(offset)});
    UpdateChecks();
}

void Debug_RemoveBreakpoint(uint64_t address) {
    const int index = Debug_CodeIndexOf(address);
    const int32_t offset = static_cast<int32_t>(address & 0xFFFFFFFFu);
    for (size_t k = 0; k < s_link.breakpoints.size(); ++k) {
        if (s_link.breakpoints[k].codeIndex == index && s_link.breakpoints[k].offset == offset) {
            s_link.breakpoints.erase(s_link.breakpoints.begin() + static_cast<long>(k));
            break;
        }
    }
    UpdateChecks();
}

void Debug_ClearBreakpoints() {
    s_link.breakpoints.clear();
    s_link.stepKind = -1;
    UpdateChecks();
}

int Debug_BreakpointCount() { return static_cast<int>(s_link.breakpoints.size()); }

int Debug_WaitWhilePaused() {
    Game().run.debuggerPaused = true;
    g_Profiler.SetPaused(true);
    s_link.stepKind = -1;
    UpdateChecks();
    while (Game().run.debuggerPaused) {
        PickInstanceUnderMouse();
        s_link.lastTick = Timing_Time();
        Main_PumpMessages();
        Process();
        if (s_link.stepKind >= 0) return 1;
        if (!Game().run.running || !s_link.connected) {
            // The window closed or the debugger went: the game goes on.
            Debug_SetPaused(false);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

int Debug_TakeMeanFps() {
    const int mean = s_link.fpsCount > 0 ? static_cast<int>(s_link.fpsSum / float(s_link.fpsCount)) : 0;
    s_link.fpsSum = 0;
    s_link.fpsCount = 0;
    return mean;
}

std::string Debug_TakePendingError() {
    std::string text;
    text.swap(s_link.pendingError);
    return text;
}

int32_t Debug_InstanceUnderMouse() { return s_link.underMouse; }

uint64_t Debug_CodeReference(int codeIndex) { return codeIndex >= 0 ? (uint64_t(uint32_t(codeIndex)) + 1) << 32 : 0; }

int Debug_CodeIndexOf(uint64_t reference) {
    const uint64_t high = reference >> 32;
    if (high == 0 || high > uint64_t(Code_Count())) return -1;
    return static_cast<int>(high - 1);
}
