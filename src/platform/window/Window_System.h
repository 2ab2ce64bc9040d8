// Inside the platform layer: the state of the SDL side of the platform, one
// object: how often video was started, whether the OpenGL driver is held, the
// cursor this layer made, what the event queue keeps between polls (text not
// handed out yet, the fingers touching, a repaint asked for), the game
// controllers opened, the worker that loads the video driver ahead, the X
// error handler the runner's stands in front of and the clipboard's owner. Made on first use and kept for the process,
// as SDL's subsystems are; the window and pad calls reach it through Window_System.
#pragma once

#include <SDL.h>

#include <mutex>
#include <thread>

#include "platform/input/Pad_Devices.h"
#include "platform/window/Window_Cursor.h"

constexpr int kFingerSlots = 127;

struct SWindowSystem {
    int videoStarts = 0;
    bool glDriverHeld = false;
    EWindowCursor cursorShape = WINDOW_CURSOR_ARROW;
    SDL_Cursor* cursorMade = nullptr;  // the cursor this layer made and set last
    // Text of one SDL text event not yet handed out: each poll gives one
    // character of it.
    char textLeft[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1] = {};
    int textAt = 0;
    // Fingers on the window, each kept in a slot while it touches.
    SDL_FingerID fingers[kFingerSlots] = {};
    bool fingerUsed[kFingerSlots] = {};
    bool repaintRequested = true;
    // The game controllers opened, by slot, and the joysticks.
    bool padsStarted = false;
    SDL_GameController* pads[PAD_SLOTS] = {};
    SDL_Joystick* joysticks[2] = {};
    // The worker that loads the video driver ahead of the window.
    std::mutex preloadLock;
    std::thread preloadWorker;
    bool preloadStarted = false;
    // The X error handler that was in place before the runner's
    // (Window_GuardX11Errors), as Xlib's handler type.
    bool x11ErrorsGuarded = false;
    void* x11ErrorsBefore = nullptr;
    // The X window that owned the clipboard when the runner last set its
    // text (an X window id; 0 when none), for the hand-over to a clipboard
    // manager as the window goes (Window_Clipboard.h), and the Xlib calls
    // of the hand-over, loaded at its first use (null when that failed).
    unsigned long clipboardOwner = 0;
    bool clipboardXlibTried = false;
    struct SClipboardXlib* clipboardXlib = nullptr;
};

SWindowSystem& Window_System();
