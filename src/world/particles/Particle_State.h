// The particles of one pass of the game: the tables of particle systems and
// particle types, the shape textures, the systems and types the effects use,
// and the limit of live particles.
//
// The pass owns one CParticleWorld: Particle_BeginPass makes it fresh when a
// pass starts and Particle_EndPass frees it when the pass ends. Builtins and
// the run's stages take no context, so they reach it through Particles(); a
// call outside a pass (a test) gets a fresh one rather than none.
#pragma once

#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Table.h"
#include "world/particles/Particle_Types.h"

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

    TParticleTable<SParticleSystem> systems;
    TParticleTable<SParticleType> types;
    int shapeTextures[kParticleShapeCount];  // texture ids, -1 until made
    SEffectState effects;
    // Each kind of refusal at the limit of live particles is said once until
    // particles are made again (or every system is gone).
    bool refusedReported = false, dropReported = false;
    int maxLive = kParticleMaxLive;
};

// The current pass's particles.
CParticleWorld& Particles();
// A fresh particle world for a pass that starts; the previous one is freed
// (its shape textures belong to the graphics device, which frees them).
void Particle_BeginPass();
void Particle_EndPass();
