// Particle types, systems and emitters: defaults and setters, the random
// ranges, the values a new particle draws, the update (life, motion,
// appearance, streams), destroyed types and spawning chains, emitter shapes
// and chances, and the depths the room drawing walks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Colour.h"
#include "foundation/Console.h"
#include "foundation/Random.h"
#include "script/Error_Capture.h"
#include "world/particles/Particle_State.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

// Every particle type and system freed before and after; the generator
// seeded for the test and seeded back afterwards.
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptying the tables makes ids start at 0 again, which several tests count on.
        Particle_ResetAll();
        // A fixed seed makes the statistical checks below give the same result on every run.
        Common_RandomSeed(20240);
    }
    void TearDown() override {
        Particle_ResetAll();
        Common_RandomSeed(m_seed);
    }
    // Uses at(), so a missing particle throws instead of reading past the list. Fetch the
    // reference again after an update or a creation, because the list may have moved or dropped
    // its elements.
    static const SParticle& Nth(int system, size_t k) { return ParticleSystem_Get(system)->particles.at(k); }
    // A system with one particle of a new type that `setup` shapes.
    template <typename F>
    static int OneParticle(F setup, float x = 0, float y = 0) {
        // The setup runs before the particle is made, because a new particle draws its starting
        // values from the type at that moment. Settings made later would not change them.
        const int type = ParticleType_Create();
        setup(type);
        const int system = ParticleSystem_Create();
        ParticleSystem_CreateParticles(system, x, y, type, 1);
        return system;
    }

private:
    // Read when the fixture is constructed, before SetUp seeds the generator, so TearDown can put
    // the earlier seed back.
    int32_t m_seed = Common_RandomGetSeed();
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Particles, TypeDefaultsSettersResetAndIds) {
    const int t = ParticleType_Create();
    EXPECT_EQ(t, 0);
    const SParticleType* p = ParticleType_Get(t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lifeMin, 100);
    EXPECT_EQ(p->lifeMax, 100);
    EXPECT_EQ(p->sizeMin, 1);
    EXPECT_EQ(p->sizeMax, 1);
    EXPECT_EQ(p->colour[0], 0xFFFFFF);
    EXPECT_EQ(p->alphaStart, 1);
    EXPECT_EQ(p->alphaEnd, 1);
    EXPECT_EQ(p->gravityDirection, 270);
    EXPECT_EQ(p->sprite, -1);
    EXPECT_EQ(p->shape, 0);
    EXPECT_TRUE(p->animate);
    EXPECT_FALSE(p->additive);

    ParticleType_Alpha2(t, 1, 0);
    // With only two alphas given, the middle one is their mean, (1 + 0) / 2, which keeps the fade
    // a straight line.
    EXPECT_EQ(p->alphaMiddle, 0.5f);
    ParticleType_Sprite(t, 3, false, true, true);
    EXPECT_EQ(p->sprite, 3);
    ParticleType_Shape(t, 5);
    EXPECT_EQ(p->sprite, -1) << "a shape after a sprite draws the shape";
    EXPECT_EQ(p->shape, 5);

    // A reset keeps the additive flag and the last three colour values.
    ParticleType_Blend(t, true);
    ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_Life(t, 7, 9);
    ParticleType_Reset(t);
    EXPECT_TRUE(p->additive);
    EXPECT_EQ(p->lifeMin, 100);
    EXPECT_EQ(p->colourMode, 0);
    EXPECT_EQ(p->colour[0], 0xFFFFFF);
    // The RGB call stored 1 to 6 in the six colour values. The reset turns the first back to white
    // but leaves 4, 5 and 6 in the last three.
    EXPECT_EQ(p->colour[3], 4);
    EXPECT_EQ(p->colour[5], 6);

    // The first free id comes back; setters ignore free and outside ids.
    EXPECT_EQ(ParticleType_Create(), 1);
    ParticleType_Destroy(0);
    EXPECT_FALSE(ParticleType_Exists(0));
    // Three kinds of unusable id follow: one just freed, a negative one and one past the end.
    ParticleType_Life(0, 1, 1);
    ParticleType_Life(-1, 1, 1);
    ParticleType_Life(99, 1, 1);
    EXPECT_EQ(ParticleType_Create(), 0);
    // The record that takes id 0 again has the default life, so the setter call on the freed id
    // left nothing behind.
    EXPECT_EQ(ParticleType_Get(0)->lifeMin, 100);
}

