// The keyboard, mouse and joystick builtins of the "Interaction.." group.
#pragma once

#include "script/Builtin_Functions.h"

// A mouse button test of one device over one of the flag tests (held,
// pressed, released): mb_any and mb_none over the three buttons, 1..3 that
// button; other buttons 0.
double Input_MouseButtonCheck(int device, int button, bool (*flag)(int button, int device));

WF_BUILTIN(F_KeyboardCheck);
WF_BUILTIN(F_KeyboardCheckPressed);
WF_BUILTIN(F_KeyboardCheckReleased);
WF_BUILTIN(F_KeyboardCheckDirect);
WF_BUILTIN(F_KeyboardGetNumlock);
WF_BUILTIN(F_KeyboardSetNumlock);
WF_BUILTIN(F_KeyboardKeyPress);
WF_BUILTIN(F_KeyboardKeyRelease);
WF_BUILTIN(F_KeyboardSetMap);
WF_BUILTIN(F_KeyboardGetMap);
WF_BUILTIN(F_KeyboardUnsetMap);
WF_BUILTIN(F_KeyboardClear);
WF_BUILTIN(F_IOClear);
WF_BUILTIN(F_IOHandle);
WF_BUILTIN(F_KeyboardWait);
WF_BUILTIN(F_NoEffect);
WF_BUILTIN(F_MouseCheckButton);
WF_BUILTIN(F_MouseCheckButtonPressed);
WF_BUILTIN(F_MouseCheckButtonReleased);
WF_BUILTIN(F_MouseWheelUp);
WF_BUILTIN(F_MouseWheelDown);
WF_BUILTIN(F_MouseClear);
WF_BUILTIN(F_MouseWait);
WF_BUILTIN(F_JoystickExists);
WF_BUILTIN(F_JoystickName);
WF_BUILTIN(F_JoystickAxes);
WF_BUILTIN(F_JoystickButtons);
WF_BUILTIN(F_JoystickHasPov);
WF_BUILTIN(F_JoystickCheckButton);
WF_BUILTIN(F_JoystickXPos);
WF_BUILTIN(F_JoystickYPos);
WF_BUILTIN(F_JoystickZPos);
WF_BUILTIN(F_JoystickRPos);
WF_BUILTIN(F_JoystickUPos);
WF_BUILTIN(F_JoystickVPos);
WF_BUILTIN(F_JoystickPov);
WF_BUILTIN(F_JoystickDirection);
// "Misc..": the clipboard, the window and the process.
WF_BUILTIN(F_ClipboardHasText);
WF_BUILTIN(F_ClipboardGetText);
WF_BUILTIN(F_ClipboardSetText);
WF_BUILTIN(F_WindowHandle);
WF_BUILTIN(F_WindowDevice);
WF_BUILTIN(F_SetProgramPriority);
WF_BUILTIN(F_SetApplicationTitle);
