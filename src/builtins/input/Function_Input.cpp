// Keyboard, mouse and joystick builtins over the step's input state, and the
// clipboard, window and process builtins.
#include "builtins/input/Function_Input.h"

#include <string>

#include "foundation/Timing.h"
#include "graphics/Device_Main.h"
#include "platform/input/Pad_Devices.h"
#include "platform/os/OS_Process.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Main.h"
#include "script/Builtin_Args.h"
#include "world/input/IO_Main.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_State.h"

namespace {

// The NOKEY, ANYKEY, ANY and NONE values are not real keys or buttons. They ask about the whole
// set and are caught before a single flag is looked up.
enum : int { VK_NOKEY = 0, VK_ANYKEY = 1, VK_NUMLOCK = 144, MB_ANY = -1, MB_NONE = 0 };

bool g_numLockFlipped = false;  // keyboard_set_numlock's change, on the game's side only

// keyboard_check and its two siblings over one of the flag tests.
double KeyCheck(int key, bool (*flag)(int)) {
    // Both special codes share one scan, which stops at the first key whose flag is set. With some
    // key down, any-key answers 1 and no-key 0; with none down the answers swap.
    if (key == VK_NOKEY || key == VK_ANYKEY) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k) any = flag(k);
        return (key == VK_ANYKEY) == any ? 1.0 : 0.0;
    }
    // Codes outside 2 to 255 answer 0 without calling the flag test, so a wild script value never
    // reaches it as an index.
    return key >= 2 && key <= 255 && flag(key) ? 1.0 : 0.0;
}

// Joystick id 2 is the system's second joystick; any other the first.
bool ReadJoystick(int argc, SValue* args, SJoystickReading* r) {
    // Every call starts the pad layer if need be and takes a new reading. When this returns false,
    // r may hold nothing useful, so callers must test the result before using its fields.
    const int joystick = Arg_Round(argc, args, 0) == 2 ? 1 : 0;
    return Pad_Start() && Joystick_Read(joystick, r);
}

void AxisPosition(SValue* result, int argc, SValue* args, int axis) {
    SJoystickReading r;
    // The && matters: r.axisCount is looked at only after a successful read. The raw value is then
    // scaled so that 0 gives -1, 32767 gives 0 and 65534 gives 1. A missing joystick or axis also
    // gives 0, the same as a centred stick.
    const bool ok = ReadJoystick(argc, args, &r) && axis < r.axisCount;
    *result = SValue_Real(ok ? double(r.axes[axis]) / 32767.0 - 1.0 : 0.0);
}

// Pumps the window messages and sleeps in turn until done() or the run ends.
template <typename Done>
void WaitFor(Done done) {
    while (true) {
        // Messages are pumped before the test, so done() sees input that has just arrived. The
        // test of the running flag is what lets the game end while a script is still waiting.
        Main_PumpMessages();
        if (done() || !Game().run.running) return;
        Timing_Sleep(50000);
    }
}

}  // namespace

// Takes the device first, but the flag tests take the button first, so the arguments change places
// in the calls below. Any and none look at buttons 1 to 3 only: with button 2 down, -1 answers 1
// and 0 answers 0.
double Input_MouseButtonCheck(int device, int button, bool (*flag)(int, int)) {
    if (button == MB_ANY || button == MB_NONE) {
        const bool any = flag(1, device) || flag(2, device) || flag(3, device);
        return (button == MB_ANY) == any ? 1.0 : 0.0;
    }
    return flag(button, device) ? 1.0 : 0.0;
}