TEST_F(Particles, RandomRangesAndTheirDistributions) {
    EXPECT_EQ(Particle_RandomInRange(5, 5, PS_DISTR_LINEAR), 5);
    EXPECT_EQ(Particle_RandomInRange(5, 2, PS_DISTR_GAUSSIAN), 5) << "a reversed range gives the minimum";
    // Comparisons with NaN are false, so a check written only for a reversed range would let it
    // through into the result.
    EXPECT_EQ(Particle_RandomInRange(5, NAN, PS_DISTR_LINEAR), 5);
    // With this many draws the share of an even distribution strays by about 0.0033 (one standard
    // deviation), so bounds of 0.30 and 0.37 around 1/3 leave ample margin.
    const int kDraws = 20000;
    struct {
        int distribution;
        // The range is 0 to 60, so 20..40 is its middle third: about 0.33 of the draws when they
        // are even, more when they gather in the centre, fewer when they gather at the ends.
        double middleLow, middleHigh;  // bounds of the share within 20..40
    } cases[] = {{PS_DISTR_LINEAR, 0.30, 0.37}, {PS_DISTR_GAUSSIAN, 0.62, 0.78}, {PS_DISTR_INVGAUSSIAN, 0.0, 0.2}};
    for (const auto& c : cases) {
        int middle = 0;
        double sum = 0;
        for (int k = 0; k < kDraws; ++k) {
            const float v = Particle_RandomInRange(0, 60, c.distribution);
            ASSERT_GE(v, 0.0f);
            ASSERT_LT(v, 60.0f);
            middle += v >= 20 && v < 40;
            sum += v;
        }
        const double share = double(middle) / kDraws;
        EXPECT_GE(share, c.middleLow) << "distribution " << c.distribution;
        EXPECT_LE(share, c.middleHigh) << "distribution " << c.distribution;
        // All three distributions are symmetric about the middle of the range, so their means
        // agree although their shares differ.
        EXPECT_NEAR(sum / kDraws, 30.0, 1.0) << "distribution " << c.distribution;
    }
}

// Creates a particle from a known seed, then seeds again and repeats the expected draws by hand.
// The comparison fixes the order of the draws as well as the formulas: one draw added, dropped or
// moved shifts the values after it.
TEST_F(Particles, ANewParticleDrawsItsValuesInOrder) {
    const int t = ParticleType_Create();
    ParticleType_Speed(t, 1, 3, 0, 0);
    ParticleType_Direction(t, 10, 20, 0, 0);
    ParticleType_Orientation(t, 0, 90, 0, 0, false);
    ParticleType_Life(t, 10, 20);
    ParticleType_ColourRGB(t, 0, 255, 10, 20, 100, 100);
    ParticleType_Alpha3(t, 0.7f, 0.2f, 0.1f);
    ParticleType_Size(t, 0.5f, 1.5f, 0, 0);
    ParticleType_Sprite(t, -1, true, false, true);
    const int s = ParticleSystem_Create();
    Common_RandomSeed(77);
    ParticleSystem_CreateParticles(s, 4, 5, t, 1);
    const SParticle p = Nth(s, 0);

    Common_RandomSeed(77);
    auto r = [] { return float(Common_RandomReal(1.0)); };
    // The initialisers of one declaration run from left to right, so the draws happen in the order
    // written. As arguments of a single call their order would not be fixed.
    const float speed = 1 + r() * 2, direction = 10 + r() * 10, orientation = r() * 90;
    // The cast cuts off the fraction, so the range 10 to 20 gives 10 to 19 here: a draw of 0.99
    // makes 19.9 and a life of 19.
    const int life = int(10 + r() * 10);
    const int red = int(r() * 255), green = int(10 + r() * 10);
    uint8_t rgb[3];
    Colour_MakeRGB(rgb, red, green, 100);  // an empty blue range draws nothing
    const float size = 0.5f + r();
    const int frame = Common_RandomInt(10000), seed = Common_RandomInt(100000);
    EXPECT_EQ(p.x, 4);
    // The previous position starts at the place of creation, not at 0.
    EXPECT_EQ(p.yPrevious, 5);
    EXPECT_EQ(p.speed, speed);
    EXPECT_EQ(p.direction, direction);
    EXPECT_EQ(p.orientation, orientation);
    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.colour, Colour_RGBToInt(rgb));
    EXPECT_EQ(p.alpha, 0.7f);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.startFrame, frame);
    EXPECT_EQ(p.seed, seed);
}

