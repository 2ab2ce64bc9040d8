// Colours, 2D shapes, the primitive list, textured quads and surfaces: vertex
// counts on the null device, pixels on OpenGL (Mesa under SDL's offscreen
// driver), and the surface table with its target stack.
#include <cstring>
#include <string>

#include "Graphics_TestSupport.h"
#include "foundation/Bitmap.h"
#include "foundation/MemoryManager.h"
#include "foundation/Surface_Services.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Primitive.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_PageEntry.h"
#include "script/Code_Error.h"
#include "support/Restore.h"

namespace {

using wftest::GraphicsDevice;
using wftest::VerticesUsed;

// Restores the draw colour and circle precision a test changes.
struct DrawStateGuard {
    Restore<SDrawColourState> colour{GR_DrawColour()};
    Restore<SCircleTables> circle{GR_Circle()};
    Restore<bool> cornerIds{GR_CornerIdEnabled()};
};

TEST(DrawColour, ConversionsAndState) {
    DrawStateGuard guard;
    EXPECT_EQ(Colour_MakeARGB(0x0000FF, 0.5f), 0x7FFF0000u);
    EXPECT_EQ(Colour_MakeARGB(0xAB0000FF, 1.5f), 0xFFFF0000u);  // the colour's top byte is ignored
    EXPECT_EQ(Colour_MakeARGB(0x0000FF, -1.0f), 0x00FF0000u);
    EXPECT_EQ(GR_MakeColourRGB(256 + 1, 2, 3), 0x030201u);
    EXPECT_EQ(GR_MergeColour(0x000000, 0x0000FF, 0.5f), 0x000080u);  // 127.5 to the even neighbour
    GR_SetColour(0x112233);
    GR_SetAlpha(0.5f);
    EXPECT_EQ(GR_GetColour(), 0x7F112233u);
    EXPECT_EQ(GR_DrawColour().colour, 0x7F332211u);
    EXPECT_NEAR(GR_GetAlpha(), 127.0f / 255.0f, 1e-6f);
    const struct { int asked, got; } precisions[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}};
    for (const auto& p : precisions) {
        GR_SetCirclePrecision(p.asked);
        EXPECT_EQ(GR_Circle().precision, p.got);
    }
}

class DrawNull : public ::testing::Test {
protected:
    GraphicsDevice dev_{ED3DBackend::Null, 64, 64};
    DrawStateGuard guard_;
    void SetUp() override {
        ASSERT_TRUE(dev_.ok());
        GR_Start_Frame();
        GR_ResetCirclePrecision();
    }
    void TearDown() override { GR_End_Frame(false); }
    template <typename F>
    static int Count(F draw) {
        const int before = VerticesUsed();
        draw();
        return VerticesUsed() - before;
    }
};

TEST_F(DrawNull, ShapeVertexCounts) {
    const struct {
        const char* what;
        int vertices;
        void (*draw)();
    } cases[] = {
        {"filled circle", 72, [] { GR_Draw_Circle(10, 10, 5, false); }},
        {"circle outline", 25, [] { GR_Draw_Circle(10, 10, 5, true); }},
        {"rectangle", 6, [] { GR_Draw_Rectangle(1, 1, 5, 5, false); }},
        {"rectangle outline", 9, [] { GR_Draw_Rectangle(1, 1, 5, 5, true); }},
        {"round rectangle", 30, [] { GR_Draw_RoundRect(0, 0, 20, 10, 4, 4, false); }},
        {"wide line", 4, [] { GR_Draw_LineWidth(0, 0, 10, 0, 3); }},
        {"wide line of length 0", 0, [] { GR_Draw_LineWidth(5, 5, 5, 5, 3); }},
        {"coloured wide line of length 0", 0, [] { GR_Draw_LineWidthColour(5, 5, 5, 5, 3, 1, 2); }},
        {"arrow", 5, [] { GR_Draw_Arrow(0, 0, 10, 10, 4); }},
        {"arrow of length 0", 0, [] { GR_Draw_Arrow(3, 3, 3, 3, 4); }},
        {"button", 12, [] { GR_Draw_Button(0, 0, 20, 20, true); }},
        {"health bar at 0", 10, [] { GR_Draw_HealthBar(0, 0, 10, 4, 0, 1, 2, 3, 4, 0, true, true); }},
        {"health bar at 150", 20, [] { GR_Draw_HealthBar(0, 0, 10, 4, 150, 1, 2, 3, 4, 0, true, true); }},
    };
    for (const auto& c : cases) EXPECT_EQ(Count(c.draw), c.vertices) << c.what;
}

