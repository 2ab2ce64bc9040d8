// Particle systems: live particles and emitters, their update each step and
// their drawing at their depth among the room's instances and tiles. The
// table is indexed by system id; a free id has no record. Every operation
// taking a system id does nothing (or answers 0 / false) for an id that is
// outside the table or free.
#pragma once

#include <cstdint>
#include <vector>

#include "world/particles/Particle_Table.h"

struct SParticle {
    bool alive = true;
    int32_t type = 0;
    int32_t age = 0, life = 0;  // steps
    float x = 0, y = 0, xPrevious = 0, yPrevious = 0;
    float speed = 0, direction = 0, orientation = 0;  // degrees
    uint32_t colour = 0xFFFFFF;                       // script colour
    float alpha = 1, size = 1;
    int32_t startFrame = 0;
    int32_t seed = 0;  // fixes the phase of the wiggles
};

// An emitter in use; a free emitter index has no record.
struct SParticleEmitter {
    int32_t streamNumber = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = 0;  // ps_distr_*
    int32_t shape = 0;         // ps_shape_*
    int32_t streamType = 0;
};

enum : int { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };

// The most emitters a system holds at once: a game that makes emitters
// without destroying them is stopped there before memory runs out.
constexpr int kParticleMaxEmitters = 1000000;

struct SParticleSystem {
    // Oldest first; the capacity is kept for reuse. Its length changes only
    // in Particle_System.cpp, which keeps the total of every system's.
    std::vector<SParticle> particles;
    TParticleTable<SParticleEmitter> emitters{kParticleMaxEmitters};
    bool drawOldToNew = true;
    float depth = 0;
    float x = 0, y = 0;  // added to every particle's position when drawn
    bool automaticUpdate = true, automaticDraw = true;
};

// No system at a depth.
constexpr float kParticleNoDepth = -1000000000.0f;

// The most particles alive at once, over every system: creation beyond it
// is refused (particles 64 bytes each).
constexpr int kParticleMaxLive = 2000000;
// Sets the most particles alive at once (0: kParticleMaxLive); answers the
// previous value (tests lower it).
int ParticleSystem_SetMaxLive(int most);
// The particles alive in every system together, a running total.
size_t ParticleSystem_LiveTotal();
// True when `number` more particles stay within the most alive at once; else
// false, reported as a non-fatal error (report) or on the debug console
// (particles spawned by emitters and by other particles), each once until
// particles are made again.
bool ParticleSystem_HasRoom(int number, bool report);

// The most particle systems at once: a game that makes systems without
// destroying them is stopped there before memory runs out.
constexpr int kParticleMaxSystems = 1000000;

// A new system at the lowest free id; -1 past kParticleMaxSystems, reported
// once as a non-fatal error until a system is destroyed.
int ParticleSystem_Create();
void ParticleSystem_Destroy(int system);
bool ParticleSystem_Exists(int system);
// The record of a system, null for an id outside the table or free.
SParticleSystem* ParticleSystem_Get(int system);
// Frees every particle and emitter and restores the defaults.
void ParticleSystem_Clear(int system);
void ParticleSystem_DrawOrder(int system, bool oldToNew);
void ParticleSystem_Depth(int system, float depth);
void ParticleSystem_Position(int system, float x, float y);
void ParticleSystem_AutomaticUpdate(int system, bool on);
void ParticleSystem_AutomaticDraw(int system, bool on);
// One update, whatever the automatic flag.
void ParticleSystem_Update(int system);
// Draws it now, whatever the automatic flag.
void ParticleSystem_Draw(int system);
void ParticleSystem_CreateParticles(int system, float x, float y, int type, int number);
void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, int colour, int number);
void ParticleSystem_ClearParticles(int system);
int ParticleSystem_ParticleCount(int system);
// The step's particle stage: every system whose automatic update is on, in
// id order.
void ParticleSystem_UpdateAll();
// The depths of the automatically drawn systems, for the room's depth merge:
// the highest; the highest below d; kParticleNoDepth when there is none.
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDrawDepth(float d);
// Draws, in id order, every automatically drawn system within 0.01 of d.
void ParticleSystem_DrawAtDepth(float d);
void ParticleSystem_DestroyAll();
// The particles of a type that is being destroyed die: they are removed at
// the next update and never drawn.
void ParticleSystem_KillType(int type);

// The wiggles' triangle wave from -1 to 1 over `period` steps, at step
// `step` of it.
float Particle_Wiggle(int64_t step, int period);

// Fills a new particle's colour, or moves an ageing particle's colour along
// its type's colours.
struct SParticleType;
void Particle_UpdateColour(SParticle& particle, const SParticleType& type);

// Emitters of a system. A new emitter takes the system's lowest free index;
// -1 for a system that does not exist, or past kParticleMaxEmitters,
// reported once as a non-fatal error until one of its emitters is destroyed.
int ParticleEmitter_Create(int system);
void ParticleEmitter_Destroy(int system, int emitter);
void ParticleEmitter_DestroyAll(int system);
bool ParticleEmitter_Exists(int system, int emitter);
void ParticleEmitter_Clear(int system, int emitter);
void ParticleEmitter_Region(int system, int emitter, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution);
// number 0 stops the stream.
void ParticleEmitter_Stream(int system, int emitter, int type, int number);
// Emits at once; a negative number emits one particle with a chance of one in |number|.
void ParticleEmitter_Burst(int system, int emitter, int type, int number);

// Pre-initialisation: every type and system freed. Shut-down: the same and
// the shape textures.
void Particle_ResetAll();
void Particle_Shutdown();