TEST_F(Particles, LivesAndChannelsAtTheEndsOfTheIntegers) {
    // The float range between two integers may end past the largest one.
    const int s = OneParticle([](int t) {
        // As a float, INT32_MAX rounds up to 2147483648, one more than an int can hold, and
        // converting that back is undefined. The life therefore has to be held at INT32_MAX, which
        // is checked below.
        ParticleType_Life(t, INT32_MAX - 1, INT32_MAX);
        // Red sits at the top of the integers and green at the bottom, so both ends pass through
        // the same conversion.
        ParticleType_ColourRGB(t, INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1, 0, 0);
    });
    EXPECT_EQ(Nth(s, 0).life, INT32_MAX);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
}

TEST_F(Particles, ALifeOfOneDiesInTheFirstUpdateWithoutMoving) {
    // Its death particle appears where it was made.
    const int death = ParticleType_Create();
    const int s = OneParticle(
        [&](int t) {
            ParticleType_Speed(t, 5, 5, 0, 0);
            ParticleType_Life(t, 1, 1);
            ParticleType_Death(t, 1, death);
        },
        10, 20);
    ParticleSystem_Update(s);
    // One particle dies and one is made, so the count stays 1; the type checked next tells them
    // apart.
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
    EXPECT_EQ(Nth(s, 0).type, death);
    // With a speed of 5, a move made before the death would have carried the position away from
    // (10, 20).
    EXPECT_EQ(Nth(s, 0).x, 10);
    EXPECT_EQ(Nth(s, 0).y, 20);
}

TEST_F(Particles, GravityStraightMotionAndWiggles) {
    const int falling = OneParticle([](int t) { ParticleType_Gravity(t, 0.5f, 270); });
    // Gravity adds 0.5 to the speed before each move, so y grows by 0.5, then 1.0, then 1.5,
    // reaching 0.5, 1.5 and 3.0. Moving first would leave y at 0 after the first update.
    const float speeds[] = {0.5f, 1.0f, 1.5f}, ys[] = {0.5f, 1.5f, 3.0f};
    for (int step = 0; step < 3; ++step) {
        ParticleSystem_Update(falling);
        const SParticle& p = Nth(falling, 0);
        EXPECT_NEAR(p.speed, speeds[step], 1e-5f);
        EXPECT_NEAR(p.direction, 270, 1e-3f);
        EXPECT_NEAR(p.y, ys[step], 1e-5f);
        EXPECT_NEAR(p.x, 0, 1e-5f);
    }
    const int straight = OneParticle([](int t) {
        ParticleType_Speed(t, 2, 2, 0, 0);
        ParticleType_Direction(t, 30, 30, 0, 0);
    });
    for (int step = 1; step <= 3; ++step) {
        ParticleSystem_Update(straight);
        EXPECT_NEAR(Nth(straight, 0).x, step * 2 * std::cos(30 * M_PI / 180), 1e-4);
        // Directions turn anticlockwise while y grows downwards, hence the minus: at 30 degrees
        // and speed 2 the first step ends near (1.73, -1).
        EXPECT_NEAR(Nth(straight, 0).y, -step * 2 * std::sin(30 * M_PI / 180), 1e-4);
        EXPECT_NEAR(Nth(straight, 0).xPrevious, (step - 1) * 2 * std::cos(30 * M_PI / 180), 1e-4);
    }
    // A direction wiggle bends the path but leaves the stored direction.
    const int wiggling = OneParticle([](int t) {
        ParticleType_Speed(t, 2, 2, -0.5f, 0);
        ParticleType_Direction(t, 0, 0, 0, 40);
    });
    ParticleSystem_Update(wiggling);
    const SParticle& w = Nth(wiggling, 0);
    EXPECT_EQ(w.direction, 0);
    EXPECT_EQ(w.speed, 1.5f);
    // Repeats the wiggle wave, a triangle of 24 updates whose start depends on the particle's own
    // seed. A phase of 0 to 2 rises from -1 to 1, and 2 to 4 falls back. With age 1 and seed 5, (1
    // + 15) % 24 is 16, the phase 2.67 and the wave 0.33, which turns the path by about 13
    // degrees.
    const float phase = float((1 + 3 * w.seed) % 24) / 6.0f;
    const float wave = phase <= 2 ? phase - 1 : 3 - phase;
    // The speed has already dropped from 2 to 1.5 when the particle moves, so 1.5 is the length of
    // the step.
    EXPECT_NEAR(w.y, -std::sin(40 * wave * M_PI / 180) * 1.5, 1e-4);
    ParticleSystem_Update(wiggling);
    ParticleSystem_Update(wiggling);
    ParticleSystem_Update(wiggling);
    EXPECT_EQ(Nth(wiggling, 0).speed, 0) << "a speed below 0 stops at 0";
}

