// The platform window and the displays, on SDL2.
#include "platform/window/Window_Main.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/os/Sdl_Storage.h"
#include "platform/window/Video_Preload.h"
#include "platform/window/Window_Clipboard.h"
#include "platform/window/Window_SDL.h"
#include "platform/window/Window_System.h"
#include "platform/window/Window_X11Errors.h"

// The header only declares this type, which keeps SDL out of the code that includes it.
// Window_Create allocates it and Window_Destroy frees it together with the SDL window it owns.
struct PlatformWindow {
    SDL_Window* sdl = nullptr;
};

namespace {
SWindowSystem* g_windowSystem = nullptr;  // the video system's state, made on first use

bool HaveDisplayServer() {
    // A variable that is set but empty counts as no display, the same as one that is not set.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}
}  // namespace

// The state is made once and not deleted here, so references to it stay valid across video stops
// and restarts. The creation takes no lock, so the first call must not race with another thread.
SWindowSystem& Window_System() {
    if (g_windowSystem == nullptr) g_windowSystem = new SWindowSystem();
    return *g_windowSystem;
}

bool Video_Start() {
    // Only the first start initialises SDL; later ones just count, and each needs its own
    // Video_Stop. After two starts and one stop the video system is still running.
    if (Window_System().videoStarts > 0) {
        ++Window_System().videoStarts;
        return true;
    }
    // The driver loaded ahead (if it was) is complete before SDL may load it.
    Video_FinishPreload();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A driver named in the environment takes precedence over the offscreen choice. The hint has
    // to be set before SDL_InitSubSystem, which is where SDL picks its driver.
    if ((driver == nullptr || *driver == '\0') && !HaveDisplayServer()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SdlStorage_FreeAtExit();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Video could not start: %s\n", SDL_GetError());
        // The count is still 0 here, so the next call tries the whole start again.
        return false;
    }
    Window_System().videoStarts = 1;
    Window_GuardX11Errors();
    return true;
}

void Video_Stop() {
    // A stop without a start is ignored, so the count cannot fall below zero.
    if (Window_System().videoStarts == 0) return;
    if (--Window_System().videoStarts == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

PlatformWindow* Window_Create(const char* caption, int width, int height, unsigned flags) {
    if (!Video_Start()) return nullptr;
    // SDL's GL attributes are global and outlive a window, so values set elsewhere are cleared
    // first. They must be in place before SDL_CreateWindow, which uses them to choose the window's
    // pixel format.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No depth or stencil bits are requested for the window's own framebuffer; rendering that
    // needs them has to bring its own buffers.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 sdlFlags = SDL_WINDOW_OPENGL;
    if (flags & WINDOW_HIDDEN) sdlFlags |= SDL_WINDOW_HIDDEN;
    if (flags & WINDOW_RESIZABLE) sdlFlags |= SDL_WINDOW_RESIZABLE;
    if (flags & WINDOW_FULLSCREEN) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & WINDOW_BORDERLESS) sdlFlags |= SDL_WINDOW_BORDERLESS;
    // A null caption becomes an empty one and a side of 0 or less becomes 1, so SDL is not given
    // an empty size.
    SDL_Window* sdl =
        SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         width > 0 ? width : 1, height > 0 ? height : 1, sdlFlags);
    if (sdl == nullptr) {
        std::fprintf(stderr, "The window could not be created: %s\n", SDL_GetError());
        // Gives back the start taken at the top; otherwise each failed window would keep the video
        // system running.
        Video_Stop();
        return nullptr;
    }
    auto* window = new PlatformWindow();
    window->sdl = sdl;
    return window;
}

void Window_Destroy(PlatformWindow* window) {
    if (window == nullptr) return;
    // What the runner put on the clipboard (an error report Copy put there)
    // stays with the desktop's clipboard manager, where one runs.
    Clipboard_HandToManager(window->sdl, kClipboardHandOverMs);
    // The order matters: the clipboard hand-over above still uses the SDL window, and Video_Stop
    // below may shut down the video system the window belongs to.
    SDL_DestroyWindow(window->sdl);
    delete window;
    Video_Stop();
}

SDL_Window* Window_GetSDLWindow(PlatformWindow* window) { return window != nullptr ? window->sdl : nullptr; }

void Window_Show(PlatformWindow* window) {
    if (window != nullptr) SDL_ShowWindow(window->sdl);
}

void Window_SetCaption(PlatformWindow* window, const char* caption) {
    if (window != nullptr) SDL_SetWindowTitle(window->sdl, caption != nullptr ? caption : "");
}

void Window_GetClientSize(PlatformWindow* window, int* width, int* height) {
    int w = 0, h = 0;
    if (window != nullptr) SDL_GetWindowSize(window->sdl, &w, &h);
    // Either pointer may be null when only one side is wanted. A null window gives 0 by 0.
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

void Window_SetClientSize(PlatformWindow* window, int width, int height) {
    if (window != nullptr && width > 0 && height > 0) SDL_SetWindowSize(window->sdl, width, height);
}

namespace {
// SDL has no "no limit": a side without one gets the widest range it takes.
constexpr int kNoMinimum = 1, kNoMaximum = 16384;
}  // namespace

void Window_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    if (window == nullptr) return;
    // SDL refuses limits of 0 or less, so "no limit" is sent as 1 for a minimum and 16384 for a
    // maximum. Limits of 640, 0, 0, 0 reach SDL as a minimum of 640 x 1 and a maximum of 16384 x
    // 16384.
    SDL_SetWindowMinimumSize(window->sdl, std::max(minWidth, kNoMinimum), std::max(minHeight, kNoMinimum));
    SDL_SetWindowMaximumSize(window->sdl, maxWidth > 0 ? maxWidth : kNoMaximum, maxHeight > 0 ? maxHeight : kNoMaximum);
}

void Window_GetSizeLimits(PlatformWindow* window, int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) {
    int a = 0, b = 0, c = 0, d = 0;
    if (window != nullptr) {
        SDL_GetWindowMinimumSize(window->sdl, &a, &b);
        SDL_GetWindowMaximumSize(window->sdl, &c, &d);
    }
    *minWidth = a <= kNoMinimum ? 0 : a;
    *minHeight = b <= kNoMinimum ? 0 : b;
    *maxWidth = c >= kNoMaximum ? 0 : c;
    *maxHeight = d >= kNoMaximum ? 0 : d;
}

void Window_GetPosition(PlatformWindow* window, int* x, int* y) {
    int px = 0, py = 0;
    if (window != nullptr) SDL_GetWindowPosition(window->sdl, &px, &py);
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
}

void Window_SetPosition(PlatformWindow* window, int x, int y) {
    if (window != nullptr) SDL_SetWindowPosition(window->sdl, x, y);
}

void Window_SetFullscreen(PlatformWindow* window, bool fullscreen) {
    if (window != nullptr) SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window_IsFullscreen(PlatformWindow* window) {
    // SDL's desktop full screen flag contains the plain full screen bit, so this test is true for
    // the mode Window_SetFullscreen sets.
    return window != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window_GetScreenSize(PlatformWindow* window, int* width, int* height) {
    SDL_DisplayMode m{};
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window->sdl) : 0;
    // SDL answers a negative index when it cannot tell the window's display, and the first display
    // is used then. If the mode cannot be read either, the size is 1024 x 768.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &m) != 0) {
        m.w = 1024;
        m.h = 768;
    }
    *width = m.w;
    *height = m.h;
}

// ---------------------------------------------------------------- displays

namespace {
const SPlatformDisplayMode kFallbackMode = {1024, 768, 32, 4, 60};

// A display query may come before any window exists, so it starts the video system itself. The
// display functions do not give that start back, so the system then stays up after the last window
// is destroyed.
bool VideoUp() { return Window_System().videoStarts > 0 || Video_Start(); }

SPlatformDisplayMode ModeOf(const SDL_DisplayMode& m) {
    // Bits and bytes are taken from the pixel format separately, since one does not follow from
    // the other: a format with 24 colour bits may take 4 bytes a pixel.
    return SPlatformDisplayMode{m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), int(SDL_BYTESPERPIXEL(m.format)),
                                m.refresh_rate};
}
}  // namespace

