// The effects: their two systems, their particle types and the recipe of
// each kind in three sizes.
#include "world/particles/Effects.h"

#include "foundation/Random.h"
#include "script/Builtin_Args.h"
#include "world/instances/World_Instances.h"
#include "world/particles/Particle_State.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_State.h"

namespace {

// The types, one slot each: explosion two per size, then three per size of
// ring, ellipse, firework, smoke, smoke-up, star, spark, flare and cloud,
// then rain and snow.
enum : int {
    // Each value is the first slot of its kind in effects.types, and the size is added to it: a
    // large spark is 24 + 2 = 26, just before the flares at 27. A new kind or an extra type per
    // size has to shift the later bases, or two recipes would overwrite each other's settings.
    kExplosion = 0,
    kRing = 6,
    kEllipse = 9,
    kFirework = 12,
    kSmoke = 15,
    kSmokeUp = 18,
    kStar = 21,
    kSpark = 24,
    kFlare = 27,
    kCloud = 30,
    kRain = 33,
    kSnow = 34,
};
// Snow has the highest slot, so testing it alone covers the whole enum.
static_assert(kSnow < kEffectTypeCount);

// What a recipe works with: the system, the place, the size (0 small,
// 1 medium, 2 large), the colour and the speed factor.
struct SEffectCall {
    // Index of the lower or the upper effect system, chosen in Effect_Create.
    int system;
    float x, y;
    // Indexes the recipe tables without a check; Effect_Create guarantees 0 to 2.
    int size;
    int colour;
    // Above 0 and at most 1. Amounts per step are multiplied by it and lifetimes divided by it, so
    // an effect covers the same distance in more, smaller steps.
    float F;
};

// The recipes give lifetimes for F = 1; at F = 0.5 a life of 10 steps becomes 20.
int Lifetime(double steps, float F) { return Real_RoundEven32(steps / F); }

void SetLife(int type, double minimum, double maximum, float F) {
    ParticleType_Life(type, Lifetime(minimum, F), Lifetime(maximum, F));
}

// Any starting angle, with no turning afterwards and not tied to the direction of movement.
void OrientationRandom(int type) { ParticleType_Orientation(type, 0, 360, 0, 0, false); }

void Emit(const SEffectCall& c, int type, int number) {
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, type, c.colour, number);
}

// Two types make the blast: 20 coloured puffs flying out in all directions, and one larger-growing
// core that stays in place.
void Explosion(const SEffectCall& c) {
    CParticleWorld& world = Particles();
    static constexpr float kSize[3][2] = {{0.1f, 0.05f}, {0.3f, 0.1f}, {0.4f, 0.2f}};  // size, step
    static constexpr float kSpeed[3][2] = {{2, -0.1f}, {4, -0.18f}, {7, -0.2f}};       // speed, increase
    static constexpr double kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static constexpr float kCoreSize[3][2] = {{0.1f, 0.1f}, {0.3f, 0.2f}, {0.4f, 0.4f}};
    static constexpr double kCoreLife[3] = {15, 17, 20};
    const int s = c.size;
    // Explosion slots come in pairs, hence the doubled size: a large one uses 4 and 5.
    const int first = world.effects.types[kExplosion + 2 * s], core = world.effects.types[kExplosion + 2 * s + 1];
    ParticleType_Shape(first, 10);
    OrientationRandom(first);
    ParticleType_Direction(first, 0, 360, 0, 0);
    ParticleType_Alpha2(first, 0.6f, 0);
    // Growth is scaled against the lifetime, so the final size holds: the small one reaches 0.1 +
    // 10 * 0.05 = 0.6 at F = 1, and 0.1 + 20 * 0.025 = 0.6 at F = 0.5.
    ParticleType_Size(first, kSize[s][0], kSize[s][0], kSize[s][1] * c.F, 0);
    ParticleType_Speed(first, kSpeed[s][0] * c.F, kSpeed[s][0] * c.F, kSpeed[s][1] * c.F, 0);
    SetLife(first, kLife[s][0], kLife[s][1], c.F);
    ParticleType_Shape(core, 10);
    OrientationRandom(core);
    ParticleType_Alpha2(core, 0.8f, 0);
    ParticleType_Size(core, kCoreSize[s][0], kCoreSize[s][0], kCoreSize[s][1] * c.F, 0);
    SetLife(core, kCoreLife[s], kCoreLife[s], c.F);
    Emit(c, first, 20);
    // Not through Emit, which would pass the caller's colour: the core is always colour 0, black.
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, core, 0, 1);
}

