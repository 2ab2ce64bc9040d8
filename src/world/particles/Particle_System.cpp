// The particle-system table, particle creation and the update of each step.
#include "world/particles/Particle_System.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/Colour.h"
#include "foundation/Console.h"
#include "foundation/Random.h"
#include "script/Code_Error.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_State.h"
#include "world/particles/Particle_Table.h"
#include "world/particles/Particle_Types.h"

namespace {

// Keeps the particle systems, fills them with particles and moves them on one step at a time.
// Particles come in through CreateIn, which checks the type and the limit shared by all systems.
// An update ages and removes particles, then moves them, then sets size, colour and alpha, and
// last lets the emitters stream. The live total in Particles() has to follow every change in the
// length of a particle array. Drawing goes from the highest depth to the lowest, one depth per
// call.
constexpr float kDegToRad = 3.1415927f / 180.0f;

float Random1() { return float(Common_RandomReal(1.0)); }

// Toward zero, held within the 32-bit integers (a float range between two
// integers may end just past the largest).
int32_t TruncInt(float v) {
    // The negated comparison also catches NaN, which becomes 0; casting a value outside the range
    // would be undefined.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    // As a float the constant rounds up to 2147483648, so the test catches the first value that no
    // longer fits.
    return v >= 2147483647.0f ? INT32_MAX : int32_t(v);
}

// A chance of one in |n|: the truncated product of random(1) and |n| is 0.
bool OneIn(int32_t n) { return int64_t(Random1() * std::fabs(float(n))) == 0; }

void InitParticle(SParticle& p, const SParticleType& t, int type, float x, float y) {
    p.alive = true;
    p.type = type;
    p.x = p.xPrevious = x;
    p.y = p.yPrevious = y;
    p.speed = Particle_RandomInRange(t.speedMin, t.speedMax, PS_DISTR_LINEAR);
    p.direction = Particle_RandomInRange(t.directionMin, t.directionMax, PS_DISTR_LINEAR);
    p.orientation = Particle_RandomInRange(t.orientationMin, t.orientationMax, PS_DISTR_LINEAR);
    p.life = TruncInt(Particle_RandomInRange(float(t.lifeMin), float(t.lifeMax), PS_DISTR_LINEAR));
    p.age = 0;
    // Needs life and age set first: age 0 is what makes it choose a starting colour.
    Particle_UpdateColour(p, t);
    p.alpha = t.alphaStart;
    p.size = Particle_RandomInRange(t.sizeMin, t.sizeMax, PS_DISTR_LINEAR);
    p.startFrame = t.randomFrame ? Common_RandomInt(10000) : 0;
    // Gives each particle its own phase for the wiggles of direction, speed, orientation and size.
    p.seed = Common_RandomInt(100000);
}

// The particles of a system leave: out of the running total, and the array
// freed.
void FreeParticles(SParticleSystem& s) {
    // Must come before the array is replaced, while its size is still known. Assigning a new
    // vector releases the memory, which clear() need not do.
    Particles().live -= s.particles.size();
    s.particles = std::vector<SParticle>();
}

}  // namespace

CParticleWorld::CParticleWorld() {
    // -1 means not made; Particle_InitShapes skips ids of 0 and up.
    for (int& id : shapeTextures) id = -1;
}

// Zero or less restores the default limit, and the previous one is returned so the caller can put
// it back. Lowering the limit removes no particles; it only refuses new ones.
int ParticleSystem_SetMaxLive(int most) {
    CParticleWorld& world = Particles();
    const int previous = world.maxLive;
    world.maxLive = most > 0 ? most : kParticleMaxLive;
    return previous;
}

size_t ParticleSystem_LiveTotal() { return Particles().live; }

// Tells whether the whole number fits, without reserving anything. With a limit of 100 and 98
// live, 2 fit and 3 are refused. Zero or less fits without touching the report flags.
bool ParticleSystem_HasRoom(int number, bool report) {
    CParticleWorld& world = Particles();
    if (number <= 0) return true;
    if (world.live + size_t(number) <= size_t(world.maxLive)) {
        // A request that fits arms both reports again, so the next time the limit is hit it is
        // told once more.
        world.refusedReported = world.dropReported = false;
        return true;
    }
    if (report && !world.refusedReported) {
        world.refusedReported = true;
        const std::string message = "part_particles_create: " + std::to_string(number) +
                                    " more particles would pass the limit of " + std::to_string(world.maxLive) +
                                    " live particles";
        Code_ReportRuntimeError(message.c_str(), false);
    } else if (!report && !world.dropReported) {
        world.dropReported = true;
        DebugConsole->Output("Particles: the limit of %d live particles is reached; new ones are dropped\n",
                             world.maxLive);
    }
    return false;
}

