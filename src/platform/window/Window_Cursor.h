// The mouse cursor's shape: one of the system's cursors, or none (hidden).
#pragma once

enum EWindowCursor {
    WINDOW_CURSOR_ARROW,
    WINDOW_CURSOR_NONE,  // hidden
    WINDOW_CURSOR_CROSS,
    WINDOW_CURSOR_BEAM,
    WINDOW_CURSOR_SIZE_NESW,
    WINDOW_CURSOR_SIZE_NS,
    WINDOW_CURSOR_SIZE_NWSE,
    WINDOW_CURSOR_SIZE_WE,
    WINDOW_CURSOR_SIZE_ALL,
    WINDOW_CURSOR_UP_ARROW,
    WINDOW_CURSOR_WAIT,
    WINDOW_CURSOR_WAIT_ARROW,  // working in the background
    WINDOW_CURSOR_HAND,
    WINDOW_CURSOR_NO,
    WINDOW_CURSOR_HELP,
};

// Makes the shape the cursor of every window of the program. Where the system
// has no such shape the arrow stands in; without a display it does nothing.
void Window_SetSystemCursor(EWindowCursor shape);
// The last shape set (the arrow at start).
EWindowCursor Window_GetSystemCursor();
struct PlatformWindow;
// Puts the cursor at a point of the window's client area, or of the desktop.
void Window_WarpMouse(PlatformWindow* window, int x, int y);
void Window_WarpMouseGlobal(int x, int y);
