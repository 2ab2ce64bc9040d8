// The program entry and its loop of passes, the message pump, the quit
// state, the process exit and the hand-over to the next game file.
#include "world/run/Main_Entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Number_Parse.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "graphics/Bitmap32.h"
#include "graphics/Device_Main.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_GameFile.h"
#include "platform/os/OS_Signals.h"
#include "platform/window/Video_Preload.h"
#include "platform/window/Window_Events.h"
#include "script/Code_Error.h"
#include "world/input/IO_Main.h"
#include "world/run/Game.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/Run_Loop.h"
#include "world/run/Run_State.h"
#include "world/services/Debug_Services.h"
#include "world/services/World_PassState.h"

namespace {

// WF_TEST_MAX_FRAMES: the game ends normally after that many frames (0: no limit).
int64_t TestFrameLimit() {
    std::string text;
    if (!OS_GetEnvironmentVariable("WF_TEST_MAX_FRAMES", text) || text.empty()) return 0;
    const int64_t frames = Number_ParseInt(text.c_str(), 10);
    return frames > 0 ? frames : 0;
}

// WF_TEST_DUMP_FRAME=N:file.png: after frame N's present the back buffer is
// written as a PNG file of that name in the save area.
struct STestDump {
    int64_t frame = 0;
    std::string file;
};
STestDump TestDumpFrame() {
    std::string text;
    STestDump dump;
    if (!OS_GetEnvironmentVariable("WF_TEST_DUMP_FRAME", text)) return dump;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return dump;
    dump.frame = Number_ParseInt(text.substr(0, colon).c_str(), 10);
    dump.file = text.substr(colon + 1);
    return dump;
}

void DumpBackBuffer(const std::string& file) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!GR_D3D_ReadBackBuffer(pixels, &w, &h)) {
        DebugConsole->Output("WF_TEST_DUMP_FRAME: no back buffer to read\n");
        return;
    }
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        rgba[i * 4] = uint8_t(p >> 16), rgba[i * 4 + 1] = uint8_t(p >> 8), rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = 255;  // opaque, as the window shows it
    }
    write_png_file(file.c_str(), rgba.data(), w, h);
}

bool TestFakeClock() {
    std::string text;
    return OS_GetEnvironmentVariable("WF_TEST_FAKE_CLOCK", text) && text == "1";
}

// The game file beside the executable, when there is one.
std::string GameBesideExecutable() {
    const std::string beside = OS_ExecutableDirectory() + "data.win";
    return OS_IsRegularFile(beside) ? beside : std::string();
}

void MainLoop(CGame& game) {
    const int64_t limit = TestFrameLimit();
    const STestDump dump = TestDumpFrame();
    int64_t frames = 0;
    while (game.run.running) {
        // SIGINT or SIGTERM: the game ends as a closed window ends it.
        if (OS_StopRequested()) {
            game.run.running = false;
            break;
        }
        Run_Frame(game);
        if (dump.frame > 0 && frames + 1 == dump.frame) DumpBackBuffer(dump.file);
        if (limit > 0 && ++frames >= limit) game.run.running = false;
    }
}

}  // namespace

