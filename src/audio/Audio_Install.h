// Start-up of both sound systems: their chunk readers (SOND, AUDO, AGRP), the
// reset and prepare steps of the game data passes, the run loop's service
// (the per-frame tick and stopping every sound), the sound names that game
// code resolves and the answers of the sound resource builtins.
#pragma once

class IAudioServices;

void Audio_Install();
// The run loop's sound service that Audio_Install installs.
IAudioServices* Audio_RunServices();
