// The particles of one pass of the game: the tables of particle systems and
// particle types, the shape textures, the systems and types the effects use,
// and the limit and running total of live particles.
//
// It belongs to the pass (World_PassState.h), reached through Particles().
#pragma once

#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Table.h"
#include "world/particles/Particle_Types.h"
#include "world/services/World_PassState.h"

// The number of particle types the effects make for their recipes.
constexpr int kEffectTypeCount = 35;

// The two systems the effects draw into (below and above the instances)
// and their particle types, made the first time an effect is created.
struct SEffectState {
    int below = -1, above = -1;
    bool typesMade = false;
    int types[kEffectTypeCount] = {};
};

class CParticleWorld {
public:
    CParticleWorld();

    TParticleTable<SParticleSystem> systems{kParticleMaxSystems};
    TParticleTable<SParticleType> types{kParticleMaxTypes};
    int shapeTextures[kParticleShapeCount];  // texture ids, -1 until made
    SEffectState effects;
    // Each kind of refusal at the limit of live particles is said once until
    // particles are made again (or every system is gone).
    bool refusedReported = false, dropReported = false;
    int maxLive = kParticleMaxLive;
    // The particles of every system together, kept as they come and go.
    size_t live = 0;
};