TEST_F(Particles, AlphaAndColoursOverLife) {
    const int s = OneParticle([](int t) {
        ParticleType_Life(t, 10, 10);
        ParticleType_Alpha3(t, 1, 0.5f, 0);
        ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    });
    // Half the life is 5 updates, and each half blends two of the three colours. Age 1 is 1/5 of
    // the way from the first to the second, 0.2, and age 7 is 2/5 of the way from the second to
    // the third, 0.4. Alpha falls by 0.1 per update.
    const struct {
        int age;
        float alpha;
        uint32_t colour;
    } table[] = {
        {1, 0.9f, Colour_Merge(0x0000FF, 0x00FF00, 0.2f)},
        {2, 0.8f, Colour_Merge(0x0000FF, 0x00FF00, 0.4f)},
        {5, 0.5f, 0x00FF00},
        {7, 0.3f, Colour_Merge(0x00FF00, 0xFF0000, 0.4f)},
        {9, 0.1f, Colour_Merge(0x00FF00, 0xFF0000, 0.8f)},
    };
    // The age carries over between rows, so their ages must rise. They must also stay below 10,
    // where the particle dies and there is nothing left to read.
    int age = 0;
    for (const auto& row : table) {
        while (age < row.age) ParticleSystem_Update(s), ++age;
        EXPECT_NEAR(Nth(s, 0).alpha, row.alpha, 1e-5f) << "age " << row.age;
        EXPECT_EQ(Nth(s, 0).colour, row.colour) << "age " << row.age;
    }
    // Two colours: the mix at age / life; a mix type picks a colour between its two.
    const int two = OneParticle([](int t) {
        ParticleType_Life(t, 4, 4);
        ParticleType_Colour2(t, 0x000000, 0x0000FF);
    });
    ParticleSystem_Update(two);
    EXPECT_EQ(Nth(two, 0).colour, Colour_Merge(0, 0xFF, 0.25f));
    const int mixed = OneParticle([](int t) { ParticleType_ColourMix(t, 0x000000, 0x0000C8); });
    // The colour is picked at creation, so no update is needed. Both ends of the mix have only the
    // low byte set, so the other two channels must stay 0.
    EXPECT_EQ(Nth(mixed, 0).colour & 0xFFFF00u, 0u);
    EXPECT_LE(Nth(mixed, 0).colour, 0xC8u);
    const int hsv = OneParticle([](int t) { ParticleType_ColourHSV(t, 0, 0, 0, 0, 200, 200); });
    EXPECT_EQ(Nth(hsv, 0).colour, 0xC8C8C8u) << "no saturation: grey of the value";
}

TEST_F(Particles, SpawningStepAndDeathParticles) {
    const int child = ParticleType_Create();
    ParticleType_Life(child, 50, 50);
    const int parent = ParticleType_Create();
    ParticleType_Step(parent, 2, child);
    ParticleType_Life(parent, 3, 3);
    ParticleType_Death(parent, 5, child);
    const int s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 1, 1, parent, 1);
    ParticleSystem_Update(s);
    // The parent stays and adds two: 1 + 2 is 3, and the next update makes 5. The children have no
    // step of their own and live 50 updates, so nothing else changes the count.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 5);
    ParticleSystem_Update(s);  // dies: five death particles, no step particles
    // Of the 5 particles the parent leaves and five are added: 5 - 1 + 5 is 9. Step particles on
    // top of that would make 11.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 9);
    EXPECT_EQ(Nth(s, 0).type, child) << "the dead one left, the others kept their order";

    // A type that steps itself is refused once per living particle per step.
    ErrorCapture errors;
    const int selfish = ParticleType_Create();
    ParticleType_Step(selfish, 1, selfish);
    const int t = ParticleSystem_Create();
    ParticleSystem_CreateParticles(t, 0, 0, selfish, 3);
    ParticleSystem_Update(t);
    EXPECT_EQ(ParticleSystem_ParticleCount(t), 3);
    // Three particles are alive, so one update writes three messages, and the count above shows
    // that none was added.
    EXPECT_EQ(Count(errors.Output(), "a particle cannot spawn another of the same type"), 3u) << errors.Output();
}

