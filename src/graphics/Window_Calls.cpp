// Window services over the platform window.
#include "graphics/Window_Calls.h"

#include <algorithm>

#include "foundation/Console.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "graphics/Window_Mapping.h"
#include "platform/window/Window_Cursor.h"
#include "platform/window/Window_Main.h"

namespace {

// What the window builtins set.
struct SWindowCallPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::WindowCalls;
    SWindowCallState calls;
};

}  // namespace

// One state object serves the setters and getters below, so a caption, cursor code or size limit
// is kept even while no window exists.
SWindowCallState& GR_WindowCalls() { return GR_Part<SWindowCallPart>().calls; }

namespace {

// Null whenever there is no window. It is read afresh on each call and must be checked before a
// platform call, as the functions below do.
PlatformWindow* MainWindow() { return GR_GraphicsDevice().window; }

// The system cursor of the codes 0 (cr_default) down to -22 (cr_size_all).
constexpr EWindowCursor kCursorShapes[23] = {
    WINDOW_CURSOR_ARROW,     WINDOW_CURSOR_NONE,    WINDOW_CURSOR_ARROW,     WINDOW_CURSOR_CROSS,
    WINDOW_CURSOR_BEAM,      WINDOW_CURSOR_NONE,    WINDOW_CURSOR_SIZE_NESW, WINDOW_CURSOR_SIZE_NS,
    WINDOW_CURSOR_SIZE_NWSE, WINDOW_CURSOR_SIZE_WE, WINDOW_CURSOR_UP_ARROW,  WINDOW_CURSOR_WAIT,
    WINDOW_CURSOR_HAND,      WINDOW_CURSOR_NO,      WINDOW_CURSOR_NO,        WINDOW_CURSOR_NO,
    WINDOW_CURSOR_NO,        WINDOW_CURSOR_NO,      WINDOW_CURSOR_NO,        WINDOW_CURSOR_WAIT_ARROW,
    WINDOW_CURSOR_HELP,      WINDOW_CURSOR_HAND,    WINDOW_CURSOR_SIZE_ALL,
};

}  // namespace

void GR_Window_SetCaption(const char* text) {
    // A null text is stored as an empty caption, because a std::string cannot be assigned from a
    // null pointer.
    GR_WindowCalls().caption = text != nullptr ? text : "";
    // Kept apart from the text so that an empty caption that was set still differs from none set.
    GR_WindowCalls().captionSet = true;
    if (PlatformWindow* w = MainWindow()) Window_SetCaption(w, GR_WindowCalls().caption.c_str());
}

// The pointer belongs to the stored string, so a later GR_Window_SetCaption can leave it dangling.
// Copy the text to keep it.
const char* GR_Window_GetCaption() { return GR_WindowCalls().captionSet ? GR_WindowCalls().caption.c_str() : nullptr; }

void GR_Window_SetCursor(int value) {
    GR_WindowCalls().cursor = value;
    // The range test also guards the table index below. A code outside it is still stored above,
    // so the getter returns it, but the cursor on screen stays as it was.
    if (value < -22 || value > 0 || !GR_WindowCalls().cursorOption) return;
    // Codes run downwards from 0, so the negated code is the index: -4 reads entry 4, the beam.
    Window_SetSystemCursor(kCursorShapes[-value]);
}
int GR_Window_GetCursor() { return GR_WindowCalls().cursor; }

void GR_Window_SetFullscreen(bool on) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    // Asking for the current mode does nothing. Otherwise a repeated switch to full screen would
    // overwrite the remembered windowed size and ask for another reset.
    if (on == g.fullscreen) return;
    if (on) {
        g.windowedWidth = g.screenWidth;
        g.windowedHeight = g.screenHeight;
    }
    g.fullscreen = on;
    // Replaces a countdown already running: a resize with 7 frames left becomes a reset on the
    // next frame.
    g_WindowMapServices->SetDisplayChangeCountdown(1);
}