namespace {

// Appends `number` particles of the type at (x, y); false when the type does
// not exist (reported on the debug console) or the particles would pass the
// total (reported as ParticleSystem_HasRoom says).
bool CreateIn(SParticleSystem& s, float x, float y, int type, int number, bool report = false) {
    const SParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return false;
    }
    if (!ParticleSystem_HasRoom(number, report)) return false;
    const size_t before = s.particles.size();
    for (int k = 0; k < number; ++k) InitParticle(s.particles.emplace_back(), *t, type, x, y);
    // Adds the real growth of the array, so a number of zero or less leaves the total alone.
    Particles().live += s.particles.size() - before;
    return true;
}

// Spawns `number` particles of the type, or for a negative number one with
// a chance of one in |number|.
void Spawn(SParticleSystem& s, float x, float y, int type, int number) {
    // Zero spawns nothing. For -4, random(1) times 4 truncates to 0 in a quarter of the cases, and
    // one particle is made.
    if (number > 0)
        CreateIn(s, x, y, type, number);
    else if (number < 0 && OneIn(number))
        CreateIn(s, x, y, type, 1);
}

// Ages the particles present when the pass begins (those it spawns wait for
// the next pass), kills those at the end of their life and spawns their
// death and step particles; the dead leave, the others keep their order.
void UpdateLife(SParticleSystem& s) {
    const size_t present = s.particles.size();
    bool anyDead = false;
    for (size_t k = 0; k < present; ++k) {
        // Fetched again by index in each round, because spawning appends to this same array and
        // may move it.
        SParticle& p = s.particles[k];
        const SParticleType* t = p.alive ? ParticleType_Get(p.type) : nullptr;
        // Killed particles and those whose type is gone leave without spawning death particles.
        if (t == nullptr) {
            p.alive = false;
            anyDead = true;
            continue;
        }
        ++p.age;
        // Copied because p may dangle once Spawn has grown the array.
        const float x = p.x, y = p.y;
        // With life 3 a particle survives two updates and dies in the third; a life of 1 or less
        // ends in the first.
        if (p.age >= p.life) {
            p.alive = false;
            anyDead = true;
            Spawn(s, x, y, t->deathType, t->deathNumber);  // p is not used after this
            continue;
        }
        if (t->stepNumber == 0) continue;
        // Spawning its own type at every step would multiply the particles without end, so the
        // step is reported and skipped. Death particles may be of the same type.
        if (t->stepType == p.type) {
            Code_ReportRuntimeError("Error: a particle cannot spawn another of the same type", false);
            continue;
        }
        Spawn(s, x, y, t->stepType, t->stepNumber);
    }
    if (anyDead) {
        // remove_if keeps the remaining particles in order of creation, which the old-to-new draw
        // order relies on.
        const auto dead =
            std::remove_if(s.particles.begin(), s.particles.end(), [](const SParticle& p) { return !p.alive; });
        Particles().live -= size_t(s.particles.end() - dead);
        s.particles.erase(dead, s.particles.end());
    }
}

// The direction and speed of the velocity (vx, vy) (y pointing down).
void MotionFromVector(SParticle& p, float vx, float vy) {
    float direction;
    // Straight up is 90 and straight down 270; a zero vector gets direction 0.
    if (vx == 0.0f) {
        direction = vy > 0 ? 270.0f : vy < 0 ? 90.0f : 0.0f;
    } else {
        const float a = std::atan2(vy, vx) / kDegToRad;
        // Turns the downward y into counter-clockwise degrees: (1, 1) gives a = 45 and so 315, (1,
        // -1) gives a = -45 and so 45.
        direction = a <= 0 ? -a : 360.0f - a;
    }
    p.direction = direction - 360.0f * std::floor(direction / 360.0f);
    p.speed = std::sqrt(vx * vx + vy * vy);
}

void UpdateMotion(SParticleSystem& s) {
    // The gravity's vector, worked out again only when the type changes.
    const SParticleType* gravityOf = nullptr;
    float gx = 0, gy = 0;
    for (SParticle& p : s.particles) {
        const SParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        if (t != gravityOf) {
            gravityOf = t;
            const float g = t->gravityDirection * kDegToRad;
            gx = t->gravityAmount * std::cos(g);
            gy = t->gravityAmount * std::sin(g);
        }
        p.xPrevious = p.x;
        p.yPrevious = p.y;
        p.speed += t->speedIncrease;
        // A negative speedIncrease slows a particle to a stop and never makes it run backwards.
        if (p.speed < 0) p.speed = 0;
        p.direction += t->directionIncrease;
        p.orientation += t->orientationIncrease;
        if (t->gravityAmount != 0) {
            const float d = p.direction * kDegToRad;
            // Gravity is added as a vector and turned back into direction and speed: a resting
            // particle with gravity 1 towards 270 gets about direction 270, speed 1.
            MotionFromVector(p, p.speed * std::cos(d) + gx, -p.speed * std::sin(d) - gy);
        }
        const int64_t age = p.age, seed = p.seed;
        // The wiggle goes into local values only; stored in the particle it would add up from step
        // to step.
        const float direction = p.direction + t->directionWiggle * Particle_Wiggle((age + 3 * seed) % 24, 24);
        const float speed = p.speed + t->speedWiggle * Particle_Wiggle((age + 4 * seed) % 20, 20);
        p.x += std::cos(direction * kDegToRad) * speed;
        p.y -= std::sin(direction * kDegToRad) * speed;
    }
}