TEST_F(Particles, ADestroyedTypesParticlesAreDeadAtTheNextUpdate) {
    const int a = ParticleType_Create(), b = ParticleType_Create();
    const int s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, a, 5);
    ParticleSystem_CreateParticles(s, 0, 0, b, 3);
    ParticleType_Destroy(a);
    // The id is taken again at once: the old particles must not live on as the new type.
    EXPECT_EQ(ParticleType_Create(), a);
    // These two belong to the new type with the reused id and must survive, so the update has to
    // tell old from new by more than the id.
    ParticleSystem_CreateParticles(s, 0, 0, a, 2);
    ParticleSystem_Update(s);
    // The five particles of the destroyed type are gone; three of b and two of the new type
    // remain.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 5);
    // Destroying every type empties the systems at their next update.
    ParticleType_DestroyAll();
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(Particles, SpawnChainsEndEveryUpdate) {
    // A death particle of its own type: one particle forever, one per update.
    const int phoenix = ParticleType_Create();
    ParticleType_Life(phoenix, 1, 1);
    ParticleType_Death(phoenix, 1, phoenix);
    const int s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, phoenix, 1);
    // The particle made at each death must wait for the next update. Handled in the same one it
    // would die and be replaced again, and the update would not end.
    for (int k = 0; k < 5; ++k) ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
    // Two types spawning each other double the count each update.
    const int a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Step(a, 1, b);
    ParticleType_Step(b, 1, a);
    const int t = ParticleSystem_Create();
    ParticleSystem_CreateParticles(t, 0, 0, a, 1);
    for (int k = 1; k <= 4; ++k) {
        ParticleSystem_Update(t);
        // Newcomers do not spawn in the update that made them, so the count goes 2, 4, 8, 16.
        EXPECT_EQ(ParticleSystem_ParticleCount(t), 1 << k);
    }
}

TEST_F(Particles, CreationLinesAndIgnoredIds) {
    DebugConsoleCapture console;
    const int t = ParticleType_Create();
    const int s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s + 1, 0, 0, t, 1);
    ParticleSystem_CreateParticles(s, 0, 0, t + 1, 1);
    // Numbers of zero and below make nothing and write no line, so the expected text has only
    // three lines for five calls.
    ParticleSystem_CreateParticles(s, 0, 0, t, 0);
    ParticleSystem_CreateParticles(s, 0, 0, t, -3);
    ParticleEmitter_Stream(7, 0, t, 1);
    EXPECT_EQ(console.Text(),
              "part_particles_create :: particle system does not exist!\n"
              "part_particles_create :: particle type does not exist!\n"
              "part_emitter_stream :: particle system does not exist!\n");
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(-1), 0);
    ParticleSystem_CreateParticlesColour(s, 0, 0, t, 0x123456, 2);
    // Looks at the second particle of the two, so the colour has to reach every one made by the
    // call and not just the first.
    EXPECT_EQ(Nth(s, 1).colour, 0x123456u);
    ParticleSystem_Destroy(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    EXPECT_EQ(ParticleSystem_Create(), s);
}

