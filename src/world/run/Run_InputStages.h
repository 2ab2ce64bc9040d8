// The stages of a step that turn the step's input into events: keyboard,
// key-press and key-release events; the mouse's button, press, release,
// enter, leave and wheel events; and the joystick subtypes of the mouse
// event.
#pragma once

void Run_KeyboardEvents();
void HandleMouse();
void Run_JoystickEvents();
// Looks for joysticks 1 and 2 again.
void Joystick_Detect();
// Asks for a new joystick detection at the next joystick stage.
void Joystick_RequestDetect();
// The joystick presence flags: bit 0 joystick 1, bit 1 joystick 2, bit 16 a
// detection is due.
unsigned Joystick_PresenceFlags();