bool GR_Window_GetFullscreen() { return GR_GraphicsDevice().fullscreen; }

void GR_Window_SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    SGraphicsDevice& g = GR_GraphicsDevice();
    // Stored before the early return below, so a call in full screen still changes the pending
    // size.
    g.pendingResetWidth = width;
    g.pendingResetHeight = height;
    // The device's own client size stands in when there is no window to ask.
    int clientWidth = g.clientWidth, clientHeight = g.clientHeight;
    if (PlatformWindow* w = MainWindow()) Window_GetClientSize(w, &clientWidth, &clientHeight);
    if ((width == clientWidth && height == clientHeight) || g.fullscreen) return;
    const int countdown = g_WindowMapServices->DisplayChangeCountdown();
    // A countdown of 1 is left alone because a reset is already due on the next frame, and one
    // above 10 is left to run. Any other value starts again at 10, so a second size change at 4
    // gets the full count.
    if (countdown != 1 && countdown <= 10) g_WindowMapServices->SetDisplayChangeCountdown(10);
}

void GR_Window_SetRectangle(int x, int y, int width, int height) {
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    GR_GraphicsDevice().windowPlaced = true;
}

void GR_Window_SetMousePosition(int x, int y) {
    if (PlatformWindow* w = MainWindow(); w != nullptr && GR_View().windowActive) Window_WarpMouse(w, x, y);
}

std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
    const int displays = Display_GetCount();
    // Every display gets its own block of eight zeros. One whose bounds cannot be read keeps them,
    // and the displays after it keep their place: display 1 starts at index 8.
    std::vector<double> out(size_t(displays) * 8, 0.0);
    for (int d = 0; d < displays; ++d) {
        int left, top, right, bottom;
        if (!Display_GetUsableBounds(d, &left, &top, &right, &bottom)) continue;
        double* r = &out[size_t(d) * 8];
        // The comparisons are strict, so a rectangle that only touches an edge does not overlap.
        // On a work area of 0, 0, 1920, 1040 the rectangle 1800, 100, 2000, 300 is cut to 1800,
        // 100, 1920, 300.
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            r[0] = std::max(x1, double(left));
            r[1] = std::max(y1, double(top));
            r[2] = std::min(x2, double(right));
            r[3] = std::min(y2, double(bottom));
        }
        r[4] = left;
        r[5] = top;
        r[6] = right;
        r[7] = bottom;
    }
    return out;
}

namespace {
// The limits reach the window at once.
void ApplySizeLimits() {
    // The platform call takes all four limits together, so a setter must store its value before
    // calling this, and the other three are sent again unchanged.
    const SWindowCallState& c = GR_WindowCalls();
    if (PlatformWindow* w = MainWindow()) Window_SetSizeLimits(w, c.minWidth, c.minHeight, c.maxWidth, c.maxHeight);
}
}  // namespace

void GR_Window_SetMinWidth(int value) {
    GR_WindowCalls().minWidth = value;
    ApplySizeLimits();
}
void GR_Window_SetMaxWidth(int value) {
    GR_WindowCalls().maxWidth = value;
    ApplySizeLimits();
}
void GR_Window_SetMinHeight(int value) {
    GR_WindowCalls().minHeight = value;
    ApplySizeLimits();
}
void GR_Window_SetMaxHeight(int value) {
    GR_WindowCalls().maxHeight = value;
    ApplySizeLimits();
}

void GR_Window_SetPosition(int x, int y) {
    if (PlatformWindow* w = MainWindow()) Window_SetPosition(w, x, y);
}

void GR_Window_Center() {
    PlatformWindow* w = MainWindow();
    SPlatformDisplayMode desktop{};
    if (w == nullptr || !Display_GetDesktopMode(0, &desktop)) return;
    int width = 0, height = 0;
    Window_GetClientSize(w, &width, &height);
    // Centres the client area on display 0: a 1280x720 client on a 1920x1080 desktop goes to 320,
    // 180. A client larger than the desktop gets a negative position.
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
