// The keyboard, mouse and joystick builtins of the "Interaction.." group.
#pragma once

#include "script/Builtin_Functions.h"

// A mouse button test of one device over one of the flag tests (held,
// pressed, released): mb_any and mb_none over the three buttons, 1..3 that
// button; other buttons 0.
double Input_MouseButtonCheck(int device, int button, bool (*flag)(int button, int device));

#define WF_INPUT_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)
WF_INPUT_BUILTIN(F_KeyboardCheck);
WF_INPUT_BUILTIN(F_KeyboardCheckPressed);
WF_INPUT_BUILTIN(F_KeyboardCheckReleased);
WF_INPUT_BUILTIN(F_KeyboardCheckDirect);
WF_INPUT_BUILTIN(F_KeyboardGetNumlock);
WF_INPUT_BUILTIN(F_KeyboardSetNumlock);
WF_INPUT_BUILTIN(F_KeyboardKeyPress);
WF_INPUT_BUILTIN(F_KeyboardKeyRelease);
WF_INPUT_BUILTIN(F_KeyboardSetMap);
WF_INPUT_BUILTIN(F_KeyboardGetMap);
WF_INPUT_BUILTIN(F_KeyboardUnsetMap);
WF_INPUT_BUILTIN(F_KeyboardClear);
WF_INPUT_BUILTIN(F_IOClear);
WF_INPUT_BUILTIN(F_IOHandle);
WF_INPUT_BUILTIN(F_KeyboardWait);
WF_INPUT_BUILTIN(F_NoEffect);
WF_INPUT_BUILTIN(F_MouseCheckButton);
WF_INPUT_BUILTIN(F_MouseCheckButtonPressed);
WF_INPUT_BUILTIN(F_MouseCheckButtonReleased);
WF_INPUT_BUILTIN(F_MouseWheelUp);
WF_INPUT_BUILTIN(F_MouseWheelDown);
WF_INPUT_BUILTIN(F_MouseClear);
WF_INPUT_BUILTIN(F_MouseWait);
WF_INPUT_BUILTIN(F_JoystickExists);
WF_INPUT_BUILTIN(F_JoystickName);
WF_INPUT_BUILTIN(F_JoystickAxes);
WF_INPUT_BUILTIN(F_JoystickButtons);
WF_INPUT_BUILTIN(F_JoystickHasPov);
WF_INPUT_BUILTIN(F_JoystickCheckButton);
WF_INPUT_BUILTIN(F_JoystickXPos);
WF_INPUT_BUILTIN(F_JoystickYPos);
WF_INPUT_BUILTIN(F_JoystickZPos);
WF_INPUT_BUILTIN(F_JoystickRPos);
WF_INPUT_BUILTIN(F_JoystickUPos);
WF_INPUT_BUILTIN(F_JoystickVPos);
WF_INPUT_BUILTIN(F_JoystickPov);
WF_INPUT_BUILTIN(F_JoystickDirection);
// "Misc..": the clipboard, the window and the process.
WF_INPUT_BUILTIN(F_ClipboardHasText);
WF_INPUT_BUILTIN(F_ClipboardGetText);
WF_INPUT_BUILTIN(F_ClipboardSetText);
WF_INPUT_BUILTIN(F_WindowHandle);
WF_INPUT_BUILTIN(F_WindowDevice);
WF_INPUT_BUILTIN(F_SetProgramPriority);
WF_INPUT_BUILTIN(F_SetApplicationTitle);
#undef WF_INPUT_BUILTIN
