// Drawing particles: the shape images, and pixels of shape particles on
// OpenGL under SDL's offscreen driver (draw order, position, alpha, additive
// blending, the drawing state given back, particles of destroyed types).
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Random.h"
#include "graphics/Device_Main.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

TEST(ParticleShapes, ImagesHaveTheirShapes) {
    std::vector<uint8_t> a(kParticleShapeSize * kParticleShapeSize);
    auto at = [&](int x, int y) { return int(a[size_t(y) * kParticleShapeSize + x]); };
    // Every shape is drawn somewhere and leaves the image's corner clear,
    // but for the square, which fills it.
    for (int shape = 0; shape < kParticleShapeCount; ++shape) {
        Particle_ShapeCoverage(shape, a.data());
        int maximum = 0;
        for (uint8_t v : a) maximum = std::max(maximum, int(v));
        EXPECT_GE(maximum, 200) << "shape " << shape;
        if (shape != 2) EXPECT_EQ(at(0, 0), 0) << "shape " << shape;
    }
    const struct {
        int shape, x, y;
        bool on;
    } table[] = {
        {0, 32, 32, true},  {0, 36, 32, false},                       // pixel: a dot
        {1, 32, 32, true},  {1, 60, 32, true},   {1, 62, 62, false},  // disk
        {2, 2, 2, true},    {2, 61, 61, true},                        // square
        {3, 5, 32, true},   {3, 32, 36, false},                       // line: across
        {4, 32, 4, true},   {4, 32, 32, true},   {4, 8, 4, false},    // star: tip up
        {5, 32, 3, true},   {5, 32, 32, false},                       // circle: outline only
        {6, 32, 8, true},   {6, 32, 32, false},                       // ring
        {7, 32, 32, true},  {7, 63, 32, false},                       // sphere
        {13, 32, 32, true}, {13, 40, 25, false},                      // snow: arms, gaps between
    };
    for (const auto& c : table) {
        Particle_ShapeCoverage(c.shape, a.data());
        if (c.on)
            EXPECT_GE(at(c.x, c.y), 200) << "shape " << c.shape << " at " << c.x << "," << c.y;
        else
            EXPECT_LE(at(c.x, c.y), 40) << "shape " << c.shape << " at " << c.x << "," << c.y;
    }
}

class ParticleDrawGL : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    int32_t seed_ = Common_RandomGetSeed();
    int type_ = -1, system_ = -1;

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        Particle_ResetAll();
        Particle_InitShapes();
        ASSERT_GE(Particle_ShapeTexture(2), 0);
        type_ = ParticleType_Create();
        ParticleType_Shape(type_, 2);                  // the square fills its image
        ParticleType_Size(type_, 0.25f, 0.25f, 0, 0);  // 16 x 16 pixels
        system_ = ParticleSystem_Create();
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        GR_End_Frame(true);
        Particle_Shutdown();
        Common_RandomSeed(seed_);
    }
    void Add(float x, float y, uint32_t colour, float alpha = 1) {
        ParticleSystem_CreateParticlesColour(system_, x, y, type_, int(colour), 1);
        ParticleSystem_Get(system_)->particles.back().alpha = alpha;
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFFu; }
};

TEST_F(ParticleDrawGL, DrawOrderPositionAndSystemOffset) {
    Add(16, 16, 0x0000FF);  // red, older
    Add(24, 24, 0x00FF00);  // green, newer, overlapping from (16, 16) to (24, 24)
    ParticleSystem_Draw(system_);
    auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 10, 10), 0xFF0000u);
    EXPECT_EQ(At(p, 20, 20), 0x00FF00u) << "old to new: the newest on top";
    EXPECT_EQ(At(p, 30, 30), 0x00FF00u);
    EXPECT_EQ(At(p, 34, 34), 0u);
    EXPECT_EQ(At(p, 6, 6), 0u);

    GR_D3D_Clear(0x000000, 1, 0, 7);
    ParticleSystem_DrawOrder(system_, false);
    ParticleSystem_Draw(system_);
    p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 20, 20), 0xFF0000u) << "new to old: the oldest on top";

    // The system's position moves every particle; the centre is truncated,
    // so the red square still ends before pixel 24.
    GR_D3D_Clear(0x000000, 1, 0, 7);
    ParticleSystem_Position(system_, 0.7f, 0.7f);
    ParticleSystem_Draw(system_);
    p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 22, 12), 0xFF0000u);
    EXPECT_EQ(At(p, 24, 12), 0u);
}

TEST_F(ParticleDrawGL, AlphaAdditiveBlendingAndTheStateGivenBack) {
    GR_Texture_SetInterpolation(false);
    Add(16, 16, 0x0000FF, 0.5f);
    const int glow = ParticleType_Create();
    ParticleType_Shape(glow, 2);
    ParticleType_Size(glow, 0.25f, 0.25f, 0, 0);
    ParticleType_Blend(glow, true);
    ParticleSystem_CreateParticlesColour(system_, 40, 40, glow, 0x000080, 2);  // twice half red, added
    ParticleSystem_Draw(system_);
    const auto p = wftest::ReadBackBuffer();
    EXPECT_NEAR(int(At(p, 16, 16) >> 16), 127, 2);
    EXPECT_NEAR(int(At(p, 40, 40) >> 16), 255, 2) << "additive particles add up";
    EXPECT_FALSE(GR_Texture_GetInterpolation()) << "the game's setting is given back";
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), 6) << "blending is normal after the last particle";
}

TEST_F(ParticleDrawGL, ParticlesOfADestroyedTypeAreNotDrawn) {
    Add(16, 16, 0x0000FF);
    ParticleType_Destroy(type_);
    ParticleSystem_Draw(system_);
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 16, 16), 0u);
    EXPECT_EQ(ParticleSystem_ParticleCount(system_), 1) << "removed at the next update";
}

}  // namespace
