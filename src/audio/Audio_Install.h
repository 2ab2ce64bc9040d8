// Start-up of the audio system: its chunk readers (SOND, AUDO, AGRP), the
// reset and prepare steps of the game data passes, the run loop's service
// (the per-frame tick and stopping every sound) and the sound names that
// game code resolves.
#pragma once

void Audio_Install();
