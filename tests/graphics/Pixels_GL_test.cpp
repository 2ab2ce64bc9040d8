// Drawing through the device on OpenGL (Mesa under SDL's offscreen driver),
// checked by reading pixels back.
#include <cstring>
#include <vector>

#include "Graphics_TestSupport.h"

#include "foundation/MemoryManager.h"

#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"

namespace {

using wftest::GraphicsDevice;

using wftest::ReadBackBuffer;
using wftest::ReadTarget;

void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0) {
    auto* v = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 6));
    const SVertexPC a{x0, y0, z, colour}, b{x1, y0, z, colour}, c{x0, y1, z, colour}, d{x1, y1, z, colour};
    v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
}

void TexturedQuad(CDeviceTexture* t, float x0, float y0, float x1, float y1, float u1 = 1, float v1 = 1) {
    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t, 24, 6));
    const uint32_t w = 0xFFFFFFFFu;
    const SVertexPCT a{x0, y0, 0, w, 0, 0}, b{x1, y0, 0, w, u1, 0}, c{x0, y1, 0, w, 0, v1}, d{x1, y1, 0, w, u1, v1};
    v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
}

using wftest::LeakCheckPause;

class PixelTest : public ::testing::Test {
protected:
    static constexpr int kW = 640, kH = 480;
    LeakCheckPause pause_;
    GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        ASSERT_EQ(D3D_DeviceBackend(GR_Device()), ED3DBackend::OpenGL);
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override { GR_End_Frame(true); }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
};

TEST_F(PixelTest, ClearsFillTheTargetWithTheSwappedColour) {
    GR_D3D_Clear(0x3366CC, 1, 0, 1);  // ScriptColour 0xBBGGRR
    const auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 0, 0), 0x00CC6633u);  // alpha cleared is 0
    EXPECT_EQ(At(p, kW - 1, kH - 1), 0x00CC6633u);
}

TEST_F(PixelTest, TwoDViewQuadsArePixelExact) {
    Quad(0, 0, 10, 10, 0xFFFF0000u);
    Quad(100, 50, 103, 52, 0xFF00FF00u);
    const auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 9, 9), 0xFFFF0000u);
    EXPECT_EQ(At(p, 10, 9), 0u);
    EXPECT_EQ(At(p, 9, 10), 0u);
    for (int y = 49; y <= 52; ++y)
        for (int x = 99; x <= 103; ++x) {
            const bool inside = x >= 100 && x < 103 && y >= 50 && y < 52;
            EXPECT_EQ(At(p, x, y), inside ? 0xFF00FF00u : 0u) << x << "," << y;
        }
}

