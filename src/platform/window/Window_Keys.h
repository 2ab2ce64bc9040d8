// The virtual-key codes game code sees (vk_*), from SDL's keys. Letters and
// digits follow the keyboard layout (the key code); every other key follows
// its position (the scan code). Keypad keys give the keypad codes whether or
// not Num Lock is on. The left and right Shift, Ctrl and Alt keys give the
// shared codes 16, 17 and 18; the window layer adds the sided codes.
#pragma once

// 0 for a key without a virtual-key code. *right is set for the right-hand
// Shift, Ctrl and Alt keys (may be null).
int Key_VirtualFromSDL(int sdlScancode, int sdlKeycode, bool* right);
// The SDL scan code of a virtual-key code (the first key that gives it), 0
// when none does.
int Key_ScancodeFromVirtual(int virtualKey);
