// Gamepads and joysticks on SDL2.
#include "platform/input/Pad_Devices.h"

#include <SDL.h>
#include "platform/os/Sdl_Storage.h"
#include "platform/window/Window_System.h"

namespace {

// Compares instance ids, which stay with a device while it is connected; the device index can
// shift when another device comes or goes. Pad_OpenNew relies on this so that one pad does not
// take two slots.
bool IsOpen(SDL_JoystickID id) {
    for (SDL_GameController* pad : Window_System().pads)
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return true;
    return false;
}

// SDL counts stick y downwards. Taking -1 - y rather than -y keeps the result within 16 bits:
// -32768 gives 32767, where negation would give 32768. A centred 0 therefore reads -1.
int16_t Upwards(Sint16 sdl) { return int16_t(-1 - int(sdl)); }  // 32767 down -> -32768

// Scales 0..32767 to 0..255, rounding down: 16384 * 255 / 32767 gives 127, and 255 needs the full
// 32767.
uint8_t TriggerByte(Sint16 sdl) { return uint8_t(sdl <= 0 ? 0 : int(sdl) * 255 / 32767); }

}  // namespace

bool Pad_Start() {
    if (Window_System().padsStarted) return true;
    // Set before SDL_InitSubSystem so that it is in force when the joysticks start; with it, input
    // keeps coming while the window lacks the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SdlStorage_FreeAtExit();
    // A failed start leaves the flag false, so a later call tries again.
    Window_System().padsStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    return Window_System().padsStarted;
}

void Pad_OpenNew() {
    if (!Window_System().padsStarted) return;
    SDL_GameControllerUpdate();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i) || IsOpen(SDL_JoystickGetDeviceInstanceID(i))) continue;
        int slot = 0;
        while (slot < PAD_SLOTS && Window_System().pads[slot] != nullptr) ++slot;
        if (slot == PAD_SLOTS) return;
        // i is SDL's device index, not the slot. A failed open stores null, which leaves the slot
        // free for the next controller in the loop.
        Window_System().pads[slot] = SDL_GameControllerOpen(i);
    }
}

bool Pad_IsOpen(int slot) { return slot >= 0 && slot < PAD_SLOTS && Window_System().pads[slot] != nullptr; }

bool Pad_Read(int slot, SPadReading* r) {
    if (!Pad_IsOpen(slot)) return false;
    SDL_GameController* pad = Window_System().pads[slot];
    SDL_GameControllerUpdate();
    // A pulled pad is closed and its slot emptied, so Pad_OpenNew can fill it again. Both false
    // returns leave *r as it was.
    if (!SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        Window_System().pads[slot] = nullptr;
        return false;
    }
    // The index is the bit number in the mask: A at index 12 sets 0x1000. Indexes 10 and 11 hold
    // INVALID and leave their bits clear.
    static constexpr SDL_GameControllerButton kBits[16] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
        SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
    };
    r->buttons = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (kBits[bit] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(pad, kBits[bit]) != 0)
            r->buttons = uint16_t(r->buttons | (1u << bit));
    r->leftTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r->rightTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    r->thumbs[0] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    r->thumbs[1] = Upwards(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    r->thumbs[2] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    r->thumbs[3] = Upwards(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// 0 comes back only for a slot without an open pad. A pulled pad keeps its kind until Pad_Read or
// Pad_CloseAll empties the slot.
int Pad_Kind(int slot) {
    if (!Pad_IsOpen(slot)) return 0;
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(Window_System().pads[slot]))) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
        case SDL_JOYSTICK_TYPE_WHEEL: return 2;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
        case SDL_JOYSTICK_TYPE_GUITAR: return 6;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
        default: return 1;  // a game controller without a finer kind is a gamepad
    }
}

void Pad_Rumble(int slot, uint16_t left, uint16_t right) {
    // Renewed every step; the duration only covers a missed step or two.
    if (Pad_IsOpen(slot)) SDL_GameControllerRumble(Window_System().pads[slot], left, right, 250);
}

// The loop variables are references, so the nulls land in the shared window state. padsStarted is
// kept: devices can be opened again without another Pad_Start.
void Pad_CloseAll() {
    for (SDL_GameController*& pad : Window_System().pads) {
        if (pad != nullptr) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    for (SDL_Joystick*& joystick : Window_System().joysticks) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
}

bool Joystick_Read(int joystick, SJoystickReading* r) {
    if (!Window_System().padsStarted || joystick < 0 || joystick > 1) return false;
    SDL_JoystickUpdate();
    SDL_Joystick*& j = Window_System().joysticks[joystick];
    if (j != nullptr && !SDL_JoystickGetAttached(j)) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (j == nullptr) {
        // The number serves as SDL's device index only for opening; afterwards the stored handle
        // decides which device is read.
        if (joystick >= SDL_NumJoysticks()) return false;
        j = SDL_JoystickOpen(joystick);
        if (j == nullptr) return false;
    }
    *r = SJoystickReading{};
    r->axisCount = SDL_JoystickNumAxes(j);
    r->buttonCount = SDL_JoystickNumButtons(j);
    r->hasPov = SDL_JoystickNumHats(j) > 0;
    const char* name = SDL_JoystickName(j);
    r->name = name != nullptr ? std::string(name).substr(0, 31) : std::string();
    // Shifts the signed axis to 0..65535: -32768 gives 0 and 0 gives 32768. Axes the device lacks
    // keep their default of 32767.
    for (int a = 0; a < 6 && a < r->axisCount; ++a) r->axes[a] = uint32_t(int(SDL_JoystickGetAxis(j, a)) + 32768);
    for (int b = 0; b < 32 && b < r->buttonCount; ++b)
        if (SDL_JoystickGetButton(j, b) != 0) r->buttons |= 1u << b;
    if (r->hasPov) {
        static constexpr struct {
            Uint8 hat;
            uint32_t degrees100;
        } kHats[] = {
            {SDL_HAT_UP, 0},       {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000}, {SDL_HAT_RIGHTDOWN, 13500},
            {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
        };
        const Uint8 hat = SDL_JoystickGetHat(j, 0);
        // A centred hat matches no entry, so pov stays 65535. Up and right together give 4500,
        // which is 45 degrees.
        for (const auto& h : kHats)
            if (h.hat == hat) r->pov = h.degrees100;
    }
    return true;
}