TEST_F(DrawNull, PrimitiveListLimitsAndKinds) {
    GR_Prim_Begin(ePrim_PointList, -1);
    for (int i = 0; i < 1002; ++i) GR_Prim_Vertex(float(i), 0);
    EXPECT_EQ(GR_Prim_Count(), kPrimitiveListMax);
    EXPECT_EQ(Count(GR_Prim_End), 1001);
    GR_Prim_Begin(ePrim_TriangleList, -1);
    GR_Prim_Vertex(0, 0);
    GR_Prim_Vertex(1, 0);
    EXPECT_EQ(Count(GR_Prim_End), 0);
    GR_Prim_Vertex(1, 1);
    GR_Prim_Vertex(0, 1);
    EXPECT_EQ(Count(GR_Prim_End), 4);  // all four are sent

    // A texture that is neither an id, -1 nor an entry stops the game.
    Restore<SCodeErrorSettings> settings{Code_ErrorSettings()};
    Code_ErrorSettings().headless = true;
    GR_Prim_Begin(ePrim_TriangleList, 5000);
    ASSERT_NE(Code_ErrorState().lastMessage, nullptr);
    EXPECT_NE(std::string(Code_ErrorState().lastMessage).find("Illegal texture supplied."), std::string::npos);
    EXPECT_TRUE(Code_ErrorState().quitting);
    Code_Error_Reset();
}

