// The window builtins on a hidden window under SDL's offscreen driver: size
// and full-screen requests reach the frame's display-change countdown, the
// cursor code is kept, and the settings this platform fixes answer as fixed.
#include "builtins/Builtin_Registrars.h"
#include "builtins/Math_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Service.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Image_Decode.h"
#include "graphics/Window_Calls.h"
#include "graphics/Window_Mapping.h"
#include "platform/window/Window_Cursor.h"
#include "value/SValueArray.h"

namespace {

// The countdown as the frame loop keeps it.
class CountdownServices : public IWindowMapServices {
public:
    // Public, so a test can set the wait before a call and read it afterwards.
    int countdown = 0;
    int DisplayChangeCountdown() override { return countdown; }
    void SetDisplayChangeCountdown(int frames) override { countdown = frames; }
};

// Member order matters here, as members are built from top to bottom and destroyed in reverse.
class WindowBuiltins : public MathBuiltins {
protected:
    static constexpr int kW = 80, kH = 60;
    // Declared before the device, so the pause spans both its creation and its destruction.
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    CountdownServices services_;
    // Holds the address of services_, so it must come after it and go before it.
    TServiceGuard<IWindowMapServices> guard_{g_WindowMapServices, &services_};
    // A copy of the window call state, which TearDown writes back so that one test's settings
    // don't reach the next.
    SWindowCallState saved_ = GR_WindowCalls();
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs without a device.
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        InitGraphicFunctions();
    }
    void TearDown() override { GR_WindowCalls() = saved_; }
};

// Each row gives the requested size, the countdown before and after, and whether the size is
// stored as pending. A wait of 1 stays, other waits are raised to at least 10: 7 becomes 10, 12
// stays 12.
TEST_F(WindowBuiltins, SizeRequests) {
    const struct {
        int width, height, before, after;
        bool pending;
    } cases[] = {
        {kW, kH, 0, 0, true},     // the client size already: nothing to do
        {0, 100, 0, 0, false},    // ignored
        {120, 90, 0, 10, true},   // applied over the next frames
        {120, 90, 1, 1, true},    // a reset already due stays due
        {120, 90, 7, 10, true},   // counting again
        {120, 90, 12, 12, true},  // a longer wait stays
    };
    for (const auto& c : cases) {
        services_.countdown = c.before;
        // -1 stands for no pending size, so a request that is ignored, such as width 0, can be
        // told from one that was stored.
        GR_GraphicsDevice().pendingResetWidth = GR_GraphicsDevice().pendingResetHeight = -1;
        Call("window_set_size", {c.width, c.height});
        EXPECT_EQ(services_.countdown, c.after) << c.width << " from " << c.before;
        EXPECT_EQ(GR_GraphicsDevice().pendingResetWidth, c.pending ? c.width : -1);
    }
    // The last row left 120 by 90 pending and a wait of 12, which would hide what the next call
    // does.
    GR_GraphicsDevice().pendingResetWidth = GR_GraphicsDevice().pendingResetHeight = -1;
    services_.countdown = 0;
    Call("window_set_rectangle", {5, 6, 100, 70});
    EXPECT_TRUE(GR_GraphicsDevice().windowPlaced);
    EXPECT_EQ(services_.countdown, 10);
    GR_GraphicsDevice().windowPlaced = false;
    GR_GraphicsDevice().pendingResetWidth = GR_GraphicsDevice().pendingResetHeight = -1;
    // No frame has run, so the requests above are only pending and the window still answers its
    // first size.
    EXPECT_EQ(Real("window_get_width", {}), kW);
    EXPECT_EQ(Real("window_get_height", {}), kH);
}

TEST_F(WindowBuiltins, FullScreenSwitch) {
    services_.countdown = 0;
    // The switch turns at 0.5: 0.4 counts as off and 0.5 as on.
    Call("window_set_fullscreen", {0.4});  // unchanged: nothing
    EXPECT_EQ(services_.countdown, 0);
    Call("window_set_fullscreen", {0.5});
    EXPECT_EQ(Real("window_get_fullscreen", {}), 1);
    // A full-screen switch is due after 1 frame, not the 10 of a size change.
    EXPECT_EQ(services_.countdown, 1);
    // Entering full screen records the windowed size, here 80 by 60.
    EXPECT_EQ(GR_GraphicsDevice().windowedWidth, kW);
    EXPECT_EQ(GR_GraphicsDevice().windowedHeight, kH);
    Call("window_set_size", {200, 100});  // no size change in full screen
    EXPECT_EQ(services_.countdown, 1);
    Call("window_set_fullscreen", {0});
    EXPECT_EQ(Real("window_get_fullscreen", {}), 0);
    GR_GraphicsDevice().pendingResetWidth = GR_GraphicsDevice().pendingResetHeight = -1;
}

