// Window messages, the quit message and the clipboard, on SDL2.
#include "platform/window/Window_Events.h"

#include <SDL.h>

#include "platform/window/Window_Clipboard.h"
#include "platform/window/Window_Keys.h"
#include "platform/window/Window_System.h"

namespace {

// SDL's button numbers to the window's: 1 left, 2 right, 3 middle; 0 others.
int ButtonOf(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// The first code point of UTF-8 text; -1 when it is not well formed.
int FirstCodePoint(const char* text, int* length) {
    // For 0xC3 0xA9 the lead byte gives 0xC3 & 0x1f = 3, and the second byte gives (3 << 6) | 0x29
    // = 233. The bytes are read as unsigned so that those from 0x80 up do not compare as negative
    // numbers.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int n = 0;
    int cp = 0;
    if (s[0] < 0x80) {
        n = 1;
        cp = s[0];
    } else if ((s[0] & 0xe0) == 0xc0) {
        n = 2;
        cp = s[0] & 0x1f;
    } else if ((s[0] & 0xf0) == 0xe0) {
        n = 3;
        cp = s[0] & 0x0f;
    } else if ((s[0] & 0xf8) == 0xf0) {
        n = 4;
        cp = s[0] & 0x07;
    } else
        return -1;
    for (int i = 1; i < n; ++i) {
        // The terminating zero also fails this test, so a sequence cut off by the end of the
        // string is refused before anything past the terminator is read.
        if ((s[i] & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    *length = n;
    return cp;
}

// Hands out the stored typed text one character per call, with textAt marking where the next call
// goes on. When it returns false the event has not been touched, so the caller may fill it from
// another message.
bool NextCharacter(SWindowEvent* event) {
    SWindowSystem& w = Window_System();
    while (w.textLeft[w.textAt] != '\0') {
        int length = 0;
        const int cp = FirstCodePoint(w.textLeft + w.textAt, &length);
        if (cp < 0) {
            // Malformed text ends the string here: the rest of it is dropped, and the next poll
            // goes straight to SDL's queue instead of meeting the same bytes again.
            w.textLeft[w.textAt] = '\0';
            return false;
        }
        w.textAt += length;
        *event = SWindowEvent{};
        event->kind = WINDOW_EVENT_TEXT;
        event->value = cp;
        return true;
    }
    return false;
}

void TranslateKey(const SDL_KeyboardEvent& k, SWindowEvent* event) {
    bool right = false;
    const int key = Key_VirtualFromSDL(k.keysym.scancode, k.keysym.sym, &right);
    // A key without a virtual-key code leaves the event as the caller set it, which in
    // Window_PollEvent is WINDOW_EVENT_OTHER.
    if (key == 0) return;
    event->kind = k.type == SDL_KEYDOWN ? WINDOW_EVENT_KEY_DOWN : WINDOW_EVENT_KEY_UP;
    event->key = key;
    event->right = right;
    event->repeat = k.repeat != 0;
    event->alt = (k.keysym.mod & KMOD_ALT) != 0;
}

// The finger's slot; a new finger takes a free one (-1 when all are taken or,
// when `take` is false, when the finger has none).
int FingerSlot(SDL_FingerID id, bool take) {
    // Fingers already known are looked for first, so a finger keeps one slot from touch to lift.
    // With A in slot 0 and B in slot 1, lifting A frees slot 0 for the next finger while B stays
    // in slot 1.
    SWindowSystem& w = Window_System();
    for (int i = 0; i < kFingerSlots; ++i)
        if (w.fingerUsed[i] && w.fingers[i] == id) return i;
    if (!take) return -1;
    for (int i = 0; i < kFingerSlots; ++i) {
        if (!w.fingerUsed[i]) {
            w.fingerUsed[i] = true;
            w.fingers[i] = id;
            return i;
        }
    }
    return -1;
}

void TranslateFinger(const SDL_TouchFingerEvent& f, SWindowEvent* event) {
    // Only a touch down may take a slot. A move or lift of a finger that got none, because all
    // were taken, is reported as WINDOW_EVENT_OTHER.
    const int slot = FingerSlot(f.fingerId, f.type == SDL_FINGERDOWN);
    if (slot < 0) return;
    // The slot is free again from here on, but its number still goes out with this touch-up event,
    // so the receiver can tell which finger left.
    if (f.type == SDL_FINGERUP) Window_System().fingerUsed[slot] = false;
    int w = 0, h = 0;
    // SDL gives finger positions as fractions of the window, so its size is needed to get client
    // coordinates: 0.5 across a window 800 wide is x = 400. When the window cannot be found the
    // size stays 0 and the touch is reported at 0, 0.
    if (SDL_Window* window = SDL_GetWindowFromID(f.windowID)) SDL_GetWindowSize(window, &w, &h);
    event->kind = f.type == SDL_FINGERDOWN ? WINDOW_EVENT_TOUCH_DOWN
                  : f.type == SDL_FINGERUP ? WINDOW_EVENT_TOUCH_UP
                                           : WINDOW_EVENT_TOUCH_MOVE;
    event->value = slot;
    event->x = int(f.x * float(w));
    event->y = int(f.y * float(h));
}

}  // namespace

// Reading clears the flag, so one request is answered once, however many window messages or calls
// of Window_RequestRepaint raised it in between.
bool Window_TakeRepaintRequest() {
    const bool requested = Window_System().repaintRequested;
    Window_System().repaintRequested = false;
    return requested;
}

void Window_RequestRepaint() { Window_System().repaintRequested = true; }

bool Window_PollEvent(SWindowEvent* event) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    // Characters left over from an earlier text message go out before the queue is read, which
    // keeps typed text ahead of the messages that came after it.
    if (NextCharacter(event)) return true;
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) return false;
    *event = SWindowEvent{};
    // Every message taken from the queue returns true, even one nothing below recognises. A caller
    // that polls until false therefore empties the queue and must not take WINDOW_EVENT_OTHER for
    // the end.
    event->kind = WINDOW_EVENT_OTHER;
    if (e.type == SDL_QUIT) {
        event->kind = WINDOW_EVENT_QUIT;
    } else if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            // These only raise the repaint flag; the event itself stays WINDOW_EVENT_OTHER.
            case SDL_WINDOWEVENT_MAXIMIZED: Window_System().repaintRequested = true; break;
            case SDL_WINDOWEVENT_CLOSE: event->kind = WINDOW_EVENT_CLOSE; break;
            // SDL sends this for a size change from the program as well as from the user, so both
            // are reported through this one case.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                Window_System().repaintRequested = true;
                event->kind = WINDOW_EVENT_RESIZED;
                event->width = e.window.data1;
                event->height = e.window.data2;
                break;
            case SDL_WINDOWEVENT_MINIMIZED: event->kind = WINDOW_EVENT_MINIMISED; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                event->kind = WINDOW_EVENT_FOCUS;
                event->value = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
                break;
            default: break;
        }
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        TranslateKey(e.key, event);
    } else if (e.type == SDL_TEXTINPUT) {
        // The text is copied because it lies in the local SDL_Event, while later characters are
        // handed out by later polls. Nothing unread is overwritten: the check at the top has
        // already found the old text used up.
        SDL_strlcpy(Window_System().textLeft, e.text.text, sizeof SWindowSystem::textLeft);
        Window_System().textAt = 0;
        if (!NextCharacter(event)) event->kind = WINDOW_EVENT_OTHER;
    } else if (e.type == SDL_MOUSEMOTION) {
        event->kind = WINDOW_EVENT_MOUSE_MOVE;
        event->x = e.motion.x;
        event->y = e.motion.y;
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        const int button = ButtonOf(e.button.button);
        // Other buttons, such as the side buttons of a mouse, stay WINDOW_EVENT_OTHER.
        if (button != 0) {
            event->kind = e.type == SDL_MOUSEBUTTONDOWN ? WINDOW_EVENT_MOUSE_DOWN : WINDOW_EVENT_MOUSE_UP;
            event->value = button;
            event->x = e.button.x;
            event->y = e.button.y;
        }
    } else if (e.type == SDL_MOUSEWHEEL) {
        int delta = e.wheel.y;
        // With a flipped wheel SDL reports the opposite sign, so -1 becomes 1 and positive keeps
        // meaning away from the user.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        event->kind = WINDOW_EVENT_WHEEL;
        event->value = delta;
    } else if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION) {
        TranslateFinger(e.tfinger, event);
    } else if (e.type == SDL_JOYDEVICEADDED || e.type == SDL_JOYDEVICEREMOVED || e.type == SDL_CONTROLLERDEVICEADDED ||
               e.type == SDL_CONTROLLERDEVICEREMOVED) {
        // SDL announces a gamepad both as a joystick and as a controller, so plugging in one
        // device can give more than one of these events.
        event->kind = WINDOW_EVENT_DEVICES;
    }
    return true;
}