// Systems, types and a system's emitters take the lowest free id, found at a
// cost that does not grow with the table (the ids looked at stay one a
// record, where a scan from id 0 looked at every one below), and a table
// refuses records past its most, reported once until an id is freed.
TEST_F(Particles, IdsTakeTheLowestFreeSlotAtAFixedCost) {
    // Runs the same steps on any of the three tables through its own create and destroy functions.
    // The ids are checked as absolute numbers, so the table must be empty when it starts.
    auto check = [](const char* what, auto& table, auto create, auto destroy, const std::string& limit) {
        SCOPED_TRACE(what);
        constexpr int kMany = 20000;
        const uint64_t before = table.Visits();
        int wrong = 0;
        // Counts mismatches instead of checking each id, so a broken table gives one failure and
        // not thousands.
        for (int k = 0; k < kMany; ++k) wrong += create() != k;
        EXPECT_EQ(wrong, 0);
        // Freed ids come back lowest first, then the end grows again.
        for (int id : {17, 5, 3000, 3}) destroy(id);
        for (int id : {3, 5, 17, 3000, kMany}) EXPECT_EQ(create(), id);
        // One id freed low and taken again between new ones at the end.
        for (int k = 0; k < 1000; ++k) {
            destroy(0);
            wrong += create() != 0;
            // Id 0 was just taken again, so this one goes to the end: 20001 in the first round and
            // 21000 in the last.
            wrong += create() != kMany + 1 + k;
        }
        EXPECT_EQ(wrong, 0);
        // The 20000 + 5 + 2000 creations so far may look at one id each. A scan from the start
        // would go far beyond that.
        EXPECT_LE(table.Visits() - before, uint64_t(kMany + 5 + 2000));

        ErrorCapture errors;
        // Ids 0 to 21000 are in use, so the limit becomes 21002, the number in the expected
        // messages, with room for exactly one more.
        const size_t most = table.SetMost(table.Live() + 1);
        EXPECT_EQ(create(), kMany + 1001);
        EXPECT_EQ(create(), -1);
        EXPECT_EQ(create(), -1);
        // Two creations were refused but only the first is reported. Freeing an id below allows
        // the next refusal to be reported again, which makes two in all.
        EXPECT_EQ(Count(errors.Output(), limit), 1u) << errors.Output();
        destroy(9);
        EXPECT_EQ(create(), 9);
        EXPECT_EQ(create(), -1);
        EXPECT_EQ(Count(errors.Output(), limit), 2u) << errors.Output();
        // Puts the limit back; the checks at the end of the test compare it with the constants.
        table.SetMost(most);
    };
    // The leading :: picks the global function; inside this fixture the plain name means the
    // fixture class.
    check("systems", ::Particles().systems, ParticleSystem_Create, ParticleSystem_Destroy,
          "part_system_create: the limit of 21002 particle systems at once is reached");
    Particle_ResetAll();
    check("types", ::Particles().types, ParticleType_Create, ParticleType_Destroy,
          "part_type_create: the limit of 21002 particle types at once is reached");
    Particle_ResetAll();
    ASSERT_EQ(ParticleSystem_Create(), 0);
    ASSERT_EQ(ParticleSystem_Create(), 1);
    ASSERT_EQ(ParticleEmitter_Create(0), 0) << "another system's emitter";
    check(
        "emitters", ParticleSystem_Get(1)->emitters, [] { return ParticleEmitter_Create(1); },
        [](int e) { ParticleEmitter_Destroy(1, e); },
        "part_emitter_create: the limit of 21002 emitters at once in a particle system is reached");
    // The other system's table is full of emitters by now, and this one still gives its own next
    // id.
    EXPECT_EQ(ParticleEmitter_Create(0), 1) << "the limit is each system's own";
    EXPECT_EQ(::Particles().systems.Most(), size_t(kParticleMaxSystems));
    EXPECT_EQ(::Particles().types.Most(), size_t(kParticleMaxTypes));
    EXPECT_EQ(ParticleSystem_Get(0)->emitters.Most(), size_t(kParticleMaxEmitters));
}