int Display_GetCount() {
    if (!VideoUp()) return 1;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 1;
}

const char* Display_GetName(int display) {
    const char* name = VideoUp() ? SDL_GetDisplayName(display) : nullptr;
    // The name belongs to SDL or is a literal, so the caller must not free it.
    return name != nullptr ? name : "Display";
}

bool Display_GetDesktopMode(int display, SPlatformDisplayMode* mode) {
    SDL_DisplayMode m;
    if (!VideoUp() || SDL_GetDesktopDisplayMode(display, &m) != 0) {
        // The first display always has an answer, if need be the fallback mode. For any other
        // display a failure returns false and leaves *mode untouched.
        if (display != 0) return false;
        *mode = kFallbackMode;
        return true;
    }
    *mode = ModeOf(m);
    return true;
}

bool Display_GetDesktopPosition(int display, int* x, int* y) {
    SDL_Rect r{0, 0, 0, 0};
    const bool ok = VideoUp() && SDL_GetDisplayBounds(display, &r) == 0;
    *x = r.x;
    *y = r.y;
    // The first display counts as found even when SDL cannot read it, and its position is then 0,
    // 0.
    return ok || display == 0;
}

bool Display_GetUsableBounds(int display, int* left, int* top, int* right, int* bottom) {
    SDL_Rect r{0, 0, 0, 0};
    const bool ok = VideoUp() && SDL_GetDisplayUsableBounds(display, &r) == 0;
    // Clears whatever a failed call may have left in the rectangle. On success right and bottom
    // lie one past the last pixel: x = 0 with a width of 1920 gives right = 1920.
    if (!ok) r = SDL_Rect{0, 0, 0, 0};
    *left = r.x;
    *top = r.y;
    *right = r.x + r.w;
    *bottom = r.y + r.h;
    return ok;
}

int Display_GetModeCount(int display) {
    if (!VideoUp()) return display == 0 ? 1 : 0;
    const int n = SDL_GetNumDisplayModes(display);
    // The first display has at least one mode, matching Display_GetMode, which answers index 0
    // there with the desktop mode.
    return n > 0 ? n : (display == 0 ? 1 : 0);
}

bool Display_GetMode(int display, int index, SPlatformDisplayMode* mode) {
    SDL_DisplayMode m;
    if (VideoUp() && SDL_GetNumDisplayModes(display) > 0) {
        if (SDL_GetDisplayMode(display, index, &m) != 0) return false;
        *mode = ModeOf(m);
        return true;
    }
    // Without a mode list only index 0 of the first display exists, so a loop up to
    // Display_GetModeCount still finds its one mode.
    if (display != 0 || index != 0) return false;
    return Display_GetDesktopMode(0, mode);
}