TEST_F(DrawNull, TexturedQuadsRefuseBadIdsAndTileByTheRules) {
    EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(GR_Texture_DrawExt(99999, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    const int id = GR_Texture_Create(8, 8, false);
    GR_Texture_Free(id);
    EXPECT_FALSE(GR_Texture_Draw(id, 0, 0));
    EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0));

    const int t = GR_Texture_Create(16, 16, false);
    EXPECT_FALSE(GR_Texture_DrawTiled(t, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    // 16-pixel tiles over a 64 x 64 view starting at 0: 4 x 4 fans of 4.
    EXPECT_EQ(Count([t] { GR_Texture_DrawTiled(t, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); }), 64);
    STexturePageEntry e;
    e.width = e.cropWidth = e.originalWidth = 16;
    e.height = e.cropHeight = e.originalHeight = 16;
    e.texture = t;
    EXPECT_EQ(Count([&] { GR_TPE_DrawTiled(&e, 0, 0, 5, 5, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1); }), 6);
    GR_Texture_Free(t);
}

// The six vertices of the last quad the batch handed out.
const SVertexPCT* LastQuad() {
    for (CDeviceVertexBuffer* b = GR_BatchPool().head; b != nullptr; b = b->next)
        if (b->stride == 24 && b->used >= 6) return reinterpret_cast<const SVertexPCT*>(b->buffer->cpu) + b->used - 6;
    return nullptr;
}

TEST_F(DrawNull, CornerIdsInTheVertexColours) {
    std::vector<uint32_t> whites(4, 0xFFFFFFFFu);
    STexturePageEntry e;
    e.texture = GR_Texture_CreateFromPixels(2, 2, whites.data(), 16);
    e.width = e.height = e.cropWidth = e.cropHeight = e.originalWidth = e.originalHeight = 2;
    GR_CornerIdEnabled() = true;
    ASSERT_TRUE(GR_TPE_Draw(&e, 10, 20));
    const SVertexPCT* v = LastQuad();
    ASSERT_NE(v, nullptr);
    // Written top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    EXPECT_EQ(v[0].colour, 0xFFFEFFFEu);
    EXPECT_EQ(v[1].colour, 0xFFFEFFFFu);
    EXPECT_EQ(v[2].colour, 0xFFFFFFFEu);
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[2].y, 22.0f);
    // Drawers by texture id other than the plain draw write no ids.
    ASSERT_TRUE(GR_Texture_DrawExt(e.texture, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(LastQuad()[0].colour, 0xFFFFFFFFu);
    // 0.005 radians turns an extended quad but not a general one.
    ASSERT_TRUE(GR_Texture_DrawExt(e.texture, 0, 0, 0, 0, 1, 1, 0.005f, 0xFFFFFF, 1));
    EXPECT_NE(LastQuad()[1].y, 0.0f);
    ASSERT_TRUE(GR_Texture_DrawGeneral(e.texture, 0, 0, 2, 2, 0, 0, 1, 1, 0.005f, 0, 0, 0, 0, 1));
    EXPECT_EQ(LastQuad()[1].y, 0.0f);
    GR_Texture_Free(e.texture);
}

TEST_F(DrawNull, SurfaceIdsTargetStackAndReset) {
    const int a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(GR_Surface_Free(a, false));
    const int c = GR_Surface_Create(4, 2, -1);
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(GR_Surface_Create(4, 4, 12345), -1);  // not an existing id
    EXPECT_EQ(GR_Surface_Create(0, 4, -1), -1);     // no texture: no record either
    EXPECT_EQ(GR_Surface_GetWidth(c), 4);
    EXPECT_EQ(GR_Surface_GetHeight(a), -1);
    EXPECT_TRUE(GR_Surface_Resize(c, 6, 3));
    EXPECT_EQ(GR_Surface_GetWidth(c), 6);

    // The view survives a binding, truncated to whole pixels.
    GR_SetViewProjection(10.7f, 3.2f, 64, 64, 0);
    EXPECT_TRUE(GR_Surface_SetTarget(0, b));
    EXPECT_EQ(GR_View().viewWidth, 8.0f);
    EXPECT_TRUE(GR_Surface_SetTarget(0, b));  // already bound: nothing pushed
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_View().viewX, 10.0f);
    EXPECT_EQ(GR_View().viewY, 3.0f);
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(0), -1);

    // The device keeps 8 saved target sets: the 9th binding is refused and
    // leaves no entry behind, so the resets pair up with the bindings.
    Restore<SCodeErrorSettings> settings{Code_ErrorSettings()};
    Code_ErrorSettings().headless = true;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, i % 2 == 0 ? b : c)) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, b));
    EXPECT_NE(std::string(Code_ErrorState().lastMessage).find("surface stack is full"), std::string::npos);
    EXPECT_EQ(GR_Surface_StackDepth(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_EQ(GR_View().viewX, 10.0f);
    Code_Error_Reset();

    // The application surface reports its cached size without a texture; a
    // device reset frees every surface and the id counter goes on.
    GR_Surface_SetApplicationSurface(c);
    GR_Surface_ReleaseTexture(c);
    EXPECT_EQ(GR_Surface_GetWidth(c), 6);
    EXPECT_FALSE(GR_Surface_Free(c, false));
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_FALSE(GR_Surface_Exists(c));
    EXPECT_EQ(GR_Surface_GetApplicationSurface(), kNoApplicationSurface);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), c + 2);  // the failed creation above took c + 1
    EXPECT_FALSE(GR_Surface_Draw(b, 0, 0));
    GR_Surface_FreeAll();
}

// ---------------------------------------------------------------- pixels

class DrawGL : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 240;
    wftest::LeakCheckPause pause_;
    GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    DrawStateGuard guard_;
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_ResetCirclePrecision();
    }
    void TearDown() override {
        GR_Surface_FreeAll();
        GR_End_Frame(true);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y, int width = kW) {
        return p[size_t(y) * width + x];
    }
};

