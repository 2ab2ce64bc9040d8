// The "Gamepad.." group: the pads of the world's gamepad layer.
#include "builtins/Builtin_Registrars.h"

#include "foundation/Console.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/input/Gamepad_Class.h"

namespace {

using Fn = void (*)(SValue*, CInstance*, CInstance*, int, SValue*);

// Too few arguments shows the count message and does nothing more.
bool TooFew(int argc, int needed) {
    // Only a shortage counts, so surplus arguments are accepted and ignored. True means the error
    // has been shown and the caller should simply return.
    if (argc >= needed) return false;
    Code_ShowError("Wrong number of arguments to function or script.", false);
    return true;
}

// The pad named by argument 0 (nearest integer); null outside the table.
CGamepadDevice* PadArg(int argc, SValue* args) { return GamePad_Get(Arg_Round(argc, args, 0)); }

// A builtin over one pad: its result is real 0 unless the pad exists, and
// the count message stands in for too few arguments.
template <int Count, bool Warns, typename Body>
void OnPad(SValue* result, int argc, SValue* args, Body body) {
    *result = SValue_Real(0.0);
    // The order is count, warning, pad. A call that is short of arguments therefore gives no
    // support warning, while one naming an absent pad still does. The body runs before this
    // returns, which is why the callers' lambdas may capture their locals by reference.
    if (TooFew(argc, Count)) return;
    // Warns is set by the builtins that read buttons and axes or drive vibration and colour. The
    // queries and the threshold and dead zone settings leave it off.
    if (Warns) GamePad_WarnUnsupported();
    if (CGamepadDevice* pad = PadArg(argc, args)) body(*pad);
}

void F_GamepadIsSupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(GamePad_IsSupported() ? 1.0 : 0.0);
}
void F_GamepadGetDeviceCount(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(GamePad_Count());
}
void F_GamepadIsConnected(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Real 0 covers both a pad that is in the table but not connected and an index outside the
    // table, so a script cannot tell the two apart from this result.
    OnPad<1, false>(result, argc, args, [&](CGamepadDevice& pad) { *result = SValue_Real(pad.Connected() ? 1 : 0); });
}
void F_GamepadGetDescription(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(0.0);
    // This does not go through OnPad, whose default is a real 0. Setting a string before the
    // checks means that too few arguments or an absent pad still answers with a string.
    SValue_SetString(result, "");
    if (TooFew(argc, 1)) return;
    if (CGamepadDevice* pad = PadArg(argc, args)) SValue_SetString(result, pad->Description().c_str());
}
void F_GamepadGetButtonThreshold(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<1, false>(result, argc, args, [&](CGamepadDevice& pad) { *result = SValue_Real(pad.m_threshold); });
}
void F_GamepadSetButtonThreshold(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, false>(result, argc, args, [&](CGamepadDevice& pad) {
        const float value = float(Arg_Real(argc, args, 1));
        // Written as a negated range test so that NaN is refused too, since both comparisons are
        // false for it. The ends 0 and 1 are allowed, and a refused value such as 1.2 leaves the
        // old threshold in place.
        if (!(value >= 0.0f && value <= 1.0f))
            Code_ShowError("Button threshold is outside the accepted range", false);
        else
            pad.m_threshold = value;
    });
}
void F_GamepadGetAxisDeadzone(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<1, false>(result, argc, args, [&](CGamepadDevice& pad) { *result = SValue_Real(pad.m_deadzone); });
}
void F_GamepadSetAxisDeadzone(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, false>(result, argc, args, [&](CGamepadDevice& pad) {
        const float value = float(Arg_Real(argc, args, 1));
        // The same negated test as for the button threshold: NaN and anything outside 0 to 1 are
        // reported, and the stored dead zone stays as it was.
        if (!(value >= 0.0f && value <= 1.0f))
            Code_ShowError("Axis dead zone is outside the accepted range", false);
        else
            pad.m_deadzone = value;
    });
}
void F_GamepadButtonCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<1, false>(result, argc, args, [&](CGamepadDevice& pad) { *result = SValue_Real(pad.ButtonCount()); });
}
void F_GamepadAxisCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<1, false>(result, argc, args, [&](CGamepadDevice& pad) { *result = SValue_Real(pad.AxisCount()); });
}

