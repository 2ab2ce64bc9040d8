// The operating system's pause report.
#include "world/run/OS_Pause.h"

#include "foundation/Console.h"
#include "world/run/Game.h"

// Holds a pause request until the next OS_StepPauseEvent, which moves it into pausedThisStep, the
// flag OS_IsPaused reads.
void OS_SetPaused() { Game().pauseRequest = true; }

void OS_StepPauseEvent() {
    CGame& game = Game();
    // The request is tested first, so one raised again during a paused step extends the pause.
    if (game.pauseRequest) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        game.pausedThisStep = true;
        game.pauseRequest = false;
    } else if (game.pausedThisStep) {
        DebugConsole->Output("Pause event has been unregistered\n");
        game.pausedThisStep = false;
    }
}

bool OS_IsPaused() { return Game().pausedThisStep; }

void OS_ResetPause() { Game().pauseRequest = Game().pausedThisStep = false; }