TEST_F(DrawGL, ShapesLandOnTheirPixels) {
    GR_SetColour(0x0000FF);  // red
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    GR_SetColour(0x00FF00);
    GR_Draw_Circle(60, 60, 10, false);
    GR_Draw_TriangleColour(100, 10, 140, 10, 100, 50, 0xFF0000, 0xFF0000, 0xFF0000, false);
    GR_SetColour(0xFFFFFF);
    GR_Draw_LineWidth(150, 100, 190, 100, 4);
    GR_Prim_Begin(ePrim_TriangleStrip, -1);
    GR_Prim_VertexColour(200, 10, 0x00FFFF, 1);
    GR_Prim_VertexColour(220, 10, 0x00FFFF, 1);
    GR_Prim_VertexColour(200, 30, 0x00FFFF, 1);
    GR_Prim_VertexColour(220, 30, 0x00FFFF, 1);
    GR_Prim_End();
    const auto p = wftest::ReadBackBuffer();
    // The filled rectangle (10, 10)-(20, 20) covers pixels 10..20 on both axes.
    const struct {
        int x, y;
        uint32_t colour;
    } table[] = {
        {10, 10, 0xFFFF0000u},
        {20, 20, 0xFFFF0000u},
        {21, 15, 0u},
        {15, 21, 0u},
        {9, 15, 0u},
        {60, 60, 0xFF00FF00u},
        {69, 60, 0xFF00FF00u},
        {72, 60, 0u},
        {60, 48, 0u},
        {101, 11, 0xFF0000FFu},
        {130, 11, 0xFF0000FFu},
        {138, 48, 0u},
        {170, 99, 0xFFFFFFFFu},
        {170, 102, 0xFFFFFFFFu},
        {170, 103, 0u},
        {170, 98, 0u},
        {210, 20, 0xFFFFFF00u},
        {221, 20, 0u},
    };
    for (const auto& c : table) EXPECT_EQ(At(p, c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(DrawGL, TexturePageEntriesCornersAndCornerIds) {
    // A 16 x 16 page: the image is the 4 x 4 block at (4, 4), cropped from an
    // 8 x 8 frame where it sits at (2, 3).
    std::vector<uint32_t> page(256, 0xFF0000FFu);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) page[y * 16 + x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8;
    const int texture = GR_Texture_CreateFromPixels(16, 16, page.data(), 1024);
    STexturePageEntry e;
    e.x = e.y = 4;
    e.width = e.height = e.cropWidth = e.cropHeight = 4;
    e.xOffset = 2;
    e.yOffset = 3;
    e.originalWidth = e.originalHeight = 8;
    e.texture = texture;
    GR_Texture_SetInterpolation(false);
    ASSERT_TRUE(GR_TPE_Draw(&e, 10, 10));                                        // at (12, 13)
    ASSERT_TRUE(GR_TPE_DrawExt(&e, 0, 0, 40, 10, 2, 2, 0, 0xFFFFFF, 1));         // at (44, 16), doubled
    ASSERT_TRUE(GR_TPE_DrawPart(&e, 3, 4, 2, 2, 70, 10, 1, 1, 0, 0xFFFFFF, 1));  // texels (5, 5)..(6, 6)
    ASSERT_TRUE(GR_TPE_DrawPart(&e, 0, 0, 4, 5, 90, 10, 1, 1, 0, 0xFFFFFF, 1));  // cut at the crop's edges
    ASSERT_TRUE(GR_TPE_DrawGeneral(&e, 2, 3, 4, 4, 110, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, 1));
    // Turned by 90 degrees: the quad's top-left corner stays at the anchor and
    // the image lies above it.
    ASSERT_TRUE(GR_TPE_DrawExt(&e, 2, 3, 150, 30, 1, 1, 3.14159265f / 2, 0xFFFFFF, 1));
    const auto p = wftest::ReadBackBuffer();
    auto texel = [&](int x, int y) { return page[y * 16 + x]; };
    EXPECT_EQ(At(p, 12, 13), texel(4, 4));
    EXPECT_EQ(At(p, 15, 16), texel(7, 7));
    EXPECT_EQ(At(p, 11, 13), 0u);
    EXPECT_EQ(At(p, 16, 13), 0u);
    EXPECT_EQ(At(p, 44, 16), texel(4, 4));
    EXPECT_EQ(At(p, 51, 23), texel(7, 7));
    EXPECT_EQ(At(p, 70, 10), texel(5, 5));
    EXPECT_EQ(At(p, 71, 11), texel(6, 6));
    EXPECT_EQ(At(p, 72, 10), 0u);
    // Part (0, 0, 4, 5): the 2 x 3 transparent margin is cut off and the anchor moves with it.
    EXPECT_EQ(At(p, 92, 13), texel(4, 4));
    EXPECT_EQ(At(p, 93, 14), texel(5, 5));
    EXPECT_EQ(At(p, 94, 13), 0u);
    EXPECT_EQ(At(p, 92, 15), 0u);
    // General: white at the top-left corner, black at the bottom-right.
    EXPECT_GT(At(p, 110, 10) >> 8 & 0xFF, 3 * (At(p, 113, 13) >> 8 & 0xFF));
    // Rotated: texel (4, 4) is now at the bottom-left, just above the anchor.
    EXPECT_EQ(At(p, 150, 29), texel(4, 4));
    EXPECT_EQ(At(p, 153, 26), texel(7, 7));
    EXPECT_EQ(At(p, 150, 30), 0u);
    GR_Texture_SetInterpolation(true);
}

TEST_F(DrawGL, SurfacesDrawnIntoAndOntoTheBackBuffer) {
    const int s = GR_Surface_Create(32, 32, -1);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    GR_Clear(0xFF000000u | 0xFF0000);  // opaque blue
    GR_SetColour(0x0000FF);
    GR_Draw_Rectangle(4, 4, 7, 7, false);
    GR_SetBlendMode(1);  // additive
    GR_SetColour(0x00FF00);
    GR_Draw_Rectangle(6, 6, 9, 9, false);
    GR_SetBlendMode(0);
    ASSERT_TRUE(GR_Surface_ResetTarget());

    // The surface's own pixels, through the buffers' exchange.
    ASSERT_TRUE(g_SurfacePixels.Installed());
    auto* read = static_cast<uint32_t*>(g_SurfacePixels->ReadPixels(s));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[0], 0xFF0000FFu);
    EXPECT_EQ(read[5 * 32 + 5], 0xFFFF0000u);
    EXPECT_EQ(read[7 * 32 + 7], 0xFFFFFF00u);  // red plus green
    read[0] = 0xFF123456u;
    ASSERT_TRUE(g_SurfacePixels->WritePixels(s, read));
    MEM_FREE(read);

    ASSERT_TRUE(GR_Surface_Draw(s, 100, 100));
    ASSERT_TRUE(GR_Surface_DrawExt(s, 200, 100, 1, 1, 0, 0xFFFFFF, 0.5f));  // half over black
    ASSERT_TRUE(GR_Surface_DrawStretched(s, 0, 150, 64, 16, 0xFFFFFF, 1));
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 100, 100), 0xFF123456u);
    EXPECT_EQ(At(p, 105, 105), 0xFFFF0000u);
    EXPECT_EQ(At(p, 131, 131), 0xFF0000FFu);
    EXPECT_EQ(At(p, 132, 132), 0u);
    EXPECT_NEAR(int(At(p, 220, 120) & 0xFF), 127, 1);  // blue at half alpha over black
    EXPECT_EQ(At(p, 63, 165) & 0xFF, 0xFFu);
    EXPECT_EQ(At(p, 64, 150), 0u);

    TBitmap* bitmap = GR_Surface_GetBitmap(s, 4, 4, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    uint8_t* row;
    int stride;
    bitmap->Lock(0, &row, &stride);
    uint32_t first;
    std::memcpy(&first, row, 4);
    EXPECT_EQ(first, 0xFFFF0000u);
    delete bitmap;
}

}  // namespace
