// The frame driver: the wait to the room's step time, the frame count, the
// step between the graphics frame's start and end, and the room change.
#include "world/run/Run_Loop.h"

#include <algorithm>

#include "foundation/Console.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/services/Debug_Services.h"

namespace {

constexpr int64_t kSecond = 1000000;

// The frame's wait in microseconds: the rest of the step time.
int64_t FrameWait(CGame& game, int64_t now) {
    const int speed = game.RoomSpeed();
    const int64_t elapsed = now - game.run.targetTime;
    double wait = double(kSecond) / double(speed) - double(elapsed);
    if (wait < 0) wait = 0;
    if (wait > double(kSecond)) wait = double(kSecond);
    return int64_t(wait);
}

}  // namespace

void Run_Frame(CGame& game) {
    CWorldStages& stages = World_Stages();
    stages.ProfilerFrameStart();

    int64_t now = Timing_Time();
    if (game.run.targetTime > now) game.run.targetTime = now;
    const int64_t wait = FrameWait(game, now);
    if (game.run.frameSync) {
        CProfileScope section(PROFILE_ROOM_SPEED_SYNC);
        Timing_Sleep(wait);
    }
    // The window's messages are taken once a frame, just before its work:
    // a wait pumps them while it waits, a frame without one pumps here.
    if (!game.run.frameSync || wait <= 0) Timing_PumpMessages();
    if (!game.run.running) {
        stages.ProfilerFrameEnd();
        return;
    }

    game.run.targetTime = now + wait;
    if (game.run.targetTime < game.run.secondStart) game.run.secondStart = game.run.targetTime;
    if (game.run.targetTime / kSecond > game.run.secondStart / kSecond) {
        game.run.fps = game.run.frameCounter;
        game.run.frameCounter = 0;
        game.run.secondStart = game.run.targetTime;
    }
    ++game.run.frameCounter;

    stages.AudioTick();

    if (!game.run.debuggerPaused) {
        if (game.run.resizeCountdown > 1) {
            GR_D3D_ApplyWindowSize();
            --game.run.resizeCountdown;
        } else if (game.run.resizeCountdown == 1) {
            GR_D3D_Reset();
            game.run.resizeCountdown = 0;
        }
        const int64_t workStart = Timing_Time();
        IDebugServices& debug = *g_DebugServices;
        GR_Start_Frame();
        debug.StepStart();
        DoAStep(game);
        debug.StepEnd();
        stages.IO_DrawVirtualButtons();
        game.run.framePresented = game.newRoom < 0 && game.run.drawEvents;
        GR_End_Frame(game.run.framePresented);
        game.run.fpsReal = double(kSecond) / double(std::max<int64_t>(Timing_Time() - workStart, 1));

        if (Main_GameChangeRequested()) game.newRoom = ROOM_CHANGE_QUIT;
        switch (game.newRoom) {
            case ROOM_CHANGE_END_GAME:
            case ROOM_CHANGE_QUIT: game.run.running = false; return;
            case ROOM_CHANGE_RESTART:
                Run_EndGame();
                StartGame();
                break;
            case ROOM_CHANGE_LOAD: stages.LoadGameAtFrameEnd(); break;
            case ROOM_CHANGE_NONE: break;
            default:
                if (game.newRoom >= 0) Run_GotoRoom(game.newRoom);
                break;
        }
    }
    stages.ProfilerFrameEnd();
    stages.DebugTick();
}

void Run_EnterMainLoop() {
    const int64_t now = Timing_Time();
    Game().run.targetTime = now;
    Game().run.secondStart = now;
    Game().run.fps = 0;
    Game().run.frameCounter = 0;
    Main_PumpMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    Game().run.lastStepTime = Timing_Time();
}

void Run_Start() {
    if (!Game().run.running) {
        Game().run.running = true;
        StartGame();
    }
    Game().run.running = true;
    // A game whose first room waits for the debugger starts paused.
    Game().run.debuggerPaused = Main_WaitingForDebugger();
    Run_EnterMainLoop();
}
