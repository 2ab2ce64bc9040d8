// The virtual-key table of the platform layer.
#include "platform/window/Window_Keys.h"

#include <SDL.h>

namespace {

// One row pairs a key's position with its virtual-key code, and the table is searched in both
// directions. Several keys may share a code (13 is Return and keypad Enter), and the reverse
// search takes the first row, so the order of such rows matters: the main Return key and the
// left-hand Shift, Ctrl and Alt must stay ahead of their partners.
struct SKeyRow {
    SDL_Scancode scancode;
    int virtualKey;
};

// Keys by position. Letters and digits come from the key code first (the
// layout); their rows here serve keys whose code is not a letter or digit.
constexpr SKeyRow kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_SELECT, 41},
    {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65},
    {SDL_SCANCODE_B, 66},
    {SDL_SCANCODE_C, 67},
    {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69},
    {SDL_SCANCODE_F, 70},
    {SDL_SCANCODE_G, 71},
    {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73},
    {SDL_SCANCODE_J, 74},
    {SDL_SCANCODE_K, 75},
    {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77},
    {SDL_SCANCODE_N, 78},
    {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81},
    {SDL_SCANCODE_R, 82},
    {SDL_SCANCODE_S, 83},
    {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85},
    {SDL_SCANCODE_V, 86},
    {SDL_SCANCODE_W, 87},
    {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89},
    {SDL_SCANCODE_Z, 90},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},
    {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_COMMA, 108},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DECIMAL, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},
    {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},
    {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},
    {SDL_SCANCODE_F14, 125},
    {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127},
    {SDL_SCANCODE_F17, 128},
    {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130},
    {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133},
    {SDL_SCANCODE_F23, 134},
    {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_AUDIOMUTE, 173},
    {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 175},
    {SDL_SCANCODE_AUDIONEXT, 176},
    {SDL_SCANCODE_AUDIOPREV, 177},
    {SDL_SCANCODE_AUDIOSTOP, 178},
    {SDL_SCANCODE_AUDIOPLAY, 179},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

}  // namespace

int Key_VirtualFromSDL(int sdlScancode, int sdlKeycode, bool* right) {
    // This is written before any lookup, so the caller gets a definite true or false even when the
    // key turns out to have no code and 0 is returned.
    if (right != nullptr)
        *right =
            sdlScancode == SDL_SCANCODE_RSHIFT || sdlScancode == SDL_SCANCODE_RCTRL || sdlScancode == SDL_SCANCODE_RALT;
    // This relies on SDL numbering the keypad's operators, Enter, digits and period in one
    // unbroken run. Keys in it skip the key code tests and are found by position, so keypad 5
    // gives 101 and not the 53 of the digit row.
    const bool keypad = sdlScancode >= SDL_SCANCODE_KP_DIVIDE && sdlScancode <= SDL_SCANCODE_KP_PERIOD;
    if (!keypad) {
        // SDL's letter key codes are lower case while virtual-key codes are the capitals, so 'a'
        // (97) becomes 65. On a French layout the key at SDL_SCANCODE_Q has the key code 'a' and
        // therefore gives 65, not the 81 of its row.
        if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return sdlKeycode - 'a' + 'A';
        // The characters '0' to '9' are 48 to 57, the same numbers as their virtual-key codes, so
        // no conversion is needed. A layout whose digit row types other characters unshifted falls
        // through to the table: the key at SDL_SCANCODE_1 with the code '&' still gives 49.
        if (sdlKeycode >= '0' && sdlKeycode <= '9') return sdlKeycode;
    }
    for (const SKeyRow& row : kKeys)
        if (row.scancode == sdlScancode) return row.virtualKey;
    // TranslateKey takes 0 as the sign to report no key event, so no row may use 0 as its
    // virtual-key code.
    return 0;
}

// Searches the table first and the sided codes after it. Since the first matching row wins, 13
// gives the main Return key, 16 the left Shift and 110 SDL_SCANCODE_KP_PERIOD.
int Key_ScancodeFromVirtual(int virtualKey) {
    for (const SKeyRow& row : kKeys)
        if (row.virtualKey == virtualKey) return row.scancode;
    // The sided codes 160 to 165 have no rows, because Key_VirtualFromSDL gives the shared codes
    // 16 to 18 for these keys. They are resolved only in this direction, which lets
    // Window_KeyDownNow ask for one particular side.
    switch (virtualKey) {
        case 0xa0: return SDL_SCANCODE_LSHIFT;
        case 0xa1: return SDL_SCANCODE_RSHIFT;
        case 0xa2: return SDL_SCANCODE_LCTRL;
        case 0xa3: return SDL_SCANCODE_RCTRL;
        case 0xa4: return SDL_SCANCODE_LALT;
        case 0xa5: return SDL_SCANCODE_RALT;
        default: return 0;
    }
}
