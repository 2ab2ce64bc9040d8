// The frame driver: the wait to the room's step time, the frame count, the
// step between the graphics frame's start and end, and the room change.
#include "world/run/Run_Loop.h"

#include <algorithm>

#include "foundation/Console.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "world/services/Debug_Services.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"

namespace {

constexpr int64_t kSecond = 1000000;

// The frame's wait in microseconds: the rest of the step time.
int64_t FrameWait(int64_t now) {
    const int speed = Run_RoomSpeed();
    const int64_t elapsed = now - g_Run.targetTime;
    double wait = double(kSecond) / double(speed) - double(elapsed);
    if (wait < 0) wait = 0;
    if (wait > double(kSecond)) wait = double(kSecond);
    return int64_t(wait);
}

}  // namespace

void Run_Frame() {
    CWorldStages& stages = World_Stages();
    stages.ProfilerFrameStart();

    int64_t now = Timing_Time();
    if (g_Run.targetTime > now) g_Run.targetTime = now;
    const int64_t wait = FrameWait(now);
    if (g_Run.frameSync) {
        CProfileScope section(PROFILE_ROOM_SPEED_SYNC);
        Timing_Sleep(wait);
    }
    if (!g_Run.running) {
        stages.ProfilerFrameEnd();
        return;
    }

    g_Run.targetTime = now + wait;
    if (g_Run.targetTime < g_Run.secondStart) g_Run.secondStart = g_Run.targetTime;
    if (g_Run.targetTime / kSecond > g_Run.secondStart / kSecond) {
        g_Run.fps = g_Run.frameCounter;
        g_Run.frameCounter = 0;
        g_Run.secondStart = g_Run.targetTime;
    }
    ++g_Run.frameCounter;

    stages.AudioTick();

    if (!g_Run.debuggerPaused) {
        if (g_Run.resizeCountdown > 1) {
            GR_D3D_ApplyWindowSize();
            --g_Run.resizeCountdown;
        } else if (g_Run.resizeCountdown == 1) {
            GR_D3D_Reset();
            g_Run.resizeCountdown = 0;
        }
        const int64_t workStart = Timing_Time();
        IDebugServices& debug = *g_DebugServices;
        GR_Start_Frame();
        debug.StepStart();
        DoAStep();
        debug.StepEnd();
        stages.IO_DrawVirtualButtons();
        g_Run.framePresented = New_Room < 0 && g_Run.drawEvents;
        GR_End_Frame(g_Run.framePresented);
        g_Run.fpsReal = double(kSecond) / double(std::max<int64_t>(Timing_Time() - workStart, 1));

        if (Main_GameChangeRequested()) New_Room = ROOM_CHANGE_QUIT;
        switch (New_Room) {
            case ROOM_CHANGE_END_GAME:
            case ROOM_CHANGE_QUIT:
                g_Run.running = false;
                return;
            case ROOM_CHANGE_RESTART:
                Run_EndGame();
                StartGame();
                break;
            case ROOM_CHANGE_LOAD:
                stages.LoadGameAtFrameEnd();
                break;
            case ROOM_CHANGE_NONE:
                break;
            default:
                if (New_Room >= 0) Run_GotoRoom(New_Room);
                break;
        }
    }
    stages.ProfilerFrameEnd();
    stages.DebugTick();
}

void Run_EnterMainLoop() {
    const int64_t now = Timing_Time();
    g_Run.targetTime = now;
    g_Run.secondStart = now;
    g_Run.fps = 0;
    g_Run.frameCounter = 0;
    Main_PumpMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    g_Run.lastStepTime = Timing_Time();
}

void Run_Start() {
    if (!g_Run.running) {
        g_Run.running = true;
        StartGame();
    }
    g_Run.running = true;
    // A game whose first room waits for the debugger starts paused.
    g_Run.debuggerPaused = Main_WaitingForDebugger();
    Run_EnterMainLoop();
}