void UpdateAppearance(SParticleSystem& s) {
    for (SParticle& p : s.particles) {
        const SParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.size += t->sizeIncrease;
        if (p.size < 0) p.size = 0;
        Particle_UpdateColour(p, *t);
        // Particles spawned by UpdateLife in this update have not been through its age test, so a
        // life of 0 can arrive here and must not be divided by.
        if (p.life < 1) {
            p.alpha = t->alphaMiddle;
        } else {
            // f runs from 0 at birth through 1 at half life towards 2. With alphas 1, 0.5, 0 and
            // life 40, age 10 gives 0.75 and age 30 gives 0.25.
            const float f = 2.0f * float(p.age) / float(p.life);
            p.alpha =
                f < 1 ? (1 - f) * t->alphaStart + f * t->alphaMiddle : (2 - f) * t->alphaMiddle + (f - 1) * t->alphaEnd;
        }
    }
}

void UpdateStreams(int system, const SParticleSystem& s) {
    for (size_t e = 0; e < s.emitters.Size(); ++e) {
        const SParticleEmitter* em = s.emitters.At(e);
        // Asking here without a report makes a positive stream at the limit leave a console note
        // and be skipped, where the burst itself would raise a runtime error.
        if (em != nullptr && em->streamNumber != 0 && ParticleSystem_HasRoom(em->streamNumber, false))
            ParticleEmitter_Burst(system, int(e), em->streamType, em->streamNumber);
    }
}

}  // namespace

// A triangle wave from -1 to 1: for period 16, step 0 gives -1, step 4 gives 0, step 8 gives 1 and
// step 12 gives 0. The step must already be reduced to 0..period - 1, as it is not wrapped here.
float Particle_Wiggle(int64_t step, int period) {
    const float h = float(step) / (float(period) / 4.0f);
    return h <= 2.0f ? h - 1.0f : 3.0f - h;
}

void Particle_UpdateColour(SParticle& p, const SParticleType& t) {
    const uint32_t c[3] = {uint32_t(t.colour[0]), uint32_t(t.colour[1]), uint32_t(t.colour[2])};
    // Once a particle has aged, only modes 1 and 2 change its colour; the others keep the one they
    // have.
    if (p.age > 0 && p.life > 0) {
        if (t.colourMode == 1) {
            p.colour = Colour_Merge(c[0], c[1], std::min(float(p.age) / float(p.life), 1.0f));
        } else if (t.colourMode == 2) {
            // Two blends, one for each half of the life: at age 30 of 40, f is 1.5, halfway from
            // the second colour to the third.
            const float f = 2.0f * float(p.age) / float(p.life);
            p.colour = f < 1 ? Colour_Merge(c[0], c[1], f) : f <= 2 ? Colour_Merge(c[1], c[2], f - 1) : c[2];
        }
        return;
    }
    // Entries k and k + 1 are the ends of one channel's range, so the three channels use entries 0
    // to 5.
    auto channel = [&](int k) {
        return TruncInt(Particle_RandomInRange(float(t.colour[k]), float(t.colour[k + 1]), PS_DISTR_LINEAR));
    };
    uint8_t triple[3];
    switch (t.colourMode) {
        case 0:
        case 1:
        case 2: p.colour = c[0]; break;
        case 3: {
            const int red = channel(0), green = channel(2), blue = channel(4);
            Colour_MakeRGB(triple, red, green, blue);
            p.colour = Colour_RGBToInt(triple);
            break;
        }
        case 4: {
            const int hue = channel(0), saturation = channel(2), value = channel(4);
            Colour_MakeHSV(triple, hue, saturation, value);
            p.colour = Colour_HSVToInt(triple);
            break;
        }
        case 5: p.colour = Colour_Merge(c[0], c[1], Random1()); break;
        default: break;
    }
}

SParticleSystem* ParticleSystem_Get(int system) { return Particles().systems.Get(system); }

bool ParticleSystem_Exists(int system) { return ParticleSystem_Get(system) != nullptr; }

