// The pass-owned state of input, particles and high scores, and the random
// generator's first seed.
#include "world/services/World_PassState.h"

#include "foundation/Random.h"
#include "world/input/Input_State.h"
#include "world/particles/Particle_State.h"
#include "world/saves/HighScore.h"

namespace {

// The current pass's state; made on first use outside a pass.
SWorldPassState* g_pass = nullptr;

SWorldPassState& Pass() {
    if (g_pass == nullptr) g_pass = new SWorldPassState;
    return *g_pass;
}

template <typename T>
T& Part(std::unique_ptr<T>& part) {
    if (part == nullptr) part = std::make_unique<T>();
    return *part;
}

}  // namespace

SWorldPassState::SWorldPassState() = default;
SWorldPassState::~SWorldPassState() = default;

void World_BeginPassState() {
    World_EndPassState();
    g_pass = new SWorldPassState;
    // A new game draws the same numbers as at the process's start.
    Common_RandomSeed(0);
}

void World_EndPassState() {
    delete g_pass;
    g_pass = nullptr;
}

CInputState& Input() { return Part(Pass().input); }
CParticleWorld& Particles() { return Part(Pass().particles); }
SHighScoreTable& HighScore_Table() { return Part(Pass().highScores); }
