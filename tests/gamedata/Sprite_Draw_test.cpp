// Sprite drawing: a sprite whose frames sit trimmed on a texture page, drawn
// whole, simple, stretched, in part, with corner colours, turned and tiled,
// read back as pixels (OpenGL under SDL's offscreen driver); frames off the
// view append nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/Sprite_Class.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"

namespace {

class SpriteDraw : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 240;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    CSprite sprite_;
    std::vector<uint32_t> page_ = std::vector<uint32_t>(256, 0xFF0000FFu);  // blue: never part of the image
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        // The frame is 8 x 8 with its origin at (4, 4); its opaque part is the
        // 4 x 4 block at (2, 3), packed at (4, 4) of a 16 x 16 page.
        for (int y = 4; y < 8; ++y)
            for (int x = 4; x < 8; ++x)
                page_[y * 16 + x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8;
        STexturePageEntry e;
        e.x = e.y = 4;
        e.width = e.height = e.cropWidth = e.cropHeight = 4;
        e.xOffset = 2;
        e.yOffset = 3;
        e.originalWidth = e.originalHeight = 8;
        e.texture = GR_Texture_CreateFromPixels(16, 16, page_.data(), 1024);
        sprite_.entries = {TexturePage_AddLocal(e)};
        sprite_.ownsLocalEntries = true;
        sprite_.frameCount = 1;
        sprite_.width = sprite_.height = 8;
        sprite_.xOrigin = sprite_.yOrigin = 4;
        sprite_.name = "spr_test";
        sprite_.ComputeBoundingBox();  // and the culling radius
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_Texture_SetInterpolation(false);
    }
    void TearDown() override {
        GR_Texture_SetInterpolation(true);
        GR_End_Frame(true);
        sprite_.Free();
    }
    uint32_t Texel(int x, int y) const { return page_[y * 16 + x]; }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
};

TEST_F(SpriteDraw, FramesLandWhereTheirPartsBelong) {
    sprite_.Draw(-1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);         // frame -1 wraps; image at (18, 19)
    sprite_.DrawSimple(0, 50, 20);                          // the same place rule, at (48, 19)
    sprite_.DrawStretched(0, 80, 10, 16, 16, 0xFFFFFF, 1);  // origin ignored: image at (84, 16), doubled
    sprite_.DrawPart(0, 3, 4, 2, 2, 120, 10, 1, 1, 0xFFFFFF, 1);
    sprite_.DrawGeneral(0, 0, 0, 8, 8, 140, 10, 1, 1, 0, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 1);
    sprite_.Draw(0, 200, 40, 1, 1, 90, 0xFFFFFF, 1);  // a quarter turn counter-clockwise
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 18, 19), Texel(4, 4));
    EXPECT_EQ(At(p, 21, 22), Texel(7, 7));
    EXPECT_EQ(At(p, 17, 19), 0u);
    EXPECT_EQ(At(p, 22, 19), 0u);
    EXPECT_EQ(At(p, 48, 19), Texel(4, 4));
    EXPECT_EQ(At(p, 84, 16), Texel(4, 4));
    EXPECT_EQ(At(p, 91, 23), Texel(7, 7));
    EXPECT_EQ(At(p, 92, 23), 0u);
    EXPECT_EQ(At(p, 120, 10), Texel(5, 5));
    EXPECT_EQ(At(p, 121, 11), Texel(6, 6));
    EXPECT_EQ(At(p, 122, 11), 0u);
    // General over the whole frame: the image at (142, 13), tinted red.
    EXPECT_EQ(At(p, 142, 13), Texel(4, 4) & 0xFFFF0000u);
    EXPECT_EQ(At(p, 141, 13), 0u);
    // Turned: frame point (fx, fy) goes to (200 + fy - 4, 40 - (fx - 4)).
    EXPECT_EQ(At(p, 199, 41), Texel(4, 4));  // frame pixel (2, 3)
    EXPECT_EQ(At(p, 202, 38), Texel(7, 7));  // frame pixel (5, 6)
}

TEST_F(SpriteDraw, TiledFramesCoverTheView) {
    sprite_.DrawTiled(0, 3, 5, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1);
    const auto p = wftest::ReadBackBuffer();
    // Tiles every 8 pixels from (3, 5) on, each image 2 across and 3 down.
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            const int x = 3 + 8 * tx + 2, y = 5 + 8 * ty + 3;
            EXPECT_EQ(At(p, x, y), Texel(4, 4)) << x << "," << y;
            EXPECT_EQ(At(p, x - 1, y), 0u) << x << "," << y;
        }
    EXPECT_EQ(At(p, 5 + 8 * 39, 8 + 8 * 28), Texel(4, 4));  // out to the far corner
}

TEST_F(SpriteDraw, FramesOffTheViewAppendNothing) {
    const int before = wftest::VerticesUsed();
    const float r = float(sprite_.cullRadius);
    sprite_.Draw(0, -r - 1, 100, 1, 1, 0, 0xFFFFFF, 1);
    sprite_.Draw(0, 100, kH + 2 * r + 1, -2, 2, 0, 0xFFFFFF, 1);  // |scale| counts
    sprite_.DrawSimple(0, kW + r + 1, 10);
    sprite_.DrawGeneral(0, 0, 0, 8, 8, 10, -r - 1, 1, 1, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(wftest::VerticesUsed(), before);
    sprite_.Draw(0, -r + 1, 100, 1, 1, 0, 0xFFFFFF, 1);  // just touching: drawn
    EXPECT_EQ(wftest::VerticesUsed(), before + 6);

    // Inside a surface the simple draw is not culled.
    const int s = GR_Surface_Create(16, 16, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    sprite_.DrawSimple(0, kW + r + 1, 10);
    EXPECT_EQ(wftest::VerticesUsed(), before + 12);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_Surface_Free(s, true);
}

// A skeleton sprite without its data says so once per sprite, by name; a
// vector sprite without vector data draws nothing and says nothing.
TEST(SpriteKinds, KindsNotDrawnYetAreReportedOncePerSprite) {
    struct Case {
        SpriteKind kind;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {eSpriteKind_Vector, "spr_vector", ""},
        {eSpriteKind_Skeleton, "spr_bones", "Sprite spr_bones: skeleton sprites are not drawn yet; it draws nothing\n"},
    };
    for (const Case& c : cases) {
        CSprite sprite;
        sprite.kind = c.kind;
        sprite.frameCount = 1;
        sprite.name = c.name;
        testing::internal::CaptureStdout();
        sprite.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        sprite.DrawSimple(0, 10, 10);
        sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.line);
    }
}

}  // namespace
