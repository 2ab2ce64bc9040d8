// The "Zarn.." group's GUI-layer size, device-to-GUI mouse positions and
// application-surface switches.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_GUI_SURFACE_BUILTINS(X)                                                                       \
    X(DisplaySetGuiSize) X(DisplaySetGuiMaximise) X(DisplayGetGuiWidth) X(DisplayGetGuiHeight)           \
    X(DeviceMouseXToGui) X(DeviceMouseYToGui) X(ApplicationSurfaceEnable) X(ApplicationSurfaceIsEnabled) \
    X(ApplicationSurfaceDrawEnable) X(ApplicationGetPosition)
// clang-format on

WF_GUI_SURFACE_BUILTINS(WF_DECLARE_BUILTIN)