TEST_F(WindowBuiltins, CaptionCursorAndFixedAnswers) {
    Call("window_set_caption", {"Caves"});
    EXPECT_EQ(Text("window_get_caption", {}), "Caves");
    Call("window_set_caption", {3});
    // Reading the errors here also consumes them, so the check for no errors at the end covers
    // only the later calls.
    EXPECT_NE(NewErrors().find("Illegal argument type, expected a string"), std::string::npos);
    EXPECT_EQ(Text("window_get_caption", {}), "Caves");
    // Codes -22..0 pick a system cursor; others are kept without effect.
    const struct {
        double code;
        EWindowCursor shape;
    } cursors[] = {{-3, WINDOW_CURSOR_CROSS},       {1, WINDOW_CURSOR_CROSS}, {-30, WINDOW_CURSOR_CROSS},
                   {-1, WINDOW_CURSOR_NONE},        {-15, WINDOW_CURSOR_NO},  {-12, WINDOW_CURSOR_HAND},
                   {-19, WINDOW_CURSOR_WAIT_ARROW}, {0, WINDOW_CURSOR_ARROW}};
    // The row order matters: 1 and -30 come right after -3 and must leave its cross in place,
    // while window_get_cursor still answers the new code.
    for (const auto& c : cursors) {
        Call("window_set_cursor", {c.code});
        EXPECT_EQ(Real("window_get_cursor", {}), c.code);
        EXPECT_EQ(Window_GetSystemCursor(), c.shape) << c.code;
    }
    // Set under one spelling and read under the other, so both must reach the same colour.
    Call("window_set_colour", {0x123456});
    EXPECT_EQ(Real("window_get_color", {}), 0x123456);
    EXPECT_EQ(Real("window_get_visible", {}), 1);
    EXPECT_EQ(Real("window_get_stayontop", {}), 0);
    EXPECT_EQ(NewErrors(), "");
    GR_Window_SetColour(0);
}

// The answer is one row of eight numbers per display: four for the visible part of the rectangle,
// then four for an area whose right edge is at index 6 and left edge at index 4.
TEST_F(WindowBuiltins, VisibleRectsOfARectangleLeftOfEveryDisplay) {
    Value rects = Call("window_get_visible_rects", {-5000, 0, -4000, 100});
    // The kind is checked before the array pointer is read. The array is used only while rects,
    // which frees what it holds, is alive.
    ASSERT_EQ(rects.v.kind, uint32_t(VALUE_ARRAY));
    const SValueArray* a = rects.v.arr;
    ASSERT_GT(a->rowCount, 0);
    const int n = a->rows[0].length;
    ASSERT_EQ(n % 8, 0);
    // Without this an empty row would pass, as the loop below would check nothing.
    ASSERT_GT(n, 0);
    for (int d = 0; d < n; d += 8) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a->rows[0].elements[d + i].real, 0) << d + i;
        EXPECT_GT(a->rows[0].elements[d + 6].real, a->rows[0].elements[d + 4].real);  // a work area
    }
}

TEST_F(WindowBuiltins, DisplayResetAndScreenSaves) {
    services_.countdown = 0;
    Call("display_reset", {4.9, 0.5});  // 4 samples; 0.5 truncates to no vertical sync
    EXPECT_EQ(services_.countdown, 1);
    EXPECT_EQ(GR_GraphicsDevice().multisample, 4);
    EXPECT_FALSE(GR_GraphicsDevice().vsync);
    // 3 is not taken as a sample count: multisampling goes to 0 and does not stay at 4.
    Call("display_reset", {3, 1});
    EXPECT_EQ(GR_GraphicsDevice().multisample, 0);
    EXPECT_TRUE(GR_GraphicsDevice().vsync);
    EXPECT_EQ(Real("display_get_orientation", {}), 0);
    EXPECT_GT(Real("display_get_width", {}), 0);

    wftest::TempDir tmp;
    // The save area must resolve inside the temporary directory, so the variable is set before the
    // save area is chosen.
    wftest::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").c_str());
    LoadSave_Reset();
    LoadSave_SetSaveArea("ScreenGame", false);
    // The clear and both captures happen inside one frame, so the picture saved is the red just
    // drawn.
    GR_Start_Frame();
    GR_D3D_Clear(0x0000FF, 1, 0, 7);  // red
    // Columns -10 to -1 lie off the screen, so 50 - 10 = 40 remain. Rows 5 to 14 all fit, so the
    // height stays 10.
    Call("screen_save_part", {"part.png", -10, 5, 50, 10});
    Call("screen_save", {""});
    EXPECT_NE(NewErrors().find("Trying to save screen to empty image file name."), std::string::npos);
    GR_End_Frame(false);
    const std::string bytes = wftest::ReadFileText(tmp / "data/ScreenGame/part.png");
    SDecodedImage image;
    // The assertion ends the test if decoding fails, so the pixels are read only from a decoded
    // image.
    ASSERT_TRUE(Image_DecodePNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image));
    EXPECT_EQ(image.width, 40);  // the overshoot left of the edge is cut off
    EXPECT_EQ(image.height, 10);
    // Colours passed to the clear hold red in the low byte, decoded pixels hold alpha on top and
    // then red: 0x0000FF comes back as 0xFFFF0000.
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);  // opaque red
    // The decoded pixels belong to the caller and go back to MemoryManager.
    MemoryManager::Free(image.pixels);
    LoadSave_Reset();
}

}  // namespace
