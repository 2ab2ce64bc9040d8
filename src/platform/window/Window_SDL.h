// Inside the platform layer: the SDL window behind a platform window (for
// the device layer's OpenGL context).
#pragma once

struct PlatformWindow;
struct SDL_Window;

SDL_Window* Window_GetSDLWindow(PlatformWindow* window);
