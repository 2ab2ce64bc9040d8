// The "Gamepad.." group.
#include "builtins/Builtin_Registrars.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", 0, nullptr},
    {"gamepad_get_device_count", 0, nullptr},
    {"gamepad_is_connected", 1, nullptr},
    {"gamepad_get_description", 1, nullptr},
    {"gamepad_get_button_threshold", 1, nullptr},
    {"gamepad_set_button_threshold", 2, nullptr},
    {"gamepad_get_axis_deadzone", 1, nullptr},
    {"gamepad_set_axis_deadzone", 2, nullptr},
    {"gamepad_button_count", 1, nullptr},
    {"gamepad_axis_count", 1, nullptr},
    {"gamepad_button_check", 2, nullptr},
    {"gamepad_button_check_pressed", 2, nullptr},
    {"gamepad_button_check_released", 2, nullptr},
    {"gamepad_button_value", 2, nullptr},
    {"gamepad_axis_value", 2, nullptr},
    {"gamepad_set_vibration", 3, nullptr},
    {"gamepad_set_colour", 2, nullptr},
    {"gamepad_set_color", 2, nullptr},
};

}  // namespace

void InitGamepadFunctions() { Code_Function_AddRows(kGamepadRows); }
