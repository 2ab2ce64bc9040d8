// Gamepads and joysticks of the system, on SDL2. Gamepads are the devices
// SDL knows as game controllers, read in the shape of the game's pad layer:
// a 16-bit button mask (pad up, down, left, right, start, back, left and
// right stick press, left and right shoulder, two unused bits, A, B, X, Y),
// triggers as bytes 0 to 255 and the four stick values as signed 16-bit
// numbers with positive y upwards. Joysticks 1 and 2 are the system's first
// two joysticks, read raw.
#pragma once

#include <cstdint>
#include <string>

// Starts SDL's joystick and game-controller support (once); false when it
// cannot start.
bool Pad_Start();

enum { PAD_SLOTS = 4 };

struct SPadReading {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbs[4] = {0, 0, 0, 0};  // left x, left y, right x, right y
};

// Opens every game controller not open yet in the first free slot.
void Pad_OpenNew();
// Reads the pad of a slot; false (and the slot freed) when it is gone.
bool Pad_Read(int slot, SPadReading* reading);
bool Pad_IsOpen(int slot);
// The kind of the pad: 1 gamepad, 2 wheel, 3 arcade stick, 4 flight stick,
// 5 dance pad, 6 guitar, 8 drum kit; 0 unknown.
int Pad_Kind(int slot);
// Motor strengths 0 to 65535.
void Pad_Rumble(int slot, uint16_t left, uint16_t right);
// Closes every pad.
void Pad_CloseAll();

// A raw joystick reading: axes 0 to 65535 (centre 32767), the button mask,
// the point of view in hundredths of a degree (65535 centred).
struct SJoystickReading {
    uint32_t axes[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x, y, z, r, u, v
    uint32_t buttons = 0;
    uint32_t pov = 65535;
    int axisCount = 0, buttonCount = 0;
    bool hasPov = false;
    std::string name;
};
// Joystick 0 or 1; false when it is not there.
bool Joystick_Read(int joystick, SJoystickReading* reading);
