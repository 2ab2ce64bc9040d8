// The window messages of the operating system, taken one at a time from its
// queue. Only what the run loop acts on is told apart; every other message is
// taken and reported as EVENT_OTHER so that the queue drains.
#pragma once

enum EWindowEventKind {
    WINDOW_EVENT_NONE,
    WINDOW_EVENT_QUIT,    // the application is asked to quit (the last window closed, a signal)
    WINDOW_EVENT_CLOSE,   // a window's close button
    WINDOW_EVENT_RESIZED, // a window's client size changed: width, height
    WINDOW_EVENT_FOCUS,   // a window gained (value 1) or lost (value 0) the keyboard focus
    WINDOW_EVENT_OTHER,
};

struct SWindowEvent {
    EWindowEventKind kind = WINDOW_EVENT_NONE;
    int width = 0, height = 0;
    int value = 0;
};

// Takes the next message from the queue; false when the queue is empty or the
// video system is not running.
bool Window_PollEvent(SWindowEvent* event);

// Puts a quit message on the queue (the next poll reports WINDOW_EVENT_QUIT);
// without a running video system nothing is queued and false is answered.
bool Window_PostQuit();

// Puts the text on the clipboard as plain text; false when it cannot.
bool Window_SetClipboardText(const char* text);

// Loads the OpenGL driver once and keeps it for the rest of the process, so
// that windows made and destroyed pass after pass do not load and unload it
// (a driver unloaded while it still holds memory leaves that memory behind).
// Needs the video system started; false when the driver cannot be loaded.
bool Video_HoldGLDriver();
