// Inside the platform layer: what the runner put on the clipboard outlives
// the process where a clipboard manager runs. On X11 the clipboard is the
// owner's: its text is asked of the runner at each paste and goes when the
// runner ends. The desktop's clipboard manager (the owner of the
// CLIPBOARD_MANAGER selection) takes a copy when asked to save it.
#pragma once

#include <SDL.h>

// Notes the clipboard's owner after the runner set its text (SDL owns it
// through a window of its own).
void Clipboard_NoteOwner();

// When the clipboard still holds the runner's text and a clipboard manager
// runs, asks the manager to save it and answers its requests for the text
// (SDL answers them as events are pumped) until it is done, at most
// `waitMs` milliseconds. `window` is one of the runner's windows: the
// manager's answer comes to it.
void Clipboard_HandToManager(SDL_Window* window, int waitMs);

// The longest the hand-over waits for the manager.
constexpr int kClipboardHandOverMs = 2000;