void F_KeyboardCheck(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(KeyCheck(Arg_Round(argc, args, 0), IO_KeyDown));
}
void F_KeyboardCheckPressed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(KeyCheck(Arg_Round(argc, args, 0), IO_KeyPressed));
}
void F_KeyboardCheckReleased(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(KeyCheck(Arg_Round(argc, args, 0), IO_KeyReleased));
}
// Asks the window layer for the key's state instead of the step's flags. It does not pass through
// KeyCheck, so the any-key and no-key codes have no special meaning here.
void F_KeyboardCheckDirect(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(Window_KeyDownNow(Arg_Trunc(argc, args, 0)) ? 1.0 : 0.0);
}
void F_KeyboardGetNumlock(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(Window_NumLockOn() != g_numLockFlipped ? 1.0 : 0.0);
}
void F_KeyboardSetNumlock(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    const bool wish = Arg_FlagAtLeast(argc, args, 0);
    // The state the game sees is the system's lock, inverted while g_numLockFlipped is set. With
    // the system's lock on and the flag set, the game sees it off. Returning when the wish is
    // already met avoids a false key press.
    if ((Window_NumLockOn() != g_numLockFlipped) == wish) return;
    g_numLockFlipped = !g_numLockFlipped;
    // The change is also fed in as a press and release of the key, so the input state registers it
    // as if the key had been struck. The system's own lock is left alone.
    IO_OnKeyDown(VK_NUMLOCK, false);
    IO_OnKeyUp(VK_NUMLOCK);
}
void F_KeyboardKeyPress(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    IO_OnKeyDown(Arg_Round(argc, args, 0), false);
}
void F_KeyboardKeyRelease(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    IO_OnKeyUp(Arg_Round(argc, args, 0));
}
void F_KeyboardSetMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    IO_SetKeyMap(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1));
}
void F_KeyboardGetMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(IO_GetKeyMap(Arg_Round(argc, args, 0)));
}
void F_KeyboardUnsetMap(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    IO_ResetKeyMap();
}
void F_KeyboardClear(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    // Waiting messages are handled first. Otherwise a key press still in the queue would arrive
    // after the clear and set the key again. F_IOClear and F_MouseClear keep the same order for
    // the same reason.
    Main_PumpMessages();
    IO_ClearKey(Arg_Round(argc, args, 0));
}
void F_IOClear(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    Main_PumpMessages();
    IO_Clear();
}
void F_IOHandle(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    Main_PumpMessages();
}
void F_KeyboardWait(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    // Forgets the last key before waiting, so that one pressed earlier does not end the wait at
    // once.
    IO_SetLastKey(0);
    WaitFor([] { return IO_PendingLastKey() != 0; });
}
// Does nothing and answers 0, for builtins that must remain callable but have no action.
void F_NoEffect(SValue* result, CInstance*, CInstance*, int, SValue*) { *result = SValue_Real(0.0); }