TEST_F(PixelTest, BlendingModes) {
    GR_D3D_Clear(0xFF0000, 1, 0, 1);  // blue
    Quad(0, 0, 4, 4, 0x80FF0000u);    // half-transparent red, normal blending
    GR_SetBlendMode(1);               // additive
    Quad(4, 0, 8, 4, 0x80FF0000u);
    GR_SetBlendMode(0);
    const auto p = ReadBackBuffer();
    const uint32_t normal = At(p, 1, 1), added = At(p, 5, 1);
    EXPECT_NEAR(int((normal >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(normal & 0xFF), 127, 1);
    EXPECT_NEAR(int((added >> 16) & 0xFF), 128, 1);
    EXPECT_EQ(added & 0xFF, 0xFFu);
}

TEST_F(PixelTest, DepthStencilAndColourMask) {
    // Depth: with the test on, a farther quad drawn later stays behind.
    GR_RenderStates().SetRenderState(eRS_ZEnable, 1);
    GR_RenderStates().SetRenderState(eRS_ZFunc, 4);  // less-equal
    SMatrix identity;
    Matrix_Identity(&identity);
    Quad(0, 0, 8, 8, 0xFFFF0000u, 10);
    Quad(4, 4, 12, 12, 0xFF00FF00u, 20);
    GR_RenderStates().SetRenderState(eRS_ZEnable, 0);

    // Stencil: mark a square, then draw only where it is marked.
    GR_RenderStates().SetRenderState(eRS_StencilEnable, 1);
    GR_RenderStates().SetRenderState(eRS_StencilFunc, 8);
    GR_RenderStates().SetRenderState(eRS_StencilPass, 3);  // replace
    GR_RenderStates().SetRenderState(eRS_StencilRef, 1);
    GR_RenderStates().SetRenderState(eRS_ColourWriteEnable, 0);
    Quad(20, 0, 24, 4, 0xFFFFFFFFu);
    GR_RenderStates().SetRenderState(eRS_ColourWriteEnable, 15);
    GR_RenderStates().SetRenderState(eRS_StencilFunc, 3);  // equal
    GR_RenderStates().SetRenderState(eRS_StencilPass, 1);
    Quad(16, 0, 32, 8, 0xFF0000FFu);
    GR_RenderStates().SetRenderState(eRS_StencilEnable, 0);

    // Colour mask: only red is written.
    GR_SetColourWriteEnable(true, false, false, false);
    Quad(40, 0, 44, 4, 0xFFFFFFFFu);
    GR_SetColourWriteEnable(true, true, true, true);

    const auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(p, 6, 6), 0xFFFF0000u);  // nearer red wins where both lie
    EXPECT_EQ(At(p, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 21, 1), 0xFF0000FFu);
    EXPECT_EQ(At(p, 17, 1), 0u);
    EXPECT_EQ(At(p, 21, 6), 0u);
    EXPECT_EQ(At(p, 41, 1), 0x00FF0000u);
}

TEST_F(PixelTest, TexelCentresPointAndLinearSampling) {
    // A 4 x 4 texture drawn 1:1 lands each texel on its own pixel.
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16);
    const int id = GR_Texture_CreateFromPixels(4, 4, texels.data(), 64);
    CDeviceTexture* t = GR_Texture_Get(id);
    GR_Texture_SetInterpolation(false);
    TexturedQuad(t, 10, 10, 14, 14);
    // A 2 x 1 texture, black then white, stretched over 8 pixels.
    const uint32_t two[2] = {0xFF000000u, 0xFFFFFFFFu};
    CDeviceTexture* t2 = GR_Texture_Get(GR_Texture_CreateFromPixels(2, 1, two, 8));
    TexturedQuad(t2, 20, 10, 28, 11, 1, 1);
    GraphicsFlush();
    GR_Texture_SetInterpolation(true);
    TexturedQuad(t2, 20, 12, 28, 13, 1, 1);
    GR_Texture_SetInterpolation(false);
    const auto p = ReadBackBuffer();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(p, 10 + x, 10 + y), texels[y * 4 + x]) << x << "," << y;
    EXPECT_EQ(At(p, 20, 10), 0xFF000000u);
    EXPECT_EQ(At(p, 23, 10), 0xFF000000u);
    EXPECT_EQ(At(p, 24, 10), 0xFFFFFFFFu);
    // Linear: the middle pixels fall between black and white; clamped ends stay pure.
    const int mid = int(At(p, 23, 12) & 0xFF);
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 255);
    EXPECT_LT(int(At(p, 22, 12) & 0xFF), mid);
    GR_Texture_Free(id);
}

// A texture made over pixels it is lent gets them with its storage; one of a
// size that is not a power of two gets a rounded copy with the image in the
// corner. Writes to the lent texture reach both the device and the pixels.
TEST_F(PixelTest, TexturesOverLentPixelsDrawThemAndTakeWrites) {
    auto* lent = static_cast<uint32_t*>(MEM_ALLOC(8 * 4 * 4));
    auto* odd = static_cast<uint32_t*>(MEM_ALLOC(3 * 5 * 4));
    for (int i = 0; i < 32; ++i) lent[i] = 0xFF000000u | uint32_t(i * 8) << 8 | uint32_t(255 - i * 8);
    for (int i = 0; i < 15; ++i) odd[i] = 0xFF000000u | uint32_t(i * 16) << 16;
    const int a = GR_Texture_CreateOverPixels(8, 4, lent), b = GR_Texture_CreateOverPixels(3, 5, odd);
    CDeviceTexture* ta = GR_Texture_Get(a);
    CDeviceTexture* tb = GR_Texture_Get(b);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(ta->cpu, reinterpret_cast<uint8_t*>(lent));
    EXPECT_EQ(tb->Width(), 4);
    EXPECT_EQ(tb->Height(), 8);
    GR_Texture_SetInterpolation(false);
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 0);  // texels as they are, alpha included
    TexturedQuad(ta, 10, 10, 18, 14);
    TexturedQuad(tb, 30, 10, 34, 18);  // the whole rounded texture, 1:1
    GraphicsFlush();
    const uint32_t red = 0xFFFF0000u;
    GR_D3D_WriteTexturePixels(&red, ta, 2, 1, 1, 1);
    EXPECT_EQ(lent[1 * 8 + 2], red);
    TexturedQuad(ta, 50, 10, 58, 14);
    const auto p = ReadBackBuffer();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t before = 0xFF000000u | uint32_t((y * 8 + x) * 8) << 8 | uint32_t(255 - (y * 8 + x) * 8);
            EXPECT_EQ(At(p, 10 + x, 10 + y), before) << x << "," << y;
            EXPECT_EQ(At(p, 50 + x, 10 + y), x == 2 && y == 1 ? red : before) << x << "," << y;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(p, 30 + x, 10 + y), x < 3 && y < 5 ? odd[y * 3 + x] : 0u) << x << "," << y;
    GR_Texture_SetInterpolation(true);
    GR_Texture_Free(a);
    GR_Texture_Free(b);
    MEM_FREE(lent);
    MEM_FREE(odd);
}