int Main_Run(const std::vector<std::string>& tokens) {
    Main_InstallServices();
    OS_InstallStopSignals();
    OS_IgnoreFileSizeSignal();
    Timing_SetMessagePump([] { Main_PumpMessages(); });
    if (TestFakeClock()) Timing_SetFakeClock(true);

    std::vector<std::string> commandLine = tokens;
    if (commandLine.empty()) commandLine.push_back(Main_GetExePath());
    bool unpacked = false;
    int exitCode = 0;
    bool another = false;
    bool firstPass = true, playerMode = false;
    do {
        // A fresh pass: a game of its own, no quit pending, no working folder yet.
        const auto owned = std::make_unique<CGame>(firstPass, playerMode);
        CGame& game = *owned;
        CGameScope running(game);
        Code_Error_Reset();
        LoadSave_SetWorkingDirectory("");

        SCommandLine& cl = CommandLineOption();
        cl.game = GameBesideExecutable();
        Main_ParseCommandLine(commandLine);
        // A game started by another game calls no external libraries.
        if (game.playerMode) cl.externalCallsOff = true;
        Run_ApplyCommandLine();
        if (!cl.game.empty()) {
            const std::string full = LoadSave_FullPath(cl.game.c_str());
            if (!full.empty()) cl.game = full;
        }
        if (!unpacked) {
            unpacked = true;
            const std::string folder = Main_GetGameDirectory();
            if (!folder.empty()) Main_UnpackAtFiles(folder);
        }

        World_BeginPassState();
        Main_PreInit();
        const EStartUpResult result = Main_StartUp();
        if (result == STARTUP_OK) MainLoop(game);

        Run_EndGame();
        IO_CloseRecording();
        g_DebugServices->GameEnd();
        const bool fatal = Code_ErrorState().quitting;
        Main_Shutdown();
        std::vector<std::string> next;
        another = Main_RestartForGameChange(&next, &playerMode) && !OS_StopRequested();
        if (another) commandLine = std::move(next);
        Run_FreeGlobals();
        World_EndPassState();
        firstPass = false;

        exitCode = result == STARTUP_GAME_FAILED ? 1 : result == STARTUP_DEVICE_FAILED || fatal ? -1 : 0;
    } while (another);
    // A run that ended before its window opened (no game, a damaged file)
    // may leave the driver's preload still loading: it finishes here, while
    // the libraries it loads are whole. At exit their own destructors run
    // before any exit handler of ours, and a worker still inside them hangs.
    Video_FinishPreload();
    std::fflush(stdout);
    return exitCode;
}

int Main_PumpMessages() {
    if (OS_StopRequested()) Game().run.running = false;
    SWindowEvent event;
    while (Window_PollEvent(&event)) {
        switch (event.kind) {
            case WINDOW_EVENT_QUIT:
            case WINDOW_EVENT_CLOSE: Game().run.running = false; return 0;
            default: MainWindow_Message(event); break;
        }
    }
    return 0;
}

void Main_ExitProcess(int code) {
    IO_CloseRecording();
    std::fflush(stdout);
    std::fflush(stderr);
    // The process ends where it stands, as a fatal error or the head-less end
    // asks: no static destructor runs under a game that is still live (the
    // quick-exit hooks write the files game code left open).
    std::quick_exit(code);
}

void Main_RequestGameChange(const std::string& gameFile, const std::string& saveFolder) {
    Game().requestedGame = gameFile;
    Game().requestedSaveFolder = saveFolder;
}

bool Main_PlayerMode() { return Game().playerMode; }

bool Main_GameChangeRequested() { return !Game().requestedGame.empty(); }

bool Main_GameChangePending() { return Main_GameChangeRequested() || !CommandLineOption().exitGame.empty(); }

bool Main_FirstPass() { return Game().firstPass; }

bool Main_WaitingForDebugger() { return g_DebugServices->WaitingForDebugger(); }

bool Main_HeadlessExitAfterCreation() { return CommandLineOption().headless; }

bool Main_RestartForGameChange(std::vector<std::string>* next, bool* playerMode) {
    SCommandLine& cl = CommandLineOption();
    CGame& game = Game();
    const std::string exe = cl.arguments.empty() ? Main_GetExePath() : cl.arguments.front();
    if (Main_GameChangeRequested()) {
        *next = {exe, "-game", game.requestedGame};
        const std::string& returnTo = GameData().firstFileName;
        if (!returnTo.empty() && returnTo != game.requestedGame) {
            next->push_back("-exit");
            next->push_back(returnTo);
            std::printf("-game \"%s\" -exit \"%s\"\n", game.requestedGame.c_str(), returnTo.c_str());
        }
        *playerMode = true;
        game.requestedGame.clear();
        LoadSave_FixSaveArea(game.requestedSaveFolder.c_str());
        game.requestedSaveFolder.clear();
        return true;
    }
    if (!cl.exitGame.empty()) {
        *next = {exe, "-game", cl.exitGame};
        Code_Error_Reset();
        *playerMode = false;
        cl.exitGame.clear();
        LoadSave_FixSaveArea(nullptr);  // the returning game's own area
        return true;
    }
    return false;
}