int ParticleSystem_Create() {
    TParticleTable<SParticleSystem>& table = Particles().systems;
    const int id = table.Add();
    if (id < 0 && table.FirstRefusal())
        Code_ReportRuntimeError(("part_system_create: the limit of " + std::to_string(table.Most()) +
                                 " particle systems at once is reached")
                                    .c_str(),
                                false);
    return id;
}

// The particles go first, while the system can still be read, so that the live total drops with
// them.
void ParticleSystem_Destroy(int system) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) FreeParticles(*s);
    Particles().systems.Remove(system);
}

void ParticleSystem_DestroyAll() {
    CParticleWorld& world = Particles();
    world.systems.Clear();
    // Every system is gone, so the total can be set outright instead of being counted down.
    world.live = 0;
    world.refusedReported = world.dropReported = false;
}

void ParticleSystem_Clear(int system) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) {
        // Overwriting the system alone would leave its particles in the live total. The id stays
        // valid, while emitters, position and depth return to their defaults.
        FreeParticles(*s);
        *s = SParticleSystem{};
    }
}

void ParticleSystem_DrawOrder(int system, bool oldToNew) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->drawOldToNew = oldToNew;
}

void ParticleSystem_Depth(int system, float depth) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->depth = depth;
}

void ParticleSystem_Position(int system, float x, float y) {
    // Added to the particles only when drawing, so moving the system shifts them all without
    // changing their own coordinates.
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->x = x, s->y = y;
}

void ParticleSystem_AutomaticUpdate(int system, bool on) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int system, bool on) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->automaticDraw = on;
}

void ParticleSystem_CreateParticles(int system, float x, float y, int type, int number) {
    SParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    CreateIn(*s, x, y, type, number, true);
}

void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, int colour, int number) {
    SParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    const size_t first = s->particles.size();
    if (!CreateIn(*s, x, y, type, number, true)) return;
    // New particles are appended, so the colour reaches only those from `first` on. Modes 1 and 2
    // replace it at the next update.
    for (size_t k = first; k < s->particles.size(); ++k) s->particles[k].colour = uint32_t(colour);
}

void ParticleSystem_ClearParticles(int system) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) FreeParticles(*s);
}

// Particles marked by ParticleSystem_KillType still count until the next update of the system.
int ParticleSystem_ParticleCount(int system) {
    const SParticleSystem* s = ParticleSystem_Get(system);
    return s == nullptr ? 0 : int(s->particles.size());
}

// Only marks the particles. UpdateLife takes them out and lowers the live total, so a system that
// is not updated keeps them.
void ParticleSystem_KillType(int type) {
    for (const auto& s : Particles().systems)
        if (s != nullptr)
            for (SParticle& p : s->particles)
                if (p.type == type) p.alive = false;
}

// Life comes first so that the dead are neither moved nor recoloured; streams come last so that
// their particles stay as created until the next update.
void ParticleSystem_Update(int system) {
    SParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    UpdateLife(*s);
    UpdateMotion(*s);
    UpdateAppearance(*s);
    UpdateStreams(system, *s);
}

void ParticleSystem_UpdateAll() {
    CParticleWorld& world = Particles();
    for (size_t id = 0; id < world.systems.Size(); ++id)
        if (world.systems.At(id) != nullptr && world.systems.At(id)->automaticUpdate) ParticleSystem_Update(int(id));
}

// Infinity lies above every finite depth, so this finds the first depth to draw;
// ParticleSystem_NextDrawDepth leads on until it gives kParticleNoDepth.
float ParticleSystem_MaxDrawDepth() { return ParticleSystem_NextDrawDepth(HUGE_VALF); }

float ParticleSystem_NextDrawDepth(float d) {
    // Systems within 0.01 of d were drawn with it.
    const float below = d - 0.01f;
    float best = kParticleNoDepth;
    for (const auto& s : Particles().systems)
        if (s != nullptr && s->automaticDraw && s->depth < below && s->depth > best) best = s->depth;
    return best;
}

void ParticleSystem_DrawAtDepth(float d) {
    CParticleWorld& world = Particles();
    for (size_t id = 0; id < world.systems.Size(); ++id) {
        const SParticleSystem* s = world.systems.At(id);
        if (s != nullptr && s->automaticDraw && std::fabs(s->depth - d) < 0.01f) ParticleSystem_Draw(int(id));
    }
}

void Particle_ResetAll() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    // The effects hold ids of their own systems and types, which would otherwise outlive the
    // tables just emptied.
    Effect_Forget();
}

void Particle_Shutdown() {
    Particle_ResetAll();
    // Only shutdown frees the shape textures; a reset keeps them for later use.
    Particle_FreeShapes();
}
