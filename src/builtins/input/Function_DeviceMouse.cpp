// The per-device mouse builtins and the window's focus query.
#include "builtins/input/Function_DeviceMouse.h"

#include "builtins/input/Function_Input.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "world/input/IO_Main.h"
#include "world/run/MainWindow_Messages.h"

#define WF_BUILTIN(name) void F_##name(SValue* result, CGameInstance*, CGameInstance*, int argc, SValue* args)

namespace {

void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

// (device, button), both rounded, over one of the step's flag tests.
void CheckButton(SValue* result, int argc, const SValue* args, bool (*flag)(int, int)) {
    Answer(result, Input_MouseButtonCheck(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1), flag));
}

}  // namespace

// In room coordinates, through the views.
WF_BUILTIN(DeviceMouseX) { Answer(result, GR_Window_GetMouseX(Arg_Round(argc, args, 0))); }
WF_BUILTIN(DeviceMouseY) { Answer(result, GR_Window_GetMouseY(Arg_Round(argc, args, 0))); }
// In the window's client area; devices outside 0..9 answer 0.
WF_BUILTIN(DeviceMouseRawX) { Answer(result, IO_MouseX(Arg_Trunc(argc, args, 0))); }
WF_BUILTIN(DeviceMouseRawY) { Answer(result, IO_MouseY(Arg_Trunc(argc, args, 0))); }

WF_BUILTIN(DeviceMouseCheckButton) { CheckButton(result, argc, args, IO_MouseButtonDown); }
WF_BUILTIN(DeviceMouseCheckButtonPressed) { CheckButton(result, argc, args, IO_MouseButtonPressed); }
WF_BUILTIN(DeviceMouseCheckButtonReleased) { CheckButton(result, argc, args, IO_MouseButtonReleased); }

WF_BUILTIN(WindowHasFocus) { Answer(result, g_MainWindow.active ? 1 : 0); }
