// Ready-made particle effects: two particle systems of their own, one drawn
// behind the instances and one in front, and a fixed set of particle types
// set up again on every effect so that speeds and lifetimes follow the room
// speed and the frame rate.
#pragma once

// Kinds (ef_explosion 0 .. ef_snow 11); sizes 0 small, 2 large, others medium.
enum : int {
    EF_EXPLOSION = 0,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
    EF_KIND_COUNT
};

constexpr float kEffectDepthBelow = 100000.0f;
constexpr float kEffectDepthAbove = -100000.0f;

// Makes the systems and types when missing, then the effect; a kind outside
// 0..11 does nothing.
void Effect_Create(bool below, int kind, float x, float y, int size, int colour);
// Removes every particle of both effect systems.
void Effect_Clear();
// The factor speeds are multiplied with (lifetimes divided by).
double Effect_SpeedFactor();
// The ids of the two systems, -1 while not made.
int Effect_SystemBelow();
int Effect_SystemAbove();
// Every particle type was destroyed: the effect types are made again on the
// next effect.
void Effect_ForgetTypes();
// Forgets the systems and types (all particle state was freed).
void Effect_Forget();
