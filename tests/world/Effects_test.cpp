// Effects: the speed factor, lifetimes and speeds that follow the room speed
// and the frame rate, sizes, where rain, snow and smoke appear, and the two
// effect systems emptied on room entry and made again when destroyed.
#include <gtest/gtest.h>

#include "foundation/Random.h"
#include "world/World_TestSupport.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_Stages.h"
#include "world/run/World_Stages.h"

namespace {

class Effects : public ::testing::Test {
protected:
    wftest::RunGuard run_;
    CGameRoom room_;
    int32_t seed_ = Common_RandomGetSeed();

    void SetUp() override {
        Particle_ResetAll();
        Common_RandomSeed(5);
        InRoom(30, 30);
    }
    void TearDown() override {
        Particle_ResetAll();
        Game().room = nullptr;
        Common_RandomSeed(seed_);
    }
    // A current room of that speed, the game running at that frame rate.
    void InRoom(int speed, int fps, int width = 200, int height = 100) {
        room_.m_speed = speed;
        Game().room = &room_;
        Game().room->m_width = width;
        Game().room->m_height = height;
        Game().run.fps = fps;
    }
    static const std::vector<SParticle>& Above() { return ParticleSystem_Get(Effect_SystemAbove())->particles; }
    static const std::vector<SParticle>& Below() { return ParticleSystem_Get(Effect_SystemBelow())->particles; }
};

TEST_F(Effects, SpeedFactorFollowsRoomSpeedAndFrameRate) {
    const struct {
        int speed, fps;
        double F;
    } table[] = {
        {30, 30, 1}, {60, 60, 0.5}, {60, 40, 0.75},      {60, 55, 0.5},
        {60, 20, 1}, {20, 60, 1},   {45, 45, 30.0 / 45}, {60, 0, 1},
    };
    for (const auto& row : table) {
        InRoom(row.speed, row.fps);
        EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), row.F) << row.speed << " steps at " << row.fps << " fps";
    }
}

TEST_F(Effects, ALargeExplosionScalesWithTheRoomSpeed) {
    const struct {
        int speed, fps;
        int lifeMin, lifeMax;
        float speedOut;
    } table[] = {{30, 30, 15, 20, 7}, {60, 60, 30, 40, 3.5f}};
    for (const auto& row : table) {
        InRoom(row.speed, row.fps);
        Effect_Clear();
        Effect_Create(false, EF_EXPLOSION, 50, 60, 2, 0x0000FF);
        ASSERT_EQ(Above().size(), 21u);
        for (size_t k = 0; k < 20; ++k) {
            const SParticle& p = Above()[k];
            EXPECT_GE(p.life, row.lifeMin);
            EXPECT_LE(p.life, row.lifeMax);
            EXPECT_FLOAT_EQ(p.speed, row.speedOut);
            EXPECT_EQ(p.colour, 0x0000FFu);
            EXPECT_EQ(p.x, 50);
        }
        EXPECT_EQ(Above()[20].colour, 0u) << "the dark core comes last";
        EXPECT_EQ(Above()[20].life, row.lifeMax);
        EXPECT_TRUE(Below().empty());
    }
    EXPECT_EQ(ParticleSystem_Get(Effect_SystemAbove())->depth, kEffectDepthAbove);
    EXPECT_EQ(ParticleSystem_Get(Effect_SystemBelow())->depth, kEffectDepthBelow);
    // At room speed 60 the first particles live at least 30 steps and all are gone after 40.
    for (int step = 1; step <= 40; ++step) {
        ParticleSystem_Update(Effect_SystemAbove());
        if (step == 29) EXPECT_EQ(Above().size(), 21u);
    }
    EXPECT_TRUE(Above().empty());
}

