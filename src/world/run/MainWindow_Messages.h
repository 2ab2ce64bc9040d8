// The main window's message handling: keys, characters, mouse buttons,
// capture, the wheel, focus, resizing, Alt+Enter and device changes go to
// the input state and the run state as they arrive.
#pragma once

struct SWindowEvent;

struct SMainWindowState {
    bool active = true;    // the window has the keyboard focus
    bool resized = false;  // a new size waits for the device
    int pendingWidth = -1, pendingHeight = -1;
    int captureCount = 0;                                          // mouse buttons held
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // 0 or below: no limit
};
// The game keeps it (CGame::mainWindow, world/run/Game.h).

// A new window: the state back to its start.
void MainWindow_Reset();
// Handles one message; quit and close are the pump's.
void MainWindow_Message(const SWindowEvent& event);
