// The GUI-size and application-surface builtins: the settings room drawing
// reads, the device-to-GUI mouse mapping through a letterboxed surface, and
// the argument checks that report instead of answering.
#include <cmath>

#include "builtins/Math_TestSupport.h"
#include "foundation/Service.h"
#include "graphics/Device_Main.h"
#include "graphics/Window_Mapping.h"
#include "value/SValueArray.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_State.h"

namespace {

// Device d's pointer lies at (100 + d, 300 + d) in the window.
class FakeMouse : public IWindowMapServices {
public:
    void RawMouse(int device, int* x, int* y) override {
        *x = 101 + device;
        *y = 301 + device;
    }
};

class GuiSurfaceBuiltins : public MathBuiltins {
protected:
    GuiSurfaceBuiltins() {
        Zarn_RegisterFunctions();
        // An 800 x 800 window showing a 640 x 480 surface with its aspect
        // kept: the surface is drawn at (0, 100) - (800, 700).
        GR_GraphicsDevice().screenWidth = GR_GraphicsDevice().clientWidth = 800;
        GR_GraphicsDevice().screenHeight = GR_GraphicsDevice().clientHeight = 800;
        GR_GraphicsDevice().params.BackBufferWidth = GR_GraphicsDevice().params.BackBufferHeight = 800;
        GR_GraphicsDevice().keepAspect = true;
        GR_WindowMap().appSurfaceEnabled = true;
        GR_WindowMap().appSurfaceWidth = 640;
        GR_WindowMap().appSurfaceHeight = 480;
        Game().run.appSurface.width = 640;
        Game().run.appSurface.height = 480;
    }
    ~GuiSurfaceBuiltins() override {
        Game().roomDraw = savedDraw_;
        Game().run.appSurface = savedSurface_;
        GR_WindowMap() = savedMap_;
        GR_GraphicsDevice() = savedDevice_;
    }