void F_MouseCheckButton(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(Input_MouseButtonCheck(0, Arg_Round(argc, args, 0), IO_MouseButtonDown));
}
void F_MouseCheckButtonPressed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(Input_MouseButtonCheck(0, Arg_Round(argc, args, 0), IO_MouseButtonPressed));
}
void F_MouseCheckButtonReleased(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(Input_MouseButtonCheck(0, Arg_Round(argc, args, 0), IO_MouseButtonReleased));
}
void F_MouseWheelUp(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(IO_WheelUp(0) ? 1.0 : 0.0);
}
void F_MouseWheelDown(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(IO_WheelDown(0) ? 1.0 : 0.0);
}
void F_MouseClear(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    Main_PumpMessages();
    // -1 clears buttons 1 to 3 of device 0, the same three that the any-button check looks at.
    // Other values name one button.
    if (Arg_Trunc(argc, args, 0) == -1) {
        for (int b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(Arg_Round(argc, args, 0), 0);
    }
}
void F_MouseWait(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    WaitFor([] { return IO_PendingLastButton() != 0; });
}

void F_JoystickExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // There is no separate presence query: a joystick exists if it can be read at this moment.
    SJoystickReading r;
    *result = SValue_Real(ReadJoystick(argc, args, &r) ? 1.0 : 0.0);
}
void F_JoystickName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    *result = SValue_Real(0.0);
    SValue_SetString(result, ReadJoystick(argc, args, &r) ? r.name.c_str() : "");
}
void F_JoystickAxes(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    *result = SValue_Real(ReadJoystick(argc, args, &r) ? r.axisCount : 0);
}
void F_JoystickButtons(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    *result = SValue_Real(ReadJoystick(argc, args, &r) ? r.buttonCount : 0);
}
void F_JoystickHasPov(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    *result = SValue_Real(ReadJoystick(argc, args, &r) && r.hasPov ? 1.0 : 0.0);
}
void F_JoystickCheckButton(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    const int n = Arg_Round(argc, args, 1);
    // Buttons count from 1 and bits from 0, so button 3 is bit 2. The range test comes first and
    // keeps the shift between 0 and 31, since shifting a 32-bit value further is undefined.
    const bool down = n >= 1 && n <= 32 && ReadJoystick(argc, args, &r) && ((r.buttons >> (n - 1)) & 1u) != 0;
    *result = SValue_Real(down ? 1.0 : 0.0);
}
void F_JoystickXPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 0);
}
void F_JoystickYPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 1);
}
void F_JoystickZPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 2);
}
void F_JoystickRPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 3);
}
void F_JoystickUPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 4);
}
void F_JoystickVPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    AxisPosition(result, argc, args, 5);
}
void F_JoystickPov(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    double pov = -1.0;
    // The reading is in hundredths of a degree, so 9000 answers 90. Anything of 361 degrees or
    // more, such as 65535, is not taken as a direction and leaves the -1 that also stands for no
    // joystick or no hat.
    if (ReadJoystick(argc, args, &r) && r.hasPov && r.pov / 100 <= 360) pov = double(r.pov) / 100.0;
    *result = SValue_Real(pov);
}
void F_JoystickDirection(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SJoystickReading r;
    // An unreadable joystick answers 101, the same value as a centred stick.
    if (!ReadJoystick(argc, args, &r)) {
        *result = SValue_Real(101);
        return;
    }
    const uint32_t x = r.axes[0], y = r.axes[1];
    const int column = x < 20000 ? 0 : (x < 44001 ? 1 : 2);
    // The result follows the numeric keypad's key codes, 97 for 1 up to 105 for 9. Small y values
    // are the top row, so the rows run opposite to the columns: x 0 and y 0 give 97 + 0 + 6 = 103,
    // keypad 7, and a stick at 32767 on both axes gives 97 + 1 + 3 = 101, keypad 5.
    const int row = y <= 19999 ? 2 : (y < 44001 ? 1 : 0);
    *result = SValue_Real(97 + column + 3 * row);
}

void F_ClipboardHasText(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(Window_HasClipboardText() ? 1.0 : 0.0);
}
void F_ClipboardGetText(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    // The temporary string lives only until the end of this statement, so its c_str() pointer must
    // not be kept for later use.
    SValue_SetString(result, Window_GetClipboardText().c_str());
}
void F_ClipboardSetText(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    // A value that is not a string is ignored rather than converted, which leaves the clipboard as
    // it was.
    if (!Arg_IsString(argc, args, 0)) return;
    Window_SetClipboardText(Arg_Text(argc, args, 0));
}
void F_WindowHandle(SValue* result, CInstance*, CInstance*, int, SValue*) { *result = SValue_Pointer(Main_Window()); }
void F_WindowDevice(SValue* result, CInstance*, CInstance*, int, SValue*) { *result = SValue_Pointer(GR_Device()); }
void F_SetProgramPriority(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    OS_SetProgramPriority(Arg_Round(argc, args, 0));
}
void F_SetApplicationTitle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    // As with the clipboard, only a real string has an effect; for anything else the caption stays
    // unchanged.
    if (Arg_IsString(argc, args, 0)) Window_SetCaption(Main_Window(), Arg_Text(argc, args, 0));
}
