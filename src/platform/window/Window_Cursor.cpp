// The mouse cursor's shape and position, on SDL2.
#include "platform/window/Window_Cursor.h"

#include <SDL.h>

#include "platform/window/Window_SDL.h"
#include "platform/window/Window_System.h"

namespace {

// WINDOW_CURSOR_NONE would get the arrow from the default case, so the caller handles hiding
// before it asks for a shape.
SDL_SystemCursor SystemCursorOf(EWindowCursor shape) {
    switch (shape) {
        case WINDOW_CURSOR_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case WINDOW_CURSOR_BEAM: return SDL_SYSTEM_CURSOR_IBEAM;
        case WINDOW_CURSOR_SIZE_NESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case WINDOW_CURSOR_SIZE_NS: return SDL_SYSTEM_CURSOR_SIZENS;
        case WINDOW_CURSOR_SIZE_NWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case WINDOW_CURSOR_SIZE_WE: return SDL_SYSTEM_CURSOR_SIZEWE;
        case WINDOW_CURSOR_SIZE_ALL: return SDL_SYSTEM_CURSOR_SIZEALL;
        case WINDOW_CURSOR_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
        case WINDOW_CURSOR_WAIT_ARROW: return SDL_SYSTEM_CURSOR_WAITARROW;
        case WINDOW_CURSOR_HAND: return SDL_SYSTEM_CURSOR_HAND;
        case WINDOW_CURSOR_NO: return SDL_SYSTEM_CURSOR_NO;
        default: return SDL_SYSTEM_CURSOR_ARROW;  // arrow, up arrow, help
    }
}

}  // namespace

void Window_SetSystemCursor(EWindowCursor shape) {
    // Stored before any check, so Window_GetSystemCursor answers the last shape asked for even
    // when nothing could be shown.
    Window_System().cursorShape = shape;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        Window_System().cursorMade = nullptr;  // the video system took its cursors with it
        return;
    }
    // Hiding leaves cursorMade alone; the next shape that is created replaces and frees it.
    if (shape == WINDOW_CURSOR_NONE) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* cursor = SDL_CreateSystemCursor(SystemCursorOf(shape));
    // When creation fails, the earlier cursor stays set and stays owned by cursorMade.
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
        // The old cursor is freed only after the new one is set, so the cursor in use is not the
        // one freed.
        if (Window_System().cursorMade != nullptr) SDL_FreeCursor(Window_System().cursorMade);
        Window_System().cursorMade = cursor;
    }
    // Undoes an earlier hide, and runs even if creation failed.
    SDL_ShowCursor(SDL_ENABLE);
}

EWindowCursor Window_GetSystemCursor() { return Window_System().cursorShape; }

// A null window, or one without an SDL window, leaves the mouse where it is.
void Window_WarpMouse(PlatformWindow* window, int x, int y) {
    SDL_Window* sdl = window != nullptr ? Window_GetSDLWindow(window) : nullptr;
    if (sdl != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_WarpMouseInWindow(sdl, x, y);
}

void Window_WarpMouseGlobal(int x, int y) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_WarpMouseGlobal(x, y);
}
