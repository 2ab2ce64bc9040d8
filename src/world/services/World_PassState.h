// The state the world's input, particles and high scores keep for one pass
// of the game: made fresh when a pass starts and freed when it ends, so that
// the next pass (a restart, a game change) starts from nothing left over.
//
// The pass owns one SWorldPassState. The window's message hooks, the
// builtins and the run's stages take no context, so each subsystem reaches
// its part through its own accessor (Input(), Particles(), HighScore_Table());
// a call outside a pass (a test, a message between passes) gets a fresh part
// rather than none.
#pragma once

#include <memory>

class CInputState;
class CParticleWorld;
struct SHighScoreTable;

struct SWorldPassState {
    SWorldPassState();
    ~SWorldPassState();

    std::unique_ptr<CInputState> input;
    std::unique_ptr<CParticleWorld> particles;
    std::unique_ptr<SHighScoreTable> highScores;
};

// Fresh parts for a pass that starts (the previous ones are freed), and the
// random generator seeded as at the process's start.
void World_BeginPassState();
// Frees the pass's parts (closing an input recording left open).
void World_EndPassState();

// The pass's parts, each made on first use.
CInputState& Input();
CParticleWorld& Particles();
SHighScoreTable& HighScore_Table();