// Ring and ellipse: a growing outline.
void Ring(const SEffectCall& c, bool ellipse) {
    static constexpr float kRingStep[3] = {0.15f, 0.25f, 0.4f}, kEllipseStep[3] = {0.2f, 0.35f, 0.6f};
    static constexpr double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int s = c.size, t = Particles().effects.types[(ellipse ? kEllipse : kRing) + s];
    ParticleType_Shape(t, 6);
    ParticleType_Alpha2(t, 1, 0);
    // Starts from nothing and fades out while growing: a medium ring living 13 steps ends at 13 *
    // 0.25 = 3.25.
    ParticleType_Size(t, 0, 0, (ellipse ? kEllipseStep : kRingStep)[s] * c.F, 0);
    // Ellipses have slots of their own, so this flattening never reaches the ring types.
    if (ellipse) ParticleType_Scale(t, 1, 0.5f);
    SetLife(t, kLife[s][0], kLife[s][1], c.F);
    Emit(c, t, 1);
}

void Firework(const SEffectCall& c) {
    static constexpr float kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr double kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static constexpr int kCount[3] = {75, 150, 250};
    const int s = c.size, t = Particles().effects.types[kFirework + s];
    ParticleType_Shape(t, 8);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Alpha2(t, 1, 0.4f);
    // The wide range of speeds fills the burst; a single speed would give a hollow circle.
    ParticleType_Speed(t, 0.5f * c.F, kSpeedMax[s] * c.F, 0, 0);
    // Direction 270 is down, so the sparks arc and fall.
    ParticleType_Gravity(t, kGravity[s] * c.F, 270);
    SetLife(t, kLife[s][0], kLife[s][1], c.F);
    Emit(c, t, kCount[s]);
}

// Smoke and rising smoke: puffs scattered over a square around the place.
void Smoke(const SEffectCall& c, bool up) {
    static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1}};
    static constexpr float kUpSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static constexpr double kLife[3] = {25, 30, 50};
    static constexpr int kCount[3] = {6, 11, 16}, kOffset[3] = {5, 15, 30}, kSpread[3] = {10, 30, 60};
    const int s = c.size, t = Particles().effects.types[(up ? kSmokeUp : kSmoke) + s];
    ParticleType_Shape(t, 10);
    ParticleType_Alpha2(t, 0.4f, 0);
    ParticleType_Size(t, kSize[s][0], kSize[s][1], -0.01f * c.F, 0);
    SetLife(t, kLife[s], kLife[s], c.F);
    // Plain smoke sets no movement; the rising kind goes straight up (90).
    if (up) {
        ParticleType_Direction(t, 90, 90, 0, 0);
        ParticleType_Speed(t, kUpSpeed[s][0] * c.F, kUpSpeed[s][1] * c.F, 0, 0);
    }
    // One call per puff, since each has its own place. The offset is half the spread, which
    // centres the square: medium puffs start from 15 left of the place and scatter over 30.
    for (int k = 0; k < kCount[s]; ++k) {
        // The vertical draw comes first. Separate statements fix that order, which C++ leaves open
        // for arguments of one call; swapping them changes the places a given random seed yields.
        const int j = Common_RandomInt(kSpread[s]);
        const int i = Common_RandomInt(kSpread[s]);
        ParticleSystem_CreateParticlesColour(c.system, c.x - float(kOffset[s]) + float(i),
                                             c.y - float(kOffset[s]) + float(j), t, c.colour, 1);
    }
}

