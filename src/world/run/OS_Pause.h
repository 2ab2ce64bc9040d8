// The operating system's pause report: losing the window's focus raises a
// request, which the next step turns into one step of os_is_paused.
#pragma once

// Raises the pause request (the window lost the focus).
void OS_SetPaused();
// Once per step: a raised request becomes "paused this step" (said on the
// debug console); a step after that clears it again.
void OS_StepPauseEvent();
// Whether an OS pause was reported for this step.
bool OS_IsPaused();
// Both flags down (a new game).
void OS_ResetPause();
