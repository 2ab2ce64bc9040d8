// Window messages, the quit message and the clipboard, on SDL2.
#include "platform/window/Window_Events.h"

#include <SDL.h>

bool Window_PollEvent(SWindowEvent* event) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) return false;
    *event = SWindowEvent{};
    event->kind = WINDOW_EVENT_OTHER;
    if (e.type == SDL_QUIT) {
        event->kind = WINDOW_EVENT_QUIT;
    } else if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                event->kind = WINDOW_EVENT_CLOSE;
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                event->kind = WINDOW_EVENT_RESIZED;
                event->width = e.window.data1;
                event->height = e.window.data2;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                event->kind = WINDOW_EVENT_FOCUS;
                event->value = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return true;
}

bool Window_PostQuit() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_Event e{};
    e.type = SDL_QUIT;
    return SDL_PushEvent(&e) == 1;
}

bool Window_SetClipboardText(const char* text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}

bool Video_HoldGLDriver() {
    static bool held = false;
    if (held) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    held = SDL_GL_LoadLibrary(nullptr) == 0;
    return held;
}
