// The particle-type table and its setters, and the random ranges.
#include "world/particles/Particle_Types.h"

#include <cmath>
#include <string>

#include "foundation/Random.h"
#include "script/Code_Error.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_State.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Table.h"

namespace {

// Fills the table of particle types in Particles().types and draws the random values used with
// their ranges. A type is created first; the setters then look its record up by id and overwrite
// some of its fields, and the colour and alpha variants funnel into SetColours and
// ParticleType_Alpha3. Particles refer to a type by id, so destroying types also marks their
// particles dead. Particle_RandomInRange is independent of the table: it shapes draws from the
// game's generator, going through a rejection loop for the two bell-shaped distributions.
float Random1() { return float(Common_RandomReal(1.0)); }

// u of the gaussian draws: a value in [-3, 3) accepted with the weight of a
// bell curve.
float GaussianU() {
    // Rejection sampling: u is drawn evenly over the range, then kept with probability
    // exp(-u*u/2), about 0.61 at u = 1 and 0.14 at u = 2. A pass takes two numbers from the
    // generator and the number of passes varies, so the generator advances by a varying amount per
    // call.
    for (;;) {
        const float u = (Random1() - 0.5f) * 6.0f;
        if (Random1() < std::exp(-u * u / 2.0f)) return u;
    }
}

}  // namespace

int ParticleType_Create() {
    TParticleTable<SParticleType>& table = Particles().types;
    const int id = table.Add();
    // FirstRefusal sets its flag when asked, so the id test has to come first: a successful Add
    // must not use up the one report.
    if (id < 0 && table.FirstRefusal())
        Code_ReportRuntimeError(
            ("part_type_create: the limit of " + std::to_string(table.Most()) + " particle types at once is reached")
                .c_str(),
            false);
    return id;
}

SParticleType* ParticleType_Get(int id) { return Particles().types.Get(id); }

bool ParticleType_Exists(int id) { return ParticleType_Get(id) != nullptr; }

void ParticleType_Destroy(int id) {
    if (!ParticleType_Exists(id)) return;
    Particles().types.Remove(id);
    // Particles hold the type's id and Add hands freed ids out again. Without this, particles of a
    // destroyed type 2 would take on the look and motion of the next type created as 2.
    ParticleSystem_KillType(id);
}

void ParticleType_DestroyAll() {
    CParticleWorld& world = Particles();
    // The particles of every type die: one walk over the systems, however
    // many types there are.
    for (const auto& s : world.systems)
        if (s != nullptr)
            for (SParticle& p : s->particles)
                if (world.types.Get(p.type) != nullptr) p.alive = false;
    // Has to follow the walk, which asks this table whether a particle's type exists; with the
    // table emptied first, no particle would be marked. Ids start again from 0 afterwards.
    world.types.Clear();
    Effect_ForgetTypes();
}

void ParticleType_Reset(int id) {
    SParticleType* t = ParticleType_Get(id);
    if (t == nullptr) return;
    SParticleType fresh;
    fresh.additive = t->additive;
    // After ColourRGB with 10, 20, 30, 40, 50, 60 a reset leaves 40, 50, 60 in the last three
    // slots and white in the first three.
    for (int k = 3; k < 6; ++k) fresh.colour[k] = t->colour[k];
    *t = fresh;
}

void ParticleType_Shape(int id, int shape) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->shape = shape;
        // A sprite takes precedence over the shape, so one set earlier would hide the new shape if
        // it stayed.
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int id, int sprite, bool animate, bool stretch, bool randomFrame) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = randomFrame;
    }
}

void ParticleType_Size(int id, float minimum, float maximum, float increase, float wiggle) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->sizeMin = minimum, t->sizeMax = maximum, t->sizeIncrease = increase, t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int id, float xScale, float yScale) {
    if (SParticleType* t = ParticleType_Get(id)) t->xScale = xScale, t->yScale = yScale;
}

void ParticleType_Life(int id, int minimum, int maximum) {
    if (SParticleType* t = ParticleType_Get(id)) t->lifeMin = minimum, t->lifeMax = maximum;
}