TEST_F(PixelTest, CullingFollowsTheDeviceWinding) {
    // Clockwise on screen (y down): (0,0) (10,0) (0,10).
    auto tri = [](float ox, uint32_t c, bool clockwise) {
        auto* v = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3));
        v[0] = SVertexPC{ox, 0, 0, c};
        v[1] = clockwise ? SVertexPC{ox + 10, 0, 0, c} : SVertexPC{ox, 10, 0, c};
        v[2] = clockwise ? SVertexPC{ox, 10, 0, c} : SVertexPC{ox + 10, 0, 0, c};
    };
    GR_3D_SetCulling(true);  // engine 2: the device culls counter-clockwise
    tri(0, 0xFFFF0000u, true);
    tri(20, 0xFFFF0000u, false);
    GR_3D_SetCulling(false);
    const auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(p, 22, 2), 0u);
}

TEST_F(PixelTest, RenderTargetsAreDrawnResolvedOnceAndSampled) {
    const int id = GR_Texture_Create(16, 16, true);
    CDeviceTexture* rt = GR_Texture_Get(id);
    ASSERT_NE(rt, nullptr);
    GR_D3D_PushRenderTargets();
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, rt));
    GR_D3D_SetViewport(0, 0, 16, 16);
    GR_SetViewProjection(0, 0, 16, 16, 0);
    GR_D3D_Clear(0x00FF00, 1, 0, 7);
    Quad(0, 0, 8, 16, 0xFFFF0000u);
    GR_D3D_PopRenderTargets();
    GR_D3D_SetViewport(0, 0, kW, kH);
    GR_SetViewProjection(0, 0, kW, kH, 0);
    GR_TextureStats().resolves = 0;
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 0);  // texels as they are, alpha included
    TexturedQuad(rt, 100, 100, 116, 116);
    GraphicsFlush();
    TexturedQuad(rt, 200, 100, 216, 116);
    const auto p = ReadBackBuffer();
    EXPECT_EQ(GR_TextureStats().resolves, 1);
    EXPECT_EQ(At(p, 101, 101), 0xFFFF0000u);
    EXPECT_EQ(At(p, 110, 110), 0x0000FF00u);  // the clear's alpha is 0
    EXPECT_EQ(At(p, 201, 115), 0xFFFF0000u);
    GR_Texture_Free(id);
}

TEST_F(PixelTest, TwoTriangleListsInARowCostOneDrawCall) {
    GR_BatchStats().drawCalls = 0;
    Quad(0, 0, 2, 2, 0xFFFFFFFFu);
    Quad(4, 0, 6, 2, 0xFFFFFFFFu);
    GraphicsFlush();
    EXPECT_EQ(GR_BatchStats().drawCalls, 1);
    for (int i = 0; i < 2; ++i) {
        auto* v = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleStrip, nullptr, 16, 4));
        v[0] = SVertexPC{10.0f + i * 4, 0, 0, 0xFFFFFFFFu};
        v[1] = SVertexPC{12.0f + i * 4, 0, 0, 0xFFFFFFFFu};
        v[2] = SVertexPC{10.0f + i * 4, 2, 0, 0xFFFFFFFFu};
        v[3] = SVertexPC{12.0f + i * 4, 2, 0, 0xFFFFFFFFu};
    }
    GraphicsFlush();
    EXPECT_EQ(GR_BatchStats().drawCalls, 3);
    const auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 5, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 15, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 13, 1), 0u);
}

