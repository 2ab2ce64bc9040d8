// The per-device mouse builtins and the window's focus query.
#include "builtins/input/Function_DeviceMouse.h"

#include "builtins/input/Function_Input.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "world/input/IO_Main.h"
#include "world/run/Game.h"
#include "world/run/MainWindow_Messages.h"

namespace {

void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

// (device, button), both rounded, over one of the step's flag tests.
void CheckButton(SValue* result, int argc, const SValue* args, bool (*flag)(int, int)) {
    Answer(result, Input_MouseButtonCheck(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1), flag));
}

}  // namespace

// In room coordinates, through the views.
WF_BUILTIN(F_DeviceMouseX) { Answer(result, GR_Window_GetMouseX(Arg_Round(argc, args, 0))); }
WF_BUILTIN(F_DeviceMouseY) { Answer(result, GR_Window_GetMouseY(Arg_Round(argc, args, 0))); }
// In the window's client area; devices outside 0..9 answer 0.
WF_BUILTIN(F_DeviceMouseRawX) { Answer(result, IO_MouseX(Arg_Trunc(argc, args, 0))); }
WF_BUILTIN(F_DeviceMouseRawY) { Answer(result, IO_MouseY(Arg_Trunc(argc, args, 0))); }

WF_BUILTIN(F_DeviceMouseCheckButton) { CheckButton(result, argc, args, IO_MouseButtonDown); }
WF_BUILTIN(F_DeviceMouseCheckButtonPressed) { CheckButton(result, argc, args, IO_MouseButtonPressed); }
WF_BUILTIN(F_DeviceMouseCheckButtonReleased) { CheckButton(result, argc, args, IO_MouseButtonReleased); }

WF_BUILTIN(F_WindowHasFocus) { Answer(result, Game().mainWindow.active ? 1 : 0); }