void ParticleType_Step(int id, int number, int type) {
    if (SParticleType* t = ParticleType_Get(id)) t->stepNumber = number, t->stepType = type;
}

void ParticleType_Death(int id, int number, int type) {
    if (SParticleType* t = ParticleType_Get(id)) t->deathNumber = number, t->deathType = type;
}

void ParticleType_Speed(int id, float minimum, float maximum, float increase, float wiggle) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->speedMin = minimum, t->speedMax = maximum, t->speedIncrease = increase, t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int id, float minimum, float maximum, float increase, float wiggle) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->directionMin = minimum, t->directionMax = maximum;
        t->directionIncrease = increase, t->directionWiggle = wiggle;
    }
}

void ParticleType_Orientation(int id, float minimum, float maximum, float increase, float wiggle, bool relative) {
    if (SParticleType* t = ParticleType_Get(id)) {
        t->orientationMin = minimum, t->orientationMax = maximum;
        t->orientationIncrease = increase, t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

void ParticleType_Gravity(int id, float amount, float direction) {
    if (SParticleType* t = ParticleType_Get(id)) t->gravityAmount = amount, t->gravityDirection = direction;
}

namespace {

// Slots past the given values keep their old contents, so the mode decides which slots mean
// something. The list may hold at most six values, the size of the colour array; the loop does not
// check.
void SetColours(int id, int mode, std::initializer_list<int> values) {
    SParticleType* t = ParticleType_Get(id);
    if (t == nullptr) return;
    t->colourMode = mode;
    int k = 0;
    for (int v : values) t->colour[k++] = v;
}

}  // namespace

void ParticleType_Colour1(int id, int colour) { SetColours(id, 0, {colour}); }
void ParticleType_Colour2(int id, int start, int end) { SetColours(id, 1, {start, end}); }
void ParticleType_Colour3(int id, int start, int middle, int end) { SetColours(id, 2, {start, middle, end}); }
void ParticleType_ColourMix(int id, int colour1, int colour2) { SetColours(id, 5, {colour1, colour2}); }

void ParticleType_ColourRGB(int id, int redMin, int redMax, int greenMin, int greenMax, int blueMin, int blueMax) {
    SetColours(id, 3, {redMin, redMax, greenMin, greenMax, blueMin, blueMax});
}

void ParticleType_ColourHSV(int id, int hueMin, int hueMax, int satMin, int satMax, int valMin, int valMax) {
    SetColours(id, 4, {hueMin, hueMax, satMin, satMax, valMin, valMax});
}

void ParticleType_Alpha1(int id, float alpha) { ParticleType_Alpha3(id, alpha, alpha, alpha); }
// The midpoint keeps the three-point ramp straight: 1 to 0 gets a middle of 0.5.
void ParticleType_Alpha2(int id, float start, float end) { ParticleType_Alpha3(id, start, (start + end) / 2, end); }

void ParticleType_Alpha3(int id, float start, float middle, float end) {
    if (SParticleType* t = ParticleType_Get(id)) t->alphaStart = start, t->alphaMiddle = middle, t->alphaEnd = end;
}

void ParticleType_Blend(int id, bool additive) {
    if (SParticleType* t = ParticleType_Get(id)) t->additive = additive;
}

float Particle_RandomInRange(float minimum, float maximum, int distribution) {
    const float range = maximum - minimum;
    // Written as a negation so that a NaN range also returns the minimum. No random number is
    // drawn on this path.
    if (!(range > 0)) return minimum;
    // Shifts u from [-3, 3) to [0, 1), so results crowd around the middle: for 10 to 20, u = 0
    // gives 15.
    if (distribution == PS_DISTR_GAUSSIAN) return minimum + (GaussianU() + 3.0f) / 6.0f * range;
    if (distribution == PS_DISTR_INVGAUSSIAN) {
        float u = GaussianU();
        // Moves the negative half above the positive one, so results crowd at both ends: for 10 to
        // 20, u = 1 gives about 11.7 and u = -1 becomes 5, giving about 18.3.
        if (u < 0) u += 6.0f;
        return minimum + u / 6.0f * range;
    }
    // Unknown distribution values end up here too and are treated as linear.
    return minimum + Random1() * range;
}
