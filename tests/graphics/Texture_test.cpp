// The texture table and device textures on the null backend.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Graphics_TestSupport.h"
#include "foundation/MemoryManager.h"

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
    GR_TextureStats().resolves = 0;
    GR_D3D_SetTexture(0, rt);
    GR_D3D_SetTexture(0, rt);
    EXPECT_EQ(GR_TextureStats().resolves, 1);
    GR_D3D_SetTexture(9, rt);  // beyond the stages: nothing
    EXPECT_EQ(GR_TextureStats().resolves, 1);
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

// Pixels lent to a texture: those of the rounded size become its CPU copy as
// they are, others are copied into the corner of a rounded copy. Either way
// the texture reads back and counts against the memory limit exactly as one
// made from a copy of the pixels, and the pixels stay the lender's.
TEST_F(TextureTest, LentPixelsAreTheCpuCopyOnlyWhenTheyHaveTheRoundedSize) {
    struct Case {
        int width, height, roundW, roundH;
        bool kept;
    };
    const Case cases[] = {
        {16, 8, 16, 8, true}, {1, 1, 1, 1, true}, {12, 8, 16, 8, false}, {16, 5, 16, 8, false}, {3, 3, 4, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(c.width) * c.height * 4));
        for (int i = 0; i < c.width * c.height; ++i) pixels[i] = 0xFF000000u | uint32_t(i + 1);
        const std::vector<uint32_t> image(pixels, pixels + c.width * c.height);

        const uint64_t before = GR_Texture_MemoryInUse();
        const int copied = GR_Texture_CreateFromPixels(c.width, c.height, image.data(), int(image.size() * 4));
        const uint64_t copiedCost = GR_Texture_MemoryInUse() - before;
        const int lent = GR_Texture_CreateOverPixels(c.width, c.height, pixels);
        CDeviceTexture* t = GR_Texture_Get(lent);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(GR_Texture_MemoryInUse() - before, 2 * copiedCost);
        EXPECT_EQ(t->Width(), c.roundW);
        EXPECT_EQ(t->Height(), c.roundH);
        EXPECT_FLOAT_EQ(GR_Texture_GetWidth(lent), GR_Texture_GetWidth(copied));
        EXPECT_EQ(t->cpu == reinterpret_cast<uint8_t*>(pixels), c.kept);
        EXPECT_EQ(t->cpuBlock == nullptr, c.kept);

        auto* mine = static_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, 0, 0, c.roundW, c.roundH));
        auto* theirs =
            static_cast<uint32_t*>(GR_D3D_ReadTexturePixels(GR_Texture_Get(copied), 0, 0, c.roundW, c.roundH));
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        for (int y = 0; y < c.roundH; ++y)
            for (int x = 0; x < c.roundW; ++x) {
                const uint32_t want = x < c.width && y < c.height ? image[size_t(y) * c.width + x] : 0u;
                ASSERT_EQ(mine[y * c.roundW + x], want) << x << "," << y;
                ASSERT_EQ(theirs[y * c.roundW + x], want) << x << "," << y;
            }
        MEM_FREE(mine);
        MEM_FREE(theirs);

        // Freeing the texture leaves the pixels to their lender, untouched.
        GR_Texture_Free(lent);
        GR_Texture_Free(copied);
        EXPECT_EQ(GR_Texture_MemoryInUse(), before);
        ASSERT_TRUE(MemoryManager::IsAllocated(pixels));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), pixels));
        MEM_FREE(pixels);
    }
}

TEST_F(TextureTest, LentPixelsThatCannotBecomeATextureStayTheLenders) {
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(32 * 32 * 4));
    pixels[0] = 0xFF123456u;
    struct LimitGuard {
        uint64_t saved = GR_Texture_SetMemoryLimit(GR_Texture_MemoryInUse() + 1024);
        ~LimitGuard() { GR_Texture_SetMemoryLimit(saved); }
    };
    {
        LimitGuard guard;
        const uint64_t before = GR_Texture_MemoryInUse();
        EXPECT_EQ(GR_Texture_Get(GR_Texture_CreateOverPixels(32, 32, pixels)), nullptr);  // kept as it is
        EXPECT_EQ(GR_Texture_Get(GR_Texture_CreateOverPixels(30, 32, pixels)), nullptr);  // copied
        EXPECT_EQ(GR_Texture_MemoryInUse(), before);
    }
    EXPECT_EQ(pixels[0], 0xFF123456u);
    // The device refuses pixels for a render target, for more than one
    // level, or none at all behind the pointer.
    IDirect3DDevice9* device = GR_Device();
    IDirect3DTexture9* texture = nullptr;
    void* memory = pixels;
    EXPECT_EQ(
        device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, &memory),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(32, 32, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, &memory),
              D3DERR_INVALIDCALL);
    void* none = nullptr;
    EXPECT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, &none),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // A texture made over them locks them, and its last release leaves them.
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, &memory), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.pBits, memory);
    EXPECT_EQ(locked.Pitch, 32 * 4);
    texture->UnlockRect(0);
    texture->Release();
    EXPECT_EQ(pixels[0], 0xFF123456u);
    MEM_FREE(pixels);
}

}  // namespace
