// The drawing actions under SDL's offscreen driver: shapes offset by the
// calling instance under the relative flag, gradients and the health bar's
// colour menus, read back from the device.
#include <vector>

#include "builtins/Math_TestSupport.h"
#include "builtins/actions/Function_ActionRoutines.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"
#include "support/Restore.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instance.h"
#include "world/run/Game.h"
#include "world/run/Run_State.h"

namespace {

// Calls the drawing action routines directly, without a script, and checks the pixels they leave
// on an OpenGL device. SetUp opens a frame and TearDown ends it, so drawing and reading back both
// happen inside that frame. The routines take the relative flag and the health from the running
// game's state, which tests set just before a call.
class ActionDraw : public MathBuiltins {
protected:
    static constexpr int kW = 64, kH = 48;
    // Declared before the device, so it is constructed first and destroyed last.
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    Restore<bool> relative_{Game().actionRelative, false};
    Restore<double> health_{Game().run.health, 100};
    CGameInstance self;

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        // White on a black clear, so any pixel a plain shape covers reads as nonzero.
        GR_SetColour(0xFFFFFF);
        self.i_x = 20, self.i_y = 10;
    }
    void TearDown() override {
        GR_End_Frame(true);
        GR_ResetDrawColour();
    }
    // The fixture's instance serves as both self and other. Only the result is freed, so arguments
    // should be plain reals that own nothing.
    void Act(BuiltinFn f, std::vector<SValue> args) {
        SValue result = SValue_Real(0);
        f(&result, &self, &self, int(args.size()), args.data());
        SValue_Free(&result);
    }
    // Drops the alpha byte so that comparisons concern colour alone.
    static uint32_t Rgb(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFF; }
    static int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int Blue(uint32_t c) { return int(c & 0xFF); }
};

TEST_F(ActionDraw, RelativeShapesAreOffsetByTheInstance) {
    Game().actionRelative = true;
    // With the instance at (20, 10), corners 0 to 9 land on x 20 to 29 and y 10 to 19. (25, 15) is
    // therefore lit, while (5, 5), the place without the offset, stays black.
    Act(F_ActionDrawRectangle, {SValue_Real(0), SValue_Real(0), SValue_Real(9), SValue_Real(9), SValue_Real(0)});
    Game().actionRelative = false;
    Act(F_ActionDrawRectangle, {SValue_Real(2), SValue_Real(30), SValue_Real(7), SValue_Real(35), SValue_Real(0)});
    const auto p = wftest::ReadBackBuffer();
    EXPECT_NE(Rgb(p, 25, 15), 0u);
    EXPECT_EQ(Rgb(p, 5, 5), 0u);
    EXPECT_EQ(Rgb(p, 35, 15), 0u);
    EXPECT_NE(Rgb(p, 4, 32), 0u);
}

TEST_F(ActionDraw, GradientsRunLeftToRightAndTopToBottom) {
    // Script colours are blue-green-red: 255 is red, 16711680 blue.
    Act(F_ActionDrawGradientHor,
        {SValue_Real(0), SValue_Real(0), SValue_Real(31), SValue_Real(9), SValue_Real(255), SValue_Real(16711680)});
    // Starts at y = 16, below the first gradient's last row, so the two do not overlap.
    Act(F_ActionDrawGradientVert,
        {SValue_Real(0), SValue_Real(16), SValue_Real(9), SValue_Real(47), SValue_Real(255), SValue_Real(16711680)});
    const auto p = wftest::ReadBackBuffer();
    // Sampled one pixel in from each end, where some blending has already begun; hence a bound of
    // 200 rather than a full 255.
    EXPECT_GT(Red(Rgb(p, 1, 5)), 200);
    EXPECT_GT(Blue(Rgb(p, 30, 5)), 200);
    EXPECT_GT(Red(Rgb(p, 5, 17)), 200);
    EXPECT_GT(Blue(Rgb(p, 5, 46)), 200);
}

TEST_F(ActionDraw, HealthBarColourMenus) {
    // Back code 0: no background; bar code 0 at 25: halfway between red and yellow.
    Game().run.health = 25;
    // At 25 of 100 the bar fills x 0 to 10 of the 40, so (4, 5) is in it and (30, 5) is not.
    // Halfway from red to yellow puts green at about 128.
    Act(F_ActionDrawHealth,
        {SValue_Real(0), SValue_Real(0), SValue_Real(40), SValue_Real(10), SValue_Real(0), SValue_Real(0)});
    // Back code 4 (white) behind a bar of code 12 (red) at 50.
    Game().run.health = 50;
    // Half health ends the bar near x = 20: (8, 25) shows the bar and (30, 25) the background.
    Act(F_ActionDrawHealth,
        {SValue_Real(0), SValue_Real(20), SValue_Real(40), SValue_Real(30), SValue_Real(4), SValue_Real(12)});
    const auto p = wftest::ReadBackBuffer();
    const uint32_t bar = Rgb(p, 4, 5);
    EXPECT_GT(Red(bar), 240);
    EXPECT_NEAR(Green(bar), 128, 8);
    EXPECT_LT(Blue(bar), 16);
    EXPECT_EQ(Rgb(p, 30, 5), 0u) << "no background";
    EXPECT_EQ(Rgb(p, 8, 25), 0xFF0000u) << "the red bar";
    EXPECT_EQ(Rgb(p, 30, 25), 0xFFFFFFu) << "the white background";
}

}  // namespace