TEST_F(Effects, SizesSmallMediumAndLarge) {
    Effect_Create(true, EF_STAR, 0, 0, 0, 0xFFFFFF);
    ASSERT_EQ(Below().size(), 1u);
    EXPECT_FLOAT_EQ(Below()[0].size, 0.4f) << "the small star's maximum lies below its minimum";
    EXPECT_EQ(Below()[0].life, 20);
    // Every size but 0 and 2 is medium.
    for (int size : {1, 5, -1}) {
        Effect_Clear();
        Effect_Create(true, EF_RING, 0, 0, size, 0xFFFFFF);
        ASSERT_EQ(Below().size(), 1u);
        const SParticleType* ring = ParticleType_Get(Below()[0].type);
        EXPECT_FLOAT_EQ(ring->sizeIncrease, 0.25f) << "size " << size;
        EXPECT_GE(Below()[0].life, 13);
        EXPECT_LE(Below()[0].life, 15);
    }
    const struct {
        int kind, size;
        size_t count;
    } counts[] = {{EF_FIREWORK, 0, 75}, {EF_FIREWORK, 2, 250}, {EF_SMOKE, 1, 11}, {EF_SMOKEUP, 2, 16},
                  {EF_ELLIPSE, 0, 1},   {EF_SPARK, 2, 1},      {EF_FLARE, 1, 1},  {EF_CLOUD, 2, 1}};
    for (const auto& c : counts) {
        Effect_Clear();
        Effect_Create(false, c.kind, 0, 0, c.size, 0xFFFFFF);
        EXPECT_EQ(Above().size(), c.count) << "kind " << c.kind << " size " << c.size;
    }
    EXPECT_FLOAT_EQ(Above()[0].size, 8) << "a large cloud";
}

TEST_F(Effects, RainSnowAndSmokeComeWhereTheyShould) {
    // Rain and snow ignore the position: along the top of a 200 x 100 room.
    Effect_Create(false, EF_RAIN, 999, 999, 0, 0xFFFFFF);
    ASSERT_EQ(Above().size(), 2u);
    Effect_Create(false, EF_SNOW, 999, 999, 2, 0xFFFFFF);
    ASSERT_EQ(Above().size(), 9u);
    for (size_t k = 0; k < Above().size(); ++k) {
        const SParticle& p = Above()[k];
        const bool snow = k >= 2;
        EXPECT_GE(p.y, -30);
        EXPECT_LT(p.y, -10);
        EXPECT_GE(p.x, snow ? -60 : 0);
        EXPECT_LT(p.x, snow ? 180 : 240);
        EXPECT_EQ(p.life, snow ? 50 : 20);  // half and a fifth of the room's height
    }
    // Small smoke: whole-pixel offsets within 5 of the place.
    Effect_Create(true, EF_SMOKE, 100, 100, 0, 0x808080);
    ASSERT_EQ(Below().size(), 6u);
    for (const SParticle& p : Below()) {
        EXPECT_GE(p.x, 95);
        EXPECT_LT(p.x, 105);
        EXPECT_GE(p.y, 95);
        EXPECT_LT(p.y, 105);
        EXPECT_EQ(p.x, float(int(p.x)));
    }
}

TEST_F(Effects, SystemsAreEmptiedOnRoomEntryAndMadeAgain) {
    Effect_Create(true, 12, 0, 0, 0, 0);
    Effect_Create(true, -1, 0, 0, 0, 0);
    EXPECT_EQ(Effect_SystemBelow(), -1) << "an unknown kind makes nothing";
    Effect_Create(true, EF_EXPLOSION, 0, 0, 1, 0xFFFFFF);
    Effect_Create(false, EF_FIREWORK, 0, 0, 1, 0xFFFFFF);
    World_Stages().ClearEffects();  // what entering a room does
    EXPECT_TRUE(Below().empty());
    EXPECT_TRUE(Above().empty());
    // A game that destroys an effect system or every type gets new ones.
    ParticleSystem_Destroy(Effect_SystemAbove());
    ParticleType_DestroyAll();
    Effect_Create(false, EF_EXPLOSION, 0, 0, 1, 0xFFFFFF);
    ASSERT_NE(Effect_SystemAbove(), -1);
    EXPECT_EQ(ParticleSystem_Get(Effect_SystemAbove())->depth, kEffectDepthAbove);
    EXPECT_EQ(Above().size(), 21u);
}

}  // namespace