// Draws a quad into a surface (its own viewport and projection), then back to the back buffer.
void QuadOnSurface(int surface, float x0, float y0, float x1, float y1, uint32_t colour) {
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    Quad(x0, y0, x1, y1, colour);
    GraphicsFlush();
    GR_Surface_ResetTarget();
}

TEST_F(PixelTest, ASurfaceShownAsTheBackBufferIsCopiedBeforeEitherChanges) {
    const int surface = GR_Surface_Create(kW, kH, -1);
    ASSERT_GE(surface, 0);
    QuadOnSurface(surface, 0, 0, kW, kH, 0xFF00FF00u);  // green all over
    Quad(0, 0, 8, 8, 0xFFFF0000u);                      // red on the back buffer, to be covered

    // Read as shown: the surface's pixels.
    ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
    auto p = ReadBackBuffer();
    EXPECT_EQ(At(p, 1, 1), 0xFF00FF00u);

    // Drawn to afterwards: the copy comes first, the drawing over it.
    ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
    Quad(10, 10, 20, 20, 0xFF0000FFu);
    p = ReadBackBuffer();
    EXPECT_EQ(At(p, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(At(p, 15, 15), 0xFF0000FFu);

    // The surface drawn to afterwards: the back buffer keeps it as it was when shown.
    Quad(0, 0, 8, 8, 0xFFFF0000u);
    GraphicsFlush();
    ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
    QuadOnSurface(surface, 30, 30, 40, 40, 0xFFFFFFFFu);
    p = ReadBackBuffer();
    EXPECT_EQ(At(p, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(At(p, 35, 35), 0xFF00FF00u);

    // Forgotten: no copy is made.
    Quad(0, 0, 8, 8, 0xFFFF0000u);
    GraphicsFlush();
    ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
    GR_D3D_ForgetBackBufferSource();
    p = ReadBackBuffer();
    EXPECT_EQ(At(p, 1, 1), 0xFFFF0000u);

    // Only a surface of the back buffer's size can stand in for it.
    const int small = GR_Surface_Create(16, 16, -1);
    EXPECT_FALSE(GR_D3D_ShowSurfaceAsBackBuffer(small));
    EXPECT_FALSE(GR_D3D_ShowSurfaceAsBackBuffer(12345));
    GR_Surface_Free(small, false);
    GR_Surface_Free(surface, false);
}

TEST_F(PixelTest, DepthAndStencilClearsFollowTheDrawsBetweenThem) {
    GR_RenderStates().SetRenderState(eRS_ZEnable, 1);
    GR_RenderStates().SetRenderState(eRS_ZFunc, 4);  // less-equal
    // Each round: a nearer quad, a clear of the depth buffer, then a farther
    // quad that shows only when the clear really happened.
    for (int round = 0; round < 3; ++round) {
        const float x = float(round * 10);
        Quad(x, 0, x + 8, 8, 0xFFFF0000u, 10);
        GR_D3D_Clear(0, 1, 0, 2);
        if (round == 2) GR_D3D_Clear(0, 1, 0, 2);  // twice in a row
        Quad(x, 0, x + 8, 8, 0xFF00FF00u, 20);
    }
    GR_RenderStates().SetRenderState(eRS_ZEnable, 0);

    // Stencil: marked, cleared, then drawing only where marked draws nothing.
    GR_RenderStates().SetRenderState(eRS_StencilEnable, 1);
    GR_RenderStates().SetRenderState(eRS_StencilFunc, 8);
    GR_RenderStates().SetRenderState(eRS_StencilPass, 3);  // replace
    GR_RenderStates().SetRenderState(eRS_StencilRef, 1);
    Quad(40, 0, 48, 8, 0xFFFF0000u);
    GR_D3D_Clear(0, 1, 0, 4);
    GR_RenderStates().SetRenderState(eRS_StencilFunc, 3);  // equal
    GR_RenderStates().SetRenderState(eRS_StencilPass, 1);
    Quad(40, 0, 48, 8, 0xFF0000FFu);
    GR_RenderStates().SetRenderState(eRS_StencilEnable, 0);

    const auto p = ReadBackBuffer();
    for (int round = 0; round < 3; ++round) EXPECT_EQ(At(p, round * 10 + 4, 4), 0xFF00FF00u) << round;
    EXPECT_EQ(At(p, 44, 4), 0xFFFF0000u);
}

}  // namespace
