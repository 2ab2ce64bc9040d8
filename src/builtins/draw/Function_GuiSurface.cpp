// The size of the GUI layer, device mouse positions in GUI units, and the
// switches of the application surface. The settings live with room drawing,
// which applies them whenever it sets up the GUI projection.
#include "builtins/draw/Function_GuiSurface.h"

#include <cmath>
#include <string>

#include "builtins/draw/Graphics_RealArray.h"
#include "builtins/services/Platform_Queries.h"
#include "graphics/Device_Main.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_State.h"

namespace {

// The GUI transform follows a change at once once there is a device.
void ApplyGuiSettings() {
    if (GR_Device() != nullptr) Draw_SetGUITransform();
}

bool OneReal(int argc, const SValue* args, const char* builtin) {
    if (argc == 1 && Arg_IsReal(argc, args, 0)) return true;
    Code_ShowError(("Too few arguments to " + std::string(builtin) + "()").c_str(), false);
    return false;
}

// A device's window position on one axis in GUI units: the pointer less the
// surface's placement, scaled by the GUI size over the drawn extent when a
// GUI size is set.
void MouseToGui(SValue* result, int argc, const SValue* args, bool vertical) {
    if (!OneReal(argc, args, vertical ? "device_mouse_y_to_gui" : "device_mouse_x_to_gui")) return;
    const int device = Real_Trunc32(args[0].real);
    if (device < 0 || device > 9) return;
    int x1, y1, x2, y2;
    GR_Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    int px = 0, py = 0;
    g_WindowMapServices->RawMouse(device, &px, &py);
    const int offset = vertical ? y1 : x1;
    const int gui = vertical ? Game().roomDraw.guiHeight : Game().roomDraw.guiWidth;
    const float backBuffer = float(vertical ? Platform_GetBackBufferHeight() : Platform_GetBackBufferWidth());
    const float extent = backBuffer - 2.0f * float(offset);
    // Without a drawn extent there is nothing to scale against.
    const float ratio = gui >= 0 && extent > 0 ? float(gui) / extent : 1.0f;
    *result = SValue_Real(std::floor(float((vertical ? py : px) - offset) * ratio));
}

}  // namespace

WF_BUILTIN(F_DisplaySetGuiSize) {
    Game().roomDraw.guiWidth = Real_Trunc32(Arg_Real(argc, args, 0));
    Game().roomDraw.guiHeight = Real_Trunc32(Arg_Real(argc, args, 1));
    Game().roomDraw.guiMaxXOffset = Game().roomDraw.guiMaxYOffset = kGuiOffsetUnset;
    Game().roomDraw.guiMaxXScale = Game().roomDraw.guiMaxYScale = 1.0f;
    Game().roomDraw.guiMaximise = false;
    ApplyGuiSettings();
    *result = SValue_Real(0);
}

// (x scale, y scale, x offset, y offset), each optional.
WF_BUILTIN(F_DisplaySetGuiMaximise) {
    Game().roomDraw.guiWidth = Game().roomDraw.guiHeight = -1;
    Game().roomDraw.guiMaxXScale = argc > 0 ? float(Arg_Real(argc, args, 0)) : 1.0f;
    Game().roomDraw.guiMaxYScale = argc > 1 ? float(Arg_Real(argc, args, 1)) : 1.0f;
    Game().roomDraw.guiMaxXOffset = argc > 2 ? float(Arg_Real(argc, args, 2)) : kGuiOffsetUnset;
    Game().roomDraw.guiMaxYOffset = argc > 3 ? float(Arg_Real(argc, args, 3)) : kGuiOffsetUnset;
    Game().roomDraw.guiMaximise = true;
    ApplyGuiSettings();
    *result = SValue_Real(0);
}

WF_BUILTIN(F_DisplayGetGuiWidth) {
    *result =
        SValue_Real(Game().roomDraw.guiWidth >= 0 ? double(Game().roomDraw.guiWidth) : Platform_GetBackBufferWidth());
}

WF_BUILTIN(F_DisplayGetGuiHeight) {
    *result = SValue_Real(Game().roomDraw.guiHeight >= 0 ? double(Game().roomDraw.guiHeight)
                                                         : Platform_GetBackBufferHeight());
}

WF_BUILTIN(F_DeviceMouseXToGui) { MouseToGui(result, argc, args, false); }
WF_BUILTIN(F_DeviceMouseYToGui) { MouseToGui(result, argc, args, true); }

// Disabling keeps the surface's size, so that enabling it again restores it.
WF_BUILTIN(F_ApplicationSurfaceEnable) {
    if (Game().roomDraw.appSurfaceEnabled) {
        Game().roomDraw.keptWidth = Game().run.appSurface.width;
        Game().roomDraw.keptHeight = Game().run.appSurface.height;
    }
    Game().roomDraw.appSurfaceEnabled = Arg_Flag(argc, args, 0);
    *result = SValue_Real(0);
}

WF_BUILTIN(F_ApplicationSurfaceIsEnabled) { *result = SValue_Real(Game().roomDraw.appSurfaceEnabled ? 1 : 0); }

WF_BUILTIN(F_ApplicationSurfaceDrawEnable) {
    if (OneReal(argc, args, "application_surface_draw_enable")) Game().run.appSurface.draw = args[0].real > 0.5;
}

// [left, top, right, bottom] of the surface in the window.
WF_BUILTIN(F_ApplicationGetPosition) {
    int rect[4];
    GR_Window_GetAppSurfaceRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    const double values[4] = {double(rect[0]), double(rect[1]), double(rect[2]), double(rect[3])};
    Graphics_MakeRealArray(result, values, 4);
}