// The limit of live particles is checked against a running total: making
// particles walks no system however many there are, and the total follows
// every way particles come and go.
TEST_F(Particles, TheLiveLimitKeepsARunningTotal) {
    DebugConsoleCapture console;
    ErrorCapture errors;
    constexpr int kMost = 5000;
    const int savedMost = ParticleSystem_SetMaxLive(kMost);
    // The first type outlives the whole test. Each dying particle lives one update and leaves
    // three of the spawned type, so the total falls and rises within the same update.
    const int type = ParticleType_Create(), dying = ParticleType_Create(), spawned = ParticleType_Create();
    ParticleType_Life(type, 1000, 1000);
    ParticleType_Life(dying, 1, 1);
    ParticleType_Death(dying, 3, spawned);
    ParticleType_Life(spawned, 1000, 1000);
    constexpr int kSystems = 2000;
    for (int k = 0; k < kSystems; ++k) ASSERT_EQ(ParticleSystem_Create(), k);
    // The total against every system's count, and the room it leaves.
    auto expectTotal = [&](const char* after) {
        SCOPED_TRACE(after);
        size_t sum = 0;
        for (int k = 0; k < kSystems; ++k) sum += size_t(ParticleSystem_ParticleCount(k));
        EXPECT_EQ(ParticleSystem_LiveTotal(), sum);
        // Checks the limit from both sides: exactly the remaining number still fits and one more
        // does not. A total that is off by one fails one of the two.
        EXPECT_TRUE(ParticleSystem_HasRoom(kMost - int(sum), false));
        EXPECT_FALSE(ParticleSystem_HasRoom(kMost - int(sum) + 1, false));
    };

    const uint64_t walked = ::Particles().systems.Walked();
    for (int k = 0; k < kSystems; ++k) ParticleSystem_CreateParticles(k, 0, 0, type, 1);
    ParticleSystem_CreateParticlesColour(7, 0, 0, type, 0xFF, 2);
    const int e = ParticleEmitter_Create(9);
    ParticleEmitter_Stream(9, e, type, 2);
    // Adds 2 * 100 streamed particles to the 2000 + 2 made above. The 2202 stay below the limit of
    // 5000, so nothing is refused during the measurement.
    for (int k = 0; k < 100; ++k) ParticleSystem_Update(9);
    EXPECT_EQ(::Particles().systems.Walked() - walked, 0u) << "systems walked to check the limit";
    expectTotal("creating, colouring and streaming");

    ParticleEmitter_Burst(9, e, dying, 10);
    ParticleSystem_CreateParticles(10, 0, 0, dying, 5);
    ParticleSystem_Update(9);
    ParticleSystem_Update(10);
    // One long-lived particle from the first loop stays, and five dying ones leave three each.
    EXPECT_EQ(ParticleSystem_ParticleCount(10), 1 + 15);
    expectTotal("dying and spawning");
    ParticleType_Destroy(spawned);
    ParticleSystem_UpdateAll();
    expectTotal("a type destroyed");
    ParticleSystem_CreateParticles(11, 0, 0, type, kMost);  // refused
    ParticleSystem_ClearParticles(9);
    ParticleSystem_Clear(10);
    ParticleSystem_Destroy(7);
    // The second destroy and the clear after it meet a system that is already gone, and must not
    // take its particles off the total again.
    ParticleSystem_Destroy(7);
    ParticleSystem_ClearParticles(7);
    expectTotal("refused, cleared and destroyed");
    // Asks for exactly what is left, so the total ends at 5000 with room for 0 more but not for 1.
    ParticleSystem_CreateParticles(12, 0, 0, type, kMost - int(ParticleSystem_LiveTotal()));
    expectTotal("filled to the limit");
    ParticleType_DestroyAll();
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_LiveTotal(), 0u);
    ParticleSystem_CreateParticles(3, 0, 0, ParticleType_Create(), 4);
    Particle_ResetAll();
    EXPECT_EQ(ParticleSystem_LiveTotal(), 0u);
    // The limit was changed for this test only, so the saved value goes back.
    ParticleSystem_SetMaxLive(savedMost);
}

TEST_F(Particles, EmitterSlotsAndSettings) {
    const int s = ParticleSystem_Create();
    EXPECT_EQ(ParticleEmitter_Create(s + 1), -1);
    const int e0 = ParticleEmitter_Create(s), e1 = ParticleEmitter_Create(s);
    EXPECT_EQ(e0, 0);
    EXPECT_EQ(e1, 1);
    ParticleEmitter_Destroy(s, e0);
    EXPECT_FALSE(ParticleEmitter_Exists(s, e0));
    // If this call reached the freed slot, the emitter created next could start with an xMax of 2,
    // which is what the check on the reused slot rules out.
    ParticleEmitter_Region(s, e0, 1, 2, 3, 4, 1, 1);  // not in use: ignored
    EXPECT_EQ(ParticleEmitter_Create(s), e0);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters.Get(0)->xMax, 0);
    ParticleEmitter_Region(s, e0, 1, 2, 3, 4, PS_SHAPE_DIAMOND, PS_DISTR_GAUSSIAN);
    ParticleEmitter_Stream(s, e0, 0, 5);
    // Clearing resets the settings but keeps the id in use, unlike destroying.
    ParticleEmitter_Clear(s, e0);
    EXPECT_TRUE(ParticleEmitter_Exists(s, e0));
    const SParticleEmitter& e = *ParticleSystem_Get(s)->emitters.Get(0);
    EXPECT_EQ(e.xMax, 0);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(e.streamNumber, 0);
    ParticleEmitter_DestroyAll(s);
    EXPECT_FALSE(ParticleEmitter_Exists(s, e1));
    EXPECT_FALSE(ParticleEmitter_Exists(s, -1));
}

