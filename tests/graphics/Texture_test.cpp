// The texture table and device textures on the null backend.
#include <cstring>
#include <vector>

#include "Graphics_TestSupport.h"

namespace {

using wftest::GraphicsDevice;

class TextureTest : public ::testing::Test {
protected:
    GraphicsDevice dev_{ED3DBackend::Null, 64, 64};
    void SetUp() override { ASSERT_TRUE(dev_.ok()); }
};

TEST_F(TextureTest, PixelTexturesRoundUpAndReportTheImageFraction) {
    std::vector<uint32_t> pixels(300 * 200, 0xFF00FF00u);
    const int id = GR_Texture_CreateFromPixels(300, 200, pixels.data(), int(pixels.size() * 4));
    CDeviceTexture* t = GR_Texture_Get(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 512);
    EXPECT_EQ(t->Height(), 256);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 300.0f / 512);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeight(id), 200.0f / 256);
    EXPECT_EQ(GR_Texture_GetEntry(id)->width, 300);
    uint32_t first;
    std::memcpy(&first, t->cpu, 4);
    EXPECT_EQ(first, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(12345), 1.0f);
}

TEST_F(TextureTest, FreedIdsAreReused) {
    const int a = GR_Texture_Create(8, 8, false);
    const int b = GR_Texture_Create(8, 8, false);
    GR_Texture_Free(a);
    EXPECT_FALSE(GR_Texture_Exists(a));
    EXPECT_EQ(GR_Texture_Create(4, 4, false), a);
    EXPECT_TRUE(GR_Texture_Exists(b));
    GR_Texture_Free(-1);
    GR_Texture_Free(999);
}

TEST_F(TextureTest, RawBlocksOfBothKindsAndBadOnes) {
    // Kind 0: R, G, B, A bytes become B, G, R, A; the page is rounded up to
    // powers of two like every texture, with the image in its top-left corner
    // and the texel steps of the rounded size.
    std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    raw.insert(raw.end(), px, px + 12);
    const int id = GR_Texture_CreateFromFileData(raw.data(), int(raw.size()), 0);
    CDeviceTexture* t = GR_Texture_Get(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 4);
    EXPECT_EQ(t->Height(), 1);
    EXPECT_EQ(GR_Texture_GetEntry(id)->width, 3);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 3.0f / 4);
    EXPECT_EQ(t->cpu[0], 3);
    EXPECT_EQ(t->cpu[2], 1);
    EXPECT_EQ(t->cpu[3], 4);

    // Kind 1: the four fields of each 16-bit word reverse their order; rows
    // of a block narrower than its texture keep their place.
    std::vector<uint8_t> raw16 = {'R', 'A', 'W', ' ', 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    const uint8_t words[12] = {0x34, 0x12, 0, 0, 0, 0, 0x78, 0x56, 0, 0, 0, 0};
    raw16.insert(raw16.end(), words, words + 12);
    CDeviceTexture* t16 = GR_Texture_Get(GR_Texture_CreateFromFileData(raw16.data(), int(raw16.size()), 0));
    ASSERT_NE(t16, nullptr);
    EXPECT_EQ(t16->formatKind, eTex_A4R4G4B4);
    EXPECT_EQ(t16->Width(), 4);
    uint16_t word;
    std::memcpy(&word, t16->cpu, 2);
    EXPECT_EQ(word, 0x4321);
    std::memcpy(&word, t16->cpu + 4 * 2, 2);  // the second row starts one rounded row on
    EXPECT_EQ(word, 0x8765);

    // Another kind, or a block shorter than its pixels: no texture.
    std::vector<uint8_t> bad = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GR_Texture_Get(GR_Texture_CreateFromFileData(bad.data(), int(bad.size()), 0)), nullptr);
    std::vector<uint8_t> shortBlock = {'R', 'A', 'W', ' ', 100, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(GR_Texture_Get(GR_Texture_CreateFromFileData(shortBlock.data(), int(shortBlock.size()), 0)), nullptr);
}

TEST_F(TextureTest, AlphaMapsAreWhiteWithCoverage) {
    const uint8_t coverage[4] = {0, 0x40, 0x80, 0xFF};
    const int id = GR_Texture_CreateFromAlphaMap(2, 2, coverage);
    ASSERT_GE(id, 0);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(GR_Texture_Get(id)->cpu);
    EXPECT_EQ(p[0], 0x00FFFFFFu);
    EXPECT_EQ(p[1], 0x40FFFFFFu);
    EXPECT_EQ(p[2], 0x80FFFFFFu);  // rows of the real width (2)
    EXPECT_EQ(GR_Texture_CreateFromAlphaMap(0, 2, coverage), -1);
}

TEST_F(TextureTest, RenderTargetsResolveOnceAndTheStackHoldsEight) {
    const int id = GR_Texture_Create(32, 16, true);
    CDeviceTexture* rt = GR_Texture_Get(id);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->Width(), 32);  // render targets keep their size
    EXPECT_NE(rt->depthStencil, nullptr);
    GR_Start_Frame();
    GR_D3D_PushRenderTargets();
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, rt));
    GR_D3D_PopRenderTargets();
    g_TextureStats.resolves = 0;
    GR_D3D_SetTexture(0, rt);
    GR_D3D_SetTexture(0, rt);
    EXPECT_EQ(g_TextureStats.resolves, 1);
    GR_D3D_SetTexture(9, rt);  // beyond the stages: nothing
    EXPECT_EQ(g_TextureStats.resolves, 1);
    for (int i = 0; i < 9; ++i) GR_D3D_PushRenderTargets();
    EXPECT_EQ(GR_D3D_GetRenderTargetDepth(), 8);
    GR_D3D_PopAllRenderTargets();
    EXPECT_EQ(GR_D3D_GetRenderTargetDepth(), 0);
    EXPECT_FALSE(GR_D3D_PopRenderTargets());
    EXPECT_FALSE(GR_D3D_SetRenderTarget(4, rt));
    GR_End_Frame(false);
    // Freeing a texture still on the stack forgets it there.
    GR_D3D_PushRenderTargets();
    GR_D3D_SetRenderTarget(0, rt);
    GR_D3D_PushRenderTargets();
    GR_Texture_Free(id);
    GR_D3D_PopAllRenderTargets();
}

}  // namespace
