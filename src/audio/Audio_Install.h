// Start-up of both sound systems: their chunk readers (SOND, AUDO, AGRP), the
// reset and prepare steps of the game data passes, the run loop's service
// (the per-frame tick and stopping every sound), the sound names that game
// code resolves and the answers of the sound resource builtins.
#pragma once

void Audio_Install();