TEST_F(Particles, EmitterShapesKeepTheirPointsInside) {
    const int t = ParticleType_Create();
    struct {
        int shape, distribution;
        // Each function tests a point against the region used below, x from 0 to 100 and y from 0
        // to 50. The small tolerances allow for float rounding.
        bool (*inside)(float x, float y);
    } cases[] = {
        {PS_SHAPE_LINE, PS_DISTR_LINEAR, [](float x, float y) { return std::fabs(y - x / 2) < 1e-3f; }},
        {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN, [](float x, float y) { return std::fabs(y - x / 2) < 1e-3f; }},
        {PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR,
         [](float x, float y) { return std::pow((x - 50) / 50, 2) + std::pow((y - 25) / 25, 2) <= 1.0001f; }},
        {PS_SHAPE_ELLIPSE, PS_DISTR_INVGAUSSIAN,
         [](float x, float y) { return std::pow((x - 50) / 50, 2) + std::pow((y - 25) / 25, 2) <= 1.0001f; }},
        {PS_SHAPE_DIAMOND, PS_DISTR_GAUSSIAN,
         [](float x, float y) { return std::fabs(x - 50) / 100 + std::fabs(y - 25) / 50 <= 0.5001f; }},
        {PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, [](float x, float y) { return x >= 0 && x <= 100 && y >= 0 && y <= 50; }},
    };
    for (const auto& c : cases) {
        const int s = ParticleSystem_Create();
        const int e = ParticleEmitter_Create(s);
        ParticleEmitter_Region(s, e, 0, 100, 0, 50, c.shape, c.distribution);
        // Points drawn from the bounding rectangle alone would fail here: (5, 5) gives 0.81 + 0.64
        // for the ellipse, well over 1.
        ParticleEmitter_Burst(s, e, t, 400);
        ASSERT_EQ(ParticleSystem_ParticleCount(s), 400);
        for (const SParticle& p : ParticleSystem_Get(s)->particles)
            ASSERT_TRUE(c.inside(p.x, p.y)) << "shape " << c.shape << " at " << p.x << "," << p.y;
    }
}

TEST_F(Particles, BurstChancesAndStreams) {
    const int t = ParticleType_Create();
    // A speed of 100 carries a particle out of the 10..20 region in one move, so its position
    // tells whether it has moved yet.
    ParticleType_Speed(t, 100, 100, 0, 0);
    const int s = ParticleSystem_Create();
    const int e = ParticleEmitter_Create(s);
    ParticleEmitter_Region(s, e, 10, 20, 10, 20, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    ParticleEmitter_Burst(s, e, t, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    // A negative number is a chance: -4 makes one particle in about a quarter of the calls. For
    // 4000 calls the standard deviation is about 27, so a tolerance of 120 is wide.
    for (int k = 0; k < 4000; ++k) ParticleEmitter_Burst(s, e, t, -4);
    EXPECT_NEAR(ParticleSystem_ParticleCount(s), 1000, 120) << "one in four";
    ParticleSystem_ClearParticles(s);

    // Streamed particles are made last and first moved in the next update.
    ParticleEmitter_Stream(s, e, t, 3);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
    for (const SParticle& p : ParticleSystem_Get(s)->particles) EXPECT_LE(p.x, 20);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
    // The first three have moved once, from at most 20 to at least 110, while the newest, at index
    // 5, are still where they were made.
    EXPECT_GT(Nth(s, 0).x, 100);
    EXPECT_LE(Nth(s, 5).x, 20);
    ParticleEmitter_Stream(s, e, t, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
    // Automatic updates: only systems with the flag on.
    ParticleSystem_AutomaticUpdate(s, false);
    ParticleSystem_UpdateAll();
    // The particle was made at age 0 in the first update and aged in the two that followed.
    // UpdateAll skipped the system, so the age is still 2.
    EXPECT_EQ(Nth(s, 0).age, 2);
    ParticleSystem_AutomaticUpdate(s, true);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(Nth(s, 0).age, 3);
}

TEST_F(Particles, DrawDepthsForTheRoomsMerge) {
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), kParticleNoDepth);
    const float depths[] = {10, 5, 5.005f, -3, 7};
    for (float d : depths) ParticleSystem_Depth(ParticleSystem_Create(), d);
    ParticleSystem_AutomaticDraw(4, false);  // depth 7 is drawn by hand only
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 10);
    // Depth 7 would come next, but its system is not drawn automatically and is passed over.
    EXPECT_EQ(ParticleSystem_NextDrawDepth(10), 5.005f);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(5.005f), -3) << "5 was drawn with 5.005";
    EXPECT_EQ(ParticleSystem_NextDrawDepth(-3), kParticleNoDepth);
    ParticleSystem_Clear(0);
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 5.005f) << "a cleared system is at depth 0";
    // The cleared system now counts at depth 0, which lies between 5.005 and -3, so it comes
    // before the system at -3.
    EXPECT_EQ(ParticleSystem_NextDrawDepth(5.005f), 0);
}

}  // namespace
