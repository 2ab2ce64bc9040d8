// The window messages of the operating system, taken one at a time from its
// queue. Only what the run loop acts on is told apart; every other message is
// taken and reported as EVENT_OTHER so that the queue drains.
#pragma once

#include <string>

enum EWindowEventKind {
    WINDOW_EVENT_NONE,
    WINDOW_EVENT_QUIT,        // the application is asked to quit (the last window closed, a signal)
    WINDOW_EVENT_CLOSE,       // a window's close button
    WINDOW_EVENT_RESIZED,     // a window's client size changed: width, height
    WINDOW_EVENT_FOCUS,       // a window gained (value 1) or lost (value 0) the keyboard focus
    WINDOW_EVENT_KEY_DOWN,    // key: virtual-key code; repeat; right: the right-hand Shift, Ctrl or Alt; alt held
    WINDOW_EVENT_KEY_UP,      // key, right
    WINDOW_EVENT_TEXT,        // value: one typed character (a code point)
    WINDOW_EVENT_MOUSE_MOVE,  // x, y in the client area
    WINDOW_EVENT_MOUSE_DOWN,  // value: 1 left, 2 right, 3 middle; x, y
    WINDOW_EVENT_MOUSE_UP,    // value, x, y
    WINDOW_EVENT_WHEEL,       // value: positive away from the user, negative towards
    WINDOW_EVENT_DEVICES,     // a joystick or gamepad was plugged in or out
    WINDOW_EVENT_MINIMISED,   // the window was minimised
    WINDOW_EVENT_TOUCH_DOWN,  // value: the finger's slot 0..126; x, y in the client area
    WINDOW_EVENT_TOUCH_MOVE,  // value, x, y
    WINDOW_EVENT_TOUCH_UP,    // value, x, y
    WINDOW_EVENT_OTHER,
};

struct SWindowEvent {
    EWindowEventKind kind = WINDOW_EVENT_NONE;
    int width = 0, height = 0;
    int value = 0;
    int key = 0;
    bool repeat = false;
    bool right = false;
    bool alt = false;
    int x = 0, y = 0;
};

// Takes the next message from the queue; false when the queue is empty or the
// video system is not running.
bool Window_PollEvent(SWindowEvent* event);

// Whether the window has been shown, uncovered or resized since the last
// call (true the first time): its contents must then be drawn again even
// when the picture has not changed. Clears the request.
bool Window_TakeRepaintRequest();
// Asks for that: the next present copies the picture to the window again.
void Window_RequestRepaint();

// Typed text arrives only while text input is on (the window turns it on).
void Window_StartTextInput();

// Mouse capture while buttons are held; the cursor shown or hidden. Where the
// system cannot (no display) these do nothing.
void Window_CaptureMouse(bool capture);
void Window_ShowCursor(bool shown);
// The cursor's position on the screen.
void Window_GetCursorScreenPosition(int* x, int* y);

// Whether the operating system reports the virtual key down at this moment,
// and whether Num Lock is on.
bool Window_KeyDownNow(int virtualKey);
bool Window_NumLockOn();

// Puts a quit message on the queue (the next poll reports WINDOW_EVENT_QUIT);
// without a running video system nothing is queued and false is answered.
bool Window_PostQuit();

// Puts the text on the clipboard as plain text; false when it cannot.
bool Window_SetClipboardText(const char* text);
// Before the process ends without closing its window (a fatal error): what
// the runner put on the clipboard goes to the desktop's clipboard manager,
// where one runs (closing the window does the same).
void Window_KeepClipboard();
bool Window_HasClipboardText();
// The clipboard's text (UTF-8); empty when there is none.
std::string Window_GetClipboardText();

// Loads the OpenGL driver once and keeps it for the rest of the process, so
// that windows made and destroyed pass after pass do not load and unload it
// (a driver unloaded while it still holds memory leaves that memory behind).
// Needs the video system started; false when the driver cannot be loaded.
bool Video_HoldGLDriver();