    const SRoomDrawState savedDraw_ = Game().roomDraw;
    const SApplicationSurface savedSurface_ = Game().run.appSurface;
    const SWindowMapState savedMap_ = GR_WindowMap();
    const SGraphicsDevice savedDevice_ = GR_GraphicsDevice();
    FakeMouse mouse_;
    TServiceGuard<IWindowMapServices> mouseGuard_{g_WindowMapServices, &mouse_};
};

TEST_F(GuiSurfaceBuiltins, GuiSizeAndMaximiseSettings) {
    // Unset, the GUI follows the back buffer.
    EXPECT_EQ(Real("display_get_gui_width", {}), 800);
    EXPECT_EQ(Real("display_get_gui_height", {}), 800);

    EXPECT_EQ(Real("display_set_gui_maximise", {2.5, 3.0, 16.9}), 0);
    EXPECT_TRUE(Game().roomDraw.guiMaximise);
    EXPECT_EQ(Game().roomDraw.guiMaxXScale, 2.5f);
    EXPECT_EQ(Game().roomDraw.guiMaxYScale, 3.0f);
    EXPECT_EQ(Game().roomDraw.guiMaxXOffset, double(16.9f));    // kept whole, as a 32-bit float
    EXPECT_EQ(Game().roomDraw.guiMaxYOffset, kGuiOffsetUnset);  // not given

    EXPECT_EQ(Real("display_set_gui_size", {640.9, 480.2}), 0);
    EXPECT_EQ(Real("display_get_gui_width", {}), 640);
    EXPECT_EQ(Real("display_get_gui_height", {}), 480);
    EXPECT_FALSE(Game().roomDraw.guiMaximise);  // the size call drops the maximise settings
    EXPECT_EQ(Game().roomDraw.guiMaxXScale, 1.0f);
    EXPECT_EQ(Game().roomDraw.guiMaxXOffset, kGuiOffsetUnset);

    EXPECT_EQ(Real("display_set_gui_maximise", {}), 0);
    EXPECT_TRUE(Game().roomDraw.guiMaximise);
    EXPECT_EQ(Game().roomDraw.guiMaxXScale, 1.0f);
    EXPECT_EQ(Real("display_get_gui_width", {}), 800);
    EXPECT_EQ(Real("display_get_gui_height", {}), 800);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(GuiSurfaceBuiltins, DeviceMouseToGui) {
    // Unscaled: the pointer less the surface's placement (x 0, y 100).
    EXPECT_EQ(Real("device_mouse_x_to_gui", {0.0}), 101);
    EXPECT_EQ(Real("device_mouse_y_to_gui", {0.0}), 201);
    EXPECT_EQ(Real("device_mouse_x_to_gui", {3.7}), 104);  // device truncated
    // A 400 x 300 GUI over the 800 x 600 drawn area halves, rounding down.
    Real("display_set_gui_size", {400.0, 300.0});
    struct {
        double device;
        double x, y;
    } const cases[] = {{0, 50, 100}, {1, 51, 101}, {9, 55, 105}, {10, 0, 0}, {-1, 0, 0}, {-0.5, 50, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(Real("device_mouse_x_to_gui", {c.device}), c.x) << c.device;
        EXPECT_EQ(Real("device_mouse_y_to_gui", {c.device}), c.y) << c.device;
    }
    EXPECT_EQ(NewErrors(), "");

    EXPECT_EQ(Real("device_mouse_x_to_gui", {"0"}), 0);
    EXPECT_NE(NewErrors().find("Too few arguments to device_mouse_x_to_gui()"), std::string::npos);
    EXPECT_EQ(Real("device_mouse_y_to_gui", {}), 0);
    EXPECT_NE(NewErrors().find("Too few arguments to device_mouse_y_to_gui()"), std::string::npos);

    // No drawn extent to scale against: the unscaled position, never a
    // division by zero.
    GR_GraphicsDevice().params.BackBufferWidth = 0;
    EXPECT_EQ(Real("device_mouse_x_to_gui", {0.0}), 101);
}

TEST_F(GuiSurfaceBuiltins, SurfaceSwitchesAreWhatRoomDrawingReads) {
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 1);
    // 0.5 is not above 0.5: disabled, and the surface's size kept for later.
    EXPECT_EQ(Real("application_surface_enable", {0.5}), 0);
    EXPECT_FALSE(Game().roomDraw.appSurfaceEnabled);
    EXPECT_EQ(Game().roomDraw.keptWidth, 640);
    EXPECT_EQ(Game().roomDraw.keptHeight, 480);
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 0);
    // Disabled, the size room drawing gave it since is not kept.
    Game().run.appSurface.width = 800;
    Real("application_surface_enable", {0.0});
    EXPECT_EQ(Game().roomDraw.keptWidth, 640);
    Real("application_surface_enable", {0.51});
    EXPECT_TRUE(Game().roomDraw.appSurfaceEnabled);
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 1);

    Call("application_surface_draw_enable", {0.0});
    EXPECT_FALSE(Game().run.appSurface.draw);
    Call("application_surface_draw_enable", {1.0});
    EXPECT_TRUE(Game().run.appSurface.draw);
    EXPECT_EQ(NewErrors(), "");
    // A wrong call changes nothing.
    Call("application_surface_draw_enable", {"0"});
    Call("application_surface_draw_enable", {0.0, 0.0});
    EXPECT_TRUE(Game().run.appSurface.draw);
    EXPECT_NE(NewErrors().find("application_surface_draw_enable"), std::string::npos);
}

TEST_F(GuiSurfaceBuiltins, PositionIsTheSurfaceRectangle) {
    const Value v = Call("application_get_position", {});
    ASSERT_EQ(v.v.Kind(), VALUE_ARRAY);
    ASSERT_NE(v.v.arr, nullptr);
    ASSERT_EQ(v.v.arr->rowCount, 1);
    ASSERT_EQ(v.v.arr->rows[0].length, 4);
    const double expected[] = {0, 100, 800, 700};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.v.arr->rows[0].elements[i].real, expected[i]) << i;
}

}  // namespace