void Window_StartTextInput() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && !SDL_IsTextInputActive()) SDL_StartTextInput();
}

void Window_CaptureMouse(bool capture) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void Window_ShowCursor(bool shown) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window_GetCursorScreenPosition(int* x, int* y) {
    int px = 0, py = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetGlobalMouseState(&px, &py);
    *x = px;
    *y = py;
}

bool Window_KeyDownNow(int virtualKey) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    // Codes 1 to 3 are answered here and never reach the keyboard table: 1 and 2 read the left and
    // right mouse button, 3 is always false.
    if (virtualKey >= 1 && virtualKey <= 3) {
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        const Uint32 masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, 0};
        return virtualKey < 3 && (buttons & masks[virtualKey - 1]) != 0;
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const SDL_Keymod mod = SDL_GetModState();
    // Shift, Ctrl and Alt are read from the modifier state because the table lookup returns only
    // the first key of a code, which would miss the right-hand one.
    switch (virtualKey) {
        case 16: return (mod & KMOD_SHIFT) != 0;
        case 17: return (mod & KMOD_CTRL) != 0;
        case 18: return (mod & KMOD_ALT) != 0;
        default: break;
    }
    const int scancode = Key_ScancodeFromVirtual(virtualKey);
    // Scan code 0 means no key gives this code, and the upper bound keeps the index inside SDL's
    // array.
    return scancode > 0 && scancode < count && keys[scancode] != 0;
}

bool Window_NumLockOn() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && (SDL_GetModState() & KMOD_NUM) != 0; }

bool Window_HasClipboardText() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE; }

std::string Window_GetClipboardText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::string();
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    // SDL allocates the returned text, so it is released with SDL_free once the string holds its
    // own copy.
    SDL_free(text);
    return result;
}

bool Window_PostQuit() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_Event e{};
    e.type = SDL_QUIT;
    // SDL_PushEvent answers 1 only when the event was queued; 0 means an event filter dropped it
    // and a negative value is an error.
    return SDL_PushEvent(&e) == 1;
}

bool Window_SetClipboardText(const char* text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (SDL_SetClipboardText(text != nullptr ? text : "") != 0) return false;
    // Ownership is noted only after SDL took the text, so a failed call leaves the earlier note as
    // it was.
    Clipboard_NoteOwner();
    return true;
}

bool Video_HoldGLDriver() {
    SWindowSystem& w = Window_System();
    if (w.glDriverHeld) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    // SDL counts the loads of the driver, and this one is kept without a matching unload, so
    // windows coming and going do not bring the count to zero. After a failure the flag stays
    // false and a later call tries again.
    w.glDriverHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    return w.glDriverHeld;
}
