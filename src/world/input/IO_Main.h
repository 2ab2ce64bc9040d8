// Keyboard and mouse input as game code sees it during a step.
//
// The window's message handling writes a pending copy of the state at any
// time between steps (the IO_On* hooks). Once per step IO_Update latches the
// pending copy into the current one, which builtins, builtin variables and
// the input stages read for the rest of the step. The update can instead
// replay the current copy from a recording file (-playback) and can append
// it to one (-record).
//
// Keys are virtual-key codes 0..255 (vk_*), mouse devices 0..9 and buttons
// 1..3; anything outside these ranges reads 0 and is never written.
#pragma once

#include <cstdint>

enum : int { IO_KEY_COUNT = 256, IO_DEVICE_COUNT = 10, IO_STRING_LENGTH = 1024 };

// The state of one copy (current or pending); also one recorded step.
struct SInputState {
    int16_t lastchar;
    uint16_t string[IO_STRING_LENGTH + 1];  // UTF-16 units, 0-terminated
    int32_t lastkey;
    int32_t key;
    uint8_t held[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    int32_t lastbutton[IO_DEVICE_COUNT];
    int32_t button[IO_DEVICE_COUNT];
    uint8_t mheld[IO_DEVICE_COUNT][3];
    uint8_t mreleased[IO_DEVICE_COUNT][3];
    uint8_t mpressed[IO_DEVICE_COUNT][3];
    uint8_t wheelup[IO_DEVICE_COUNT];
    uint8_t wheeldown[IO_DEVICE_COUNT];
    int32_t cursor[2];
    int32_t mousex[IO_DEVICE_COUNT];
    int32_t mousey[IO_DEVICE_COUNT];
    int32_t recordedMousex, recordedMousey;
};

// The pointer records the window's message handling keeps: record 0 is the
// mouse (state bit 31 while the left button is down), records 1 and up the
// fingers touching the window. Each step the virtual buttons test them.
struct SPointerRecord {
    uint32_t state;
    int32_t x, y;
    int32_t word3;
    int32_t word4;
};
enum : int { IO_POINTER_RECORDS = 128 };
// The pass's IO_POINTER_RECORDS pointer records.
SPointerRecord* IO_PointerRecords();

// The current state (read-only outside the input layer).
const SInputState& IO_State();

// ---- Life cycle and the step
// Clears the state, resets the key map and opens the recording or playback
// file named on the command line (playback wins when both are named).
void IO_Init();
void IO_Update();
void IO_Shutdown();
// Closes the recording or playback file (a recording complete on disk).
void IO_CloseRecording();
// True while a recording file is being played back.
bool IO_IsPlayingBack();

// ---- Hooks for the window's message handling
void IO_OnKeyDown(int virtualKey, bool repeat);
void IO_OnKeyUp(int virtualKey);
void IO_OnChar(int character);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseMove(int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// A finger (slot 0..126) touching, moving on or leaving the window.
void IO_OnTouch(int finger, bool down, int x, int y);

// The last key and last button as the hooks recorded them (not latched yet):
// what the waiting builtins watch.
int IO_PendingLastKey();
int IO_PendingLastButton();

// ---- Keyboard
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
void IO_ClearKey(int key);
// Sets (never clears) the current step's flags of a key 1..255 or of device
// 0's mouse button 1..3, as the virtual buttons press them.
void IO_SetKeyFlags(int key, bool pressed, bool held, bool released);
void IO_SetMouseButtonFlags(int button, bool pressed, bool held, bool released);
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int value);
void IO_ResetKeyMap();
int IO_GetLastChar();
void IO_SetLastChar(int byte);
// UTF-8; valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int IO_GetLastKey();
void IO_SetLastKey(int value);
int IO_GetKey();
void IO_SetKey(int value);

// ---- Mouse (device 0 is the mouse)
int IO_GetLastButton(int device);
void IO_SetLastButton(int value, int device);
int IO_GetMouseButton(int device);
void IO_SetMouseButton(int value, int device);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
void IO_ClearMouseButton(int button, int device);
// The position in the window's client area.
int IO_MouseX(int device);
int IO_MouseY(int device);

void IO_Clear();
