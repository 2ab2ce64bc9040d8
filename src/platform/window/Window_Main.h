// The platform window: a window that can hold an OpenGL 3.3 core context,
// and the displays with their modes. Nothing of SDL shows through here.
#pragma once

struct PlatformWindow;

enum : unsigned {
    WINDOW_HIDDEN = 0x1,  // created hidden; Window_Show shows it
    WINDOW_RESIZABLE = 0x2,
    WINDOW_FULLSCREEN = 0x4,  // desktop-sized full screen
    WINDOW_BORDERLESS = 0x8,
};

// Starts the video system (once; later calls count up). Without a display
// (no X11 or Wayland display named) SDL's offscreen driver is used, which
// still gives OpenGL contexts. False when no video system can start.
bool Video_Start();
void Video_Stop();

// Creates a window with the given client size; null on failure (logged on
// standard error).
PlatformWindow* Window_Create(const char* caption, int width, int height, unsigned flags);
void Window_Destroy(PlatformWindow* window);
void Window_Show(PlatformWindow* window);
void Window_SetCaption(PlatformWindow* window, const char* caption);
void Window_GetClientSize(PlatformWindow* window, int* width, int* height);
void Window_SetClientSize(PlatformWindow* window, int width, int height);
// The smallest and largest client size the window may be given (by the
// player too); 0 or below for a side means no limit.
void Window_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
// The limits in force (0 for none).
void Window_GetSizeLimits(PlatformWindow* window, int* minWidth, int* minHeight, int* maxWidth, int* maxHeight);
void Window_GetPosition(PlatformWindow* window, int* x, int* y);
void Window_SetPosition(PlatformWindow* window, int x, int y);
void Window_SetFullscreen(PlatformWindow* window, bool fullscreen);
bool Window_IsFullscreen(PlatformWindow* window);
// The screen (desktop) size of the display the window is on, or of the first.
void Window_GetScreenSize(PlatformWindow* window, int* width, int* height);

// One display mode.
struct SPlatformDisplayMode {
    int width, height;
    int bitsPerPixel;
    int bytesPerPixel;
    int refreshRate;  // Hz; 0 when unknown
};

// Displays (adapters). Without a video system there is one display of
// 1024 x 768, 32 bits, 60 Hz.
int Display_GetCount();
const char* Display_GetName(int display);
bool Display_GetDesktopMode(int display, SPlatformDisplayMode* mode);
bool Display_GetDesktopPosition(int display, int* x, int* y);
// The display's work area (the desktop less task bars and docks); false (all
// 0) when it cannot be read.
bool Display_GetUsableBounds(int display, int* left, int* top, int* right, int* bottom);
int Display_GetModeCount(int display);
bool Display_GetMode(int display, int index, SPlatformDisplayMode* mode);
