// The operating system's pause report.
#include "world/run/OS_Pause.h"

#include "foundation/Console.h"

namespace {
bool g_pauseRequest = false;
bool g_pausedThisStep = false;
}  // namespace

void OS_SetPaused() { g_pauseRequest = true; }

void OS_StepPauseEvent() {
    if (g_pauseRequest) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        g_pausedThisStep = true;
        g_pauseRequest = false;
    } else if (g_pausedThisStep) {
        DebugConsole->Output("Pause event has been unregistered\n");
        g_pausedThisStep = false;
    }
}

bool OS_IsPaused() { return g_pausedThisStep; }

void OS_ResetPause() { g_pauseRequest = g_pausedThisStep = false; }
