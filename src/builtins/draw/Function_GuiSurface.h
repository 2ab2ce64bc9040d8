// The "Zarn.." group's GUI-layer size, device-to-GUI mouse positions and
// application-surface switches.
#pragma once

#include "script/Builtin_Functions.h"

#define WF_GUI_SURFACE_BUILTINS(X)                                                                       \
    X(DisplaySetGuiSize) X(DisplaySetGuiMaximise) X(DisplayGetGuiWidth) X(DisplayGetGuiHeight)            \
    X(DeviceMouseXToGui) X(DeviceMouseYToGui) X(ApplicationSurfaceEnable) X(ApplicationSurfaceIsEnabled) \
    X(ApplicationSurfaceDrawEnable) X(ApplicationGetPosition)

WF_GUI_SURFACE_BUILTINS(WF_DECLARE_BUILTIN)
