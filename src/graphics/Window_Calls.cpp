// Window services over the platform window.
#include "graphics/Window_Calls.h"

#include "foundation/Console.h"
#include "graphics/Device_Main.h"
#include "platform/window/Window_Main.h"

SWindowCallState g_WindowCalls;

namespace {
PlatformWindow* MainWindow() { return g_GraphicsDevice.window; }
}  // namespace

void GR_Window_SetCaption(const char* text) {
    g_WindowCalls.caption = text != nullptr ? text : "";
    g_WindowCalls.captionSet = true;
    if (PlatformWindow* w = MainWindow()) Window_SetCaption(w, g_WindowCalls.caption.c_str());
}

const char* GR_Window_GetCaption() { return g_WindowCalls.captionSet ? g_WindowCalls.caption.c_str() : nullptr; }

// The value is kept; the shape it selects is left to the window layer.
void GR_Window_SetCursor(int value) { g_WindowCalls.cursor = value; }
int GR_Window_GetCursor() { return g_WindowCalls.cursor; }

void GR_Window_SetMinWidth(int value) { g_WindowCalls.minWidth = value; }
void GR_Window_SetMaxWidth(int value) { g_WindowCalls.maxWidth = value; }
void GR_Window_SetMinHeight(int value) { g_WindowCalls.minHeight = value; }
void GR_Window_SetMaxHeight(int value) { g_WindowCalls.maxHeight = value; }

void GR_Window_SetPosition(int x, int y) {
    if (PlatformWindow* w = MainWindow()) Window_SetPosition(w, x, y);
}

void GR_Window_Center() {
    PlatformWindow* w = MainWindow();
    SPlatformDisplayMode desktop{};
    if (w == nullptr || !Display_GetDesktopMode(0, &desktop)) return;
    int width = 0, height = 0;
    Window_GetClientSize(w, &width, &height);
    Window_SetPosition(w, (desktop.width - width) / 2, (desktop.height - height) / 2);
}

int GR_Window_GetX() {
    int x = 0, y = 0;
    if (PlatformWindow* w = MainWindow()) Window_GetPosition(w, &x, &y);
    return x;
}

int GR_Window_GetY() {
    int x = 0, y = 0;
    if (PlatformWindow* w = MainWindow()) Window_GetPosition(w, &x, &y);
    return y;
}

int GR_Window_GetClientWidth() {
    PlatformWindow* w = MainWindow();
    if (w == nullptr) {
        DebugConsole->Output("GetClientRect failed\n");
        return 0;
    }
    int width = 0, height = 0;
    Window_GetClientSize(w, &width, &height);
    return width;
}

int GR_Window_GetClientHeight() {
    int width = 0, height = 0;
    if (PlatformWindow* w = MainWindow()) Window_GetClientSize(w, &width, &height);
    return height;
}
