// Pixel reads, paths and the virtual-button overlay drawn under SDL's
// offscreen driver, read back from the device.
#include <algorithm>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Math_TestSupport.h"
#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/Graphics_TestSupport.h"
#include "world/input/Virtual_Buttons.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_State.h"

namespace {

class DrawPixels : public MathBuiltins {
protected:
    static constexpr int kW = 64, kH = 48;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        InitGraphicFunctions();
        Path_Init();
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        GR_End_Frame(true);
        Path_Init();
        IO_FreeVirtualButtons();
    }
    static bool Lit(const std::vector<uint32_t>& p, int x, int y) { return (p[size_t(y) * kW + x] & 0xFFFFFF) != 0; }
};

TEST_F(DrawPixels, GetPixelAnswersScriptOrderWithAlpha) {
    GR_SetColour(0x0000FF);  // red
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    Game().run.viewCurrent = 0;
    EXPECT_EQ(Real("draw_getpixel", {15, 15}), 255);
    EXPECT_EQ(Real("draw_getpixel_ext", {15, 15}), 4278190335.0);
    EXPECT_EQ(Real("draw_getpixel", {40, 30}), 0);
    EXPECT_EQ(Real("draw_getpixel_ext", {-5, 500}), 0);  // outside: nothing read
}

TEST_F(DrawPixels, PathsAtTheirPlaceOrMovedToAStart) {
    CPath* path = Path_Get(Path_Add());
    path->SetClosed(false);
    path->AddPoint(4, 4, 100);
    path->AddPoint(44, 4, 100);
    GR_SetColour(0xFFFFFF);
    Call("draw_path", {0, 0, 30, 0.5});    // absolute: where it lies
    Call("draw_path", {0, 10, 20, 0.49});  // moved: starting at (10, 20)
    EXPECT_EQ(NewErrors(), "");
    const auto p = wftest::ReadBackBuffer();
    // A line along whole y lands on the row above it (pixel centres).
    auto near = [&](int x, int y) { return Lit(p, x, y) || Lit(p, x, y - 1); };
    EXPECT_TRUE(near(24, 4));
    EXPECT_FALSE(near(50, 4));
    EXPECT_TRUE(near(30, 20));
    EXPECT_FALSE(near(5, 20));
    EXPECT_FALSE(near(52, 20));
    Call("draw_path", {7, 0, 0, 1});
    EXPECT_NE(NewErrors().find("Trying to drawn non-existing path."), std::string::npos);
}

TEST_F(DrawPixels, VisibleVirtualButtonsAreWhiteRectangles) {
    IO_InitVirtualButtons();
    for (int i = 0; i < 2; ++i) {
        SVirtualButton* b = IO_GetVirtualButton(i);
        b->x = 8 + 30 * i, b->y = 8, b->w = 10, b->h = 12, b->right = b->x + 10, b->bottom = 20;
        b->flags = VB_IN_USE | (i == 0 ? VB_VISIBLE : 0);
    }
    IO_DrawVirtualButtons();
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(p[size_t(14) * kW + 12], 0xFFFFFFFFu);
    EXPECT_TRUE(Lit(p, 8, 8));
    EXPECT_FALSE(Lit(p, 18, 14));
    EXPECT_FALSE(Lit(p, 12, 21));
    EXPECT_FALSE(Lit(p, 42, 14));  // in use but not shown
}

// The GUI transform keeps its inverse for the virtual buttons: window pixels
// to GUI units, here a GUI half the back buffer's size.
TEST_F(DrawPixels, WindowPositionsMapToGuiUnits) {
    const SRoomDrawState saved = Game().roomDraw;
    Game().roomDraw.guiWidth = kW / 2;
    Game().roomDraw.guiHeight = kH / 2;
    Draw_SetGUITransform();
    const float* m = Game().roomDraw.windowToGui;
    const struct { float x, y, gx, gy; } cases[] = {{0, 0, 0, 0}, {20, 10, 10, 5}, {kW, kH, kW / 2, kH / 2}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(m[0] * c.x + m[2] * c.y + m[4], c.gx) << c.x;
        EXPECT_FLOAT_EQ(m[1] * c.x + m[3] * c.y + m[5], c.gy) << c.y;
    }
    Game().roomDraw = saved;
    Draw_SetGUITransform();
}

}  // namespace
