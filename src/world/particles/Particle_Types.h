// Particle types: how a particle looks, moves, changes and dies. The table is
// indexed by type id; a free id has no record. Every setter does nothing for
// an id that is outside the table or free, and stores its values as given.
#pragma once

#include <cstdint>

struct SParticleType {
    int32_t sprite = -1;  // -1 draws the shape
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int32_t shape = 0;  // 0..13 (pt_shape_*)
    float sizeMin = 1, sizeMax = 1, sizeIncrease = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrease = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrease = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrease = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    // 0 one colour, 1 two over life, 2 three over life, 3 random RGB,
    // 4 random HSV, 5 random mix of two.
    int32_t colourMode = 0;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alphaStart = 1, alphaMiddle = 1, alphaEnd = 1;
    bool additive = false;
};

// The most particle types at once.
constexpr int kParticleMaxTypes = 1000000;

// A new type at the lowest free id; -1 past kParticleMaxTypes, reported once
// as a non-fatal error until a type is destroyed.
int ParticleType_Create();
void ParticleType_Destroy(int id);
// Frees every type and the table.
void ParticleType_DestroyAll();
bool ParticleType_Exists(int id);
// The record of a type, null for an id outside the table or free.
SParticleType* ParticleType_Get(int id);
// Every field back to its default except the additive flag and the last
// three colour values.
void ParticleType_Reset(int id);
void ParticleType_Shape(int id, int shape);
void ParticleType_Sprite(int id, int sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_Size(int id, float minimum, float maximum, float increase, float wiggle);
void ParticleType_Scale(int id, float xScale, float yScale);
void ParticleType_Life(int id, int minimum, int maximum);
void ParticleType_Step(int id, int number, int type);
void ParticleType_Death(int id, int number, int type);
void ParticleType_Speed(int id, float minimum, float maximum, float increase, float wiggle);
void ParticleType_Direction(int id, float minimum, float maximum, float increase, float wiggle);
void ParticleType_Orientation(int id, float minimum, float maximum, float increase, float wiggle, bool relative);
void ParticleType_Gravity(int id, float amount, float direction);
void ParticleType_Colour1(int id, int colour);
void ParticleType_Colour2(int id, int start, int end);
void ParticleType_Colour3(int id, int start, int middle, int end);
void ParticleType_ColourMix(int id, int colour1, int colour2);
void ParticleType_ColourRGB(int id, int redMin, int redMax, int greenMin, int greenMax, int blueMin, int blueMax);
// Hue, saturation and value ranges, each on a 0..255 scale.
void ParticleType_ColourHSV(int id, int hueMin, int hueMax, int satMin, int satMax, int valMin, int valMax);
void ParticleType_Alpha1(int id, float alpha);
void ParticleType_Alpha2(int id, float start, float end);
void ParticleType_Alpha3(int id, float start, float middle, float end);
void ParticleType_Blend(int id, bool additive);

// Distributions of Particle_RandomInRange and of emitters.
enum : int { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
// A random value between minimum and maximum in the distribution, drawn from
// the game's generator; the minimum when the range is empty or reversed.
float Particle_RandomInRange(float minimum, float maximum, int distribution);
