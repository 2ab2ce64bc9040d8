// The per-device mouse builtins of the "Zarn.." group (the mouse is device
// 0, touching fingers the others) and the window's focus query.
#pragma once

#include "script/Builtin_Functions.h"

#define WF_DEVICE_MOUSE_BUILTINS(X)                                                                    \
    X(DeviceMouseX) X(DeviceMouseY) X(DeviceMouseRawX) X(DeviceMouseRawY) X(DeviceMouseCheckButton) \
    X(DeviceMouseCheckButtonPressed) X(DeviceMouseCheckButtonReleased) X(WindowHasFocus)

#define WF_DECLARE_DEVICE_MOUSE_BUILTIN(name) \
    void F_##name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
WF_DEVICE_MOUSE_BUILTINS(WF_DECLARE_DEVICE_MOUSE_BUILTIN)
#undef WF_DECLARE_DEVICE_MOUSE_BUILTIN