// Translates the script's button number, argument 1, into the index that the pad's button methods
// take. Its callers go through OnPad with a count of 2, so the argument is present by the time
// this runs.
int ButtonArg(int argc, SValue* args) { return GamePad_ButtonIndex(Arg_Round(argc, args, 1)); }

void F_GamepadButtonCheck(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, true>(result, argc, args,
                   [&](CGamepadDevice& pad) { *result = SValue_Real(pad.ButtonDown(ButtonArg(argc, args)) ? 1 : 0); });
}
void F_GamepadButtonCheckPressed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, true>(result, argc, args, [&](CGamepadDevice& pad) {
        *result = SValue_Real(pad.ButtonPressed(ButtonArg(argc, args)) ? 1 : 0);
    });
}
void F_GamepadButtonCheckReleased(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, true>(result, argc, args, [&](CGamepadDevice& pad) {
        *result = SValue_Real(pad.ButtonReleased(ButtonArg(argc, args)) ? 1 : 0);
    });
}
void F_GamepadButtonValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, true>(result, argc, args,
                   [&](CGamepadDevice& pad) { *result = SValue_Real(pad.ButtonValue(ButtonArg(argc, args))); });
}
void F_GamepadAxisValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Axis numbers need a translation of their own, GamePad_AxisIndex, and must not go through
    // ButtonArg.
    OnPad<2, true>(result, argc, args, [&](CGamepadDevice& pad) {
        *result = SValue_Real(pad.AxisValue(GamePad_AxisIndex(Arg_Round(argc, args, 1))));
    });
}
void F_GamepadSetVibration(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<3, true>(result, argc, args, [&](CGamepadDevice& pad) {
        // Both strengths are narrowed to float and handed on as given; no range is applied at this
        // level.
        pad.SetVibration(float(Arg_Real(argc, args, 1)), float(Arg_Real(argc, args, 2)));
    });
}
void F_GamepadSetColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    OnPad<2, true>(result, argc, args, [&](CGamepadDevice& pad) {
        const uint32_t colour = uint32_t(Arg_Round(argc, args, 1));
        // The script's colour holds red in the lowest byte, while the word for the pad holds it
        // above green and blue, so the bytes are taken apart and put together in reverse. The
        // extra 0x100 beside red ends up as bit 24 of the word. For 0x804020 red is 0x20, green
        // 0x40 and blue 0x80, giving 0x1204080.
        const uint32_t red = colour & 0xffu, green = (colour >> 8) & 0xffu, blue = (colour >> 16) & 0xffu;
        const uint32_t word = ((red | 0x100u) << 16) | (green << 8) | blue;
        DebugConsole->Output("setting pad color to 0x%x\n", word);
        pad.SetColour(int(word));
    });
}

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", 0, F_GamepadIsSupported},
    {"gamepad_get_device_count", 0, F_GamepadGetDeviceCount},
    {"gamepad_is_connected", 1, F_GamepadIsConnected},
    {"gamepad_get_description", 1, F_GamepadGetDescription},
    {"gamepad_get_button_threshold", 1, F_GamepadGetButtonThreshold},
    {"gamepad_set_button_threshold", 2, F_GamepadSetButtonThreshold},
    {"gamepad_get_axis_deadzone", 1, F_GamepadGetAxisDeadzone},
    {"gamepad_set_axis_deadzone", 2, F_GamepadSetAxisDeadzone},
    {"gamepad_button_count", 1, F_GamepadButtonCount},
    {"gamepad_axis_count", 1, F_GamepadAxisCount},
    {"gamepad_button_check", 2, F_GamepadButtonCheck},
    {"gamepad_button_check_pressed", 2, F_GamepadButtonCheckPressed},
    {"gamepad_button_check_released", 2, F_GamepadButtonCheckReleased},
    {"gamepad_button_value", 2, F_GamepadButtonValue},
    {"gamepad_axis_value", 2, F_GamepadAxisValue},
    {"gamepad_set_vibration", 3, F_GamepadSetVibration},
    {"gamepad_set_colour", 2, F_GamepadSetColour},
    {"gamepad_set_color", 2, F_GamepadSetColour},
};

}  // namespace

// Registers the rows and then starts the gamepad layer. No builtin of the group calls GamePad_Init
// itself, so they all count on this having run first.
void InitGamepadFunctions() {
    Code_Function_AddRows(kGamepadRows);
    GamePad_Init();
}
