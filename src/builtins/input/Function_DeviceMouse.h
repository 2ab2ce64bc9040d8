// The per-device mouse builtins of the "Zarn.." group (the mouse is device
// 0, touching fingers the others) and the window's focus query.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_DEVICE_MOUSE_BUILTINS(X)                                                                 \
    X(DeviceMouseX) X(DeviceMouseY) X(DeviceMouseRawX) X(DeviceMouseRawY) X(DeviceMouseCheckButton) \
    X(DeviceMouseCheckButtonPressed) X(DeviceMouseCheckButtonReleased) X(WindowHasFocus)
// clang-format on

WF_DEVICE_MOUSE_BUILTINS(WF_DECLARE_BUILTIN)