// Star, spark and flare: one shrinking, turned particle.
void Twinkle(const SEffectCall& c, int base, int shape) {
    // Sizes, steps and lives belong together: the particle shrinks to nothing just as it dies, as
    // in 0.4 - 20 * 0.02 = 0, 0.75 - 25 * 0.03 = 0 and 1.2 - 30 * 0.04 = 0. Change one and it
    // vanishes early or pops out while still visible.
    static constexpr float kSize[3][2] = {{0.4f, 0.4f}, {0.75f, 0.75f}, {1.2f, 1.2f}};
    static constexpr float kStep[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr double kLife[3] = {20, 25, 30};
    const int s = c.size, t = Particles().effects.types[base + s];
    ParticleType_Shape(t, shape);
    OrientationRandom(t);
    // The small star's maximum lies below its minimum, so it always starts at 0.4.
    const float maximum = base == kStar && s == 0 ? 0.3f : kSize[s][1];
    ParticleType_Size(t, kSize[s][0], maximum, kStep[s] * c.F, 0);
    SetLife(t, kLife[s], kLife[s], c.F);
    Emit(c, t, 1);
}

void Cloud(const SEffectCall& c) {
    static constexpr float kSize[3] = {2, 4, 8};
    const int s = c.size, t = Particles().effects.types[kCloud + s];
    ParticleType_Shape(t, 10);
    ParticleType_Scale(t, 1, 0.5f);
    // Fades in to 0.3 and out again, so the cloud neither appears nor disappears abruptly.
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    ParticleType_Size(t, kSize[s], kSize[s], 0, 0);
    SetLife(t, 100, 100, c.F);
    Emit(c, t, 1);
}

// Rain and snow: particles along the top of the room, wherever asked.
void Weather(const SEffectCall& c, bool snow) {
    // Size changes only the number of particles per call; all sizes share one type.
    static constexpr int kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
    // Without a room both measures are 0, which also makes the lifetimes 0.
    const float width = Game().room != nullptr ? float(Game().room->m_width) : 0;
    const float height = Game().room != nullptr ? float(Game().room->m_height) : 0;
    const int t = Particles().effects.types[snow ? kSnow : kRain];
    if (snow) {
        ParticleType_Shape(t, 13);
        ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
        ParticleType_Alpha1(t, 0.6f);
        OrientationRandom(t);
        ParticleType_Speed(t, 2.5f * c.F, 3 * c.F, 0, 0);
        ParticleType_Direction(t, 240, 300, 0, 20);
        // Long enough to cross the room: the slowest flake at the flattest starting angle falls
        // about 2.5 * 0.87 = 2.17 a step, so in half the height's steps it drops about 1.08
        // heights.
        SetLife(t, 0.5 * height, 0.5 * height, c.F);
    } else {
        ParticleType_Shape(t, 3);
        ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
        // The last argument ties the angle to the movement, so drops point along their fall.
        ParticleType_Orientation(t, 0, 0, 0, 0, true);
        ParticleType_Speed(t, 7 * c.F, 7 * c.F, 0, 0);
        ParticleType_Direction(t, 260, 260, 0, 0);
        ParticleType_Alpha1(t, 0.4f);
        // At 7 a step this gives a path of 1.4 room heights.
        SetLife(t, 0.2 * height, 0.2 * height, c.F);
    }
    const int count = (snow ? kSnowCount : kRainCount)[c.size];
    for (int k = 0; k < count; ++k) {
        // Between 30 and 10 above the room's top edge, so particles enter from out of view.
        const float y = float(Common_RandomReal(20)) - 30;
        // Reaches a fifth past the right edge, because rain at 260 degrees drifts left. In a room
        // 640 wide rain starts at 0 to 768, snow at -60 to 708.
        float x = float(Common_RandomReal(1)) * 1.2f * width;
        if (snow) x -= 60;
        ParticleSystem_CreateParticlesColour(c.system, x, y, t, c.colour, 1);
    }
}

// The systems and types, made when missing.
void Prepare() {
    // Runs before each effect, as a system may have gone since the last one; a replacement needs
    // its depth set again.
    CParticleWorld& world = Particles();
    if (!ParticleSystem_Exists(world.effects.below)) {
        world.effects.below = ParticleSystem_Create();
        ParticleSystem_Depth(world.effects.below, kEffectDepthBelow);
    }
    if (!ParticleSystem_Exists(world.effects.above)) {
        world.effects.above = ParticleSystem_Create();
        ParticleSystem_Depth(world.effects.above, kEffectDepthAbove);
    }
    // Types go by a flag, not by an existence test, and are made all together. They start blank;
    // each recipe fills in its own when called.
    if (!world.effects.typesMade) {
        for (int& t : world.effects.types) t = ParticleType_Create();
        world.effects.typesMade = true;
    }
}

}  // namespace

