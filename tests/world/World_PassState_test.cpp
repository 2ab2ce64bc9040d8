// What one pass of the game leaves behind: input, particles, high scores and
// the random generator start the next pass as they start the first.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/Random.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/saves/HighScore.h"
#include "world/services/World_PassState.h"

namespace {

// Each test ends its passes and restores the generator's seed, so later
// tests find the state they would find without it.
class WorldPass : public ::testing::Test {
protected:
    ~WorldPass() override {
        World_EndPassState();
        Common_RandomSeed(m_seed);
    }
    const int32_t m_seed = Common_RandomGetSeed();
};

// Leaves a mark in every part a pass owns.
void Disturb() {
    IO_InitVirtualButtons();
    IO_SetKeyMap(65, 66);
    IO_OnKeyDown(65, false);
    IO_OnChar('q');
    IO_OnMouseDown(1, 10, 20);
    IO_Update();
    IO_GetVirtualButton(0)->flags = 1;
    ParticleSystem_Create();
    ParticleType_Create();
    ParticleSystem_SetMaxLive(5);
    HighScore_Add("best", 900);
    HighScore_SetNobody("nobody here");
    Common_RandomSeed(77);
    Common_RandomNext();
}

TEST_F(WorldPass, ANewPassFindsNothingTheLastOneLeft) {
    World_BeginPassState();
    const uint32_t firstDraw = Common_RandomNext();
    Disturb();
    ASSERT_EQ(IO_GetKeyMap(65), 66);
    ASSERT_TRUE(ParticleSystem_Exists(0));
    ASSERT_EQ(HighScore_GetValue(1), 900);

    World_EndPassState();
    World_BeginPassState();
    EXPECT_EQ(IO_GetKeyMap(65), 65);
    EXPECT_EQ(IO_PendingLastKey(), 0);
    EXPECT_EQ(IO_PendingLastButton(), 0);
    EXPECT_FALSE(IO_KeyDown(66));
    EXPECT_EQ(IO_State().string[0], 0);
    EXPECT_EQ(IO_PointerRecords()[0].state, 0u);
    EXPECT_EQ(IO_VirtualButtonCount(), 0);
    EXPECT_FALSE(ParticleSystem_Exists(0));
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleSystem_SetMaxLive(0), kParticleMaxLive);
    EXPECT_EQ(HighScore_GetValue(1), 0);
    EXPECT_STREQ(HighScore_GetName(1), nullptr);
    HighScore_Init();
    EXPECT_STREQ(HighScore_GetName(1), "<nobody>");
    EXPECT_EQ(Common_RandomGetSeed(), 0);
    EXPECT_EQ(Common_RandomNext(), firstDraw);
}

// Outside a pass (before the first, after the last) the parts still answer,
// from a fresh state.
TEST_F(WorldPass, OutsideAPassThePartsStartFresh) {
    World_BeginPassState();
    Disturb();
    World_EndPassState();
    EXPECT_EQ(IO_GetKeyMap(65), 65);
    EXPECT_FALSE(ParticleSystem_Exists(0));
    EXPECT_EQ(HighScore_GetValue(1), 0);
    IO_OnKeyDown(70, false);
    EXPECT_EQ(IO_PendingLastKey(), 70);
}

}  // namespace
