// The start and end of the pass-owned state of input, particles and high
// scores, and the random generator's first seed.
#include "world/services/World_PassState.h"

#include "foundation/Random.h"
#include "world/input/Input_State.h"
#include "world/particles/Particle_State.h"
#include "world/saves/HighScore.h"

void World_BeginPassState() {
    // A new game draws the same numbers as at the process's start.
    Common_RandomSeed(0);
    Input_BeginPass();
    Particle_BeginPass();
    HighScore_BeginPass();
}

void World_EndPassState() {
    HighScore_EndPass();
    Particle_EndPass();
    Input_EndPass();
}