// Slows effects in games running above 30 steps a second. If the real rate keeps up (room speed
// under 1.2 times fps) the room speed counts: 60 at 55 fps gives 30 / 60 = 0.5. If it lags, fps
// counts: 60 at 40 fps gives 30 / 40 = 0.75. The early return also keeps zero out of the
// divisions.
double Effect_SpeedFactor() {
    const int speed = Run_RoomSpeed();
    const int fps = Game().run.fps;
    if (speed <= 30 || fps <= 30) return 1;
    return double(speed) / double(fps) < 1.2 ? 30.0 / double(speed) : 30.0 / double(fps);
}

void Effect_Create(bool below, int kind, float x, float y, int size, int colour) {
    CParticleWorld& world = Particles();
    // Tested before Prepare, so an unknown kind creates no systems or types.
    if (kind < 0 || kind >= EF_KIND_COUNT) return;
    Prepare();
    // Any size other than 0 or 2 becomes medium, so 5 and -1 both give 1.
    const SEffectCall c{below ? world.effects.below : world.effects.above,
                        x,
                        y,
                        size == 0   ? 0
                        : size == 2 ? 2
                                    : 1,
                        colour,
                        float(Effect_SpeedFactor())};
    switch (kind) {
        case EF_EXPLOSION: Explosion(c); break;
        case EF_RING: Ring(c, false); break;
        case EF_ELLIPSE: Ring(c, true); break;
        case EF_FIREWORK: Firework(c); break;
        case EF_SMOKE: Smoke(c, false); break;
        case EF_SMOKEUP: Smoke(c, true); break;
        case EF_STAR: Twinkle(c, kStar, 4); break;
        case EF_SPARK: Twinkle(c, kSpark, 9); break;
        case EF_FLARE: Twinkle(c, kFlare, 8); break;
        case EF_CLOUD: Cloud(c); break;
        case EF_RAIN: Weather(c, false); break;
        case EF_SNOW: Weather(c, true); break;
        default: break;
    }
}

// Removes the particles only; both systems and the types stay for the next effect.
void Effect_Clear() {
    CParticleWorld& world = Particles();
    ParticleSystem_ClearParticles(world.effects.below);
    ParticleSystem_ClearParticles(world.effects.above);
}

// Answers -1 for a system not yet made or already gone, and does not create one.
int Effect_SystemBelow() {
    const int system = Particles().effects.below;
    return ParticleSystem_Exists(system) ? system : -1;
}
int Effect_SystemAbove() {
    const int system = Particles().effects.above;
    return ParticleSystem_Exists(system) ? system : -1;
}

// Destroys nothing: the old indices stay until the next effect makes a full new set over them.
void Effect_ForgetTypes() { Particles().effects.typesMade = false; }

// Drops the indices of systems and types without destroying what they refer to.
void Effect_Forget() { Particles().effects = SEffectState{}; }
