// The application-surface rectangle and the window/room mappings.
#include "graphics/Window_Mapping.h"

#include <cmath>

#include "graphics/Device_Main.h"
#include "graphics/Graphics_State.h"

namespace {

// The mapping of the window to the application surface.
struct SWindowMapPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::WindowMap;
    SWindowMapState map;
};

}  // namespace

SWindowMapState& GR_WindowMap() { return GR_Part<SWindowMapPart>().map; }
TService<IWindowMapServices> g_WindowMapServices;

namespace {

constexpr double kPi = 3.141592653589793;

// With the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundNearest(double v) { return int(std::nearbyint(v)); }

// The drawn area's origin and the client size.
struct SArea {
    int x1, y1, clientWidth, clientHeight;
};
// The near margins are enough because the drawn area is centred. Callers get its size by taking
// each margin off the client size twice.
SArea Area() {
    int x1, y1, x2, y2;
    GR_Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    return SArea{x1, y1, GR_GraphicsDevice().clientWidth, GR_GraphicsDevice().clientHeight};
}

bool Candidate(int i) {
    const SViewMapping& m = GR_WindowMap().mappings[i];
    // The index test comes before the service call, so the room is asked only about views 0 to 7,
    // although the table holds 32 entries.
    return m.active && i < 8 && m.surface == -1 && g_WindowMapServices->RoomViewVisible(i);
}

}  // namespace

void GR_Window_GetAppSurfaceRect(int* x1, int* y1, int* x2, int* y2) {
    const int w = GR_GraphicsDevice().screenWidth, h = GR_GraphicsDevice().screenHeight;
    *x1 = *y1 = 0;
    *x2 = w;
    *y2 = h;
    const int aw = GR_WindowMap().appSurfaceWidth, ah = GR_WindowMap().appSurfaceHeight;
    // Without aspect keeping or a usable surface size, the full back buffer set above is the
    // answer. The size test also keeps zero out of the divisions below.
    if (!GR_GraphicsDevice().keepAspect || !GR_WindowMap().appSurfaceEnabled || aw <= 0 || ah <= 0) return;
    const float r = float(aw) / float(ah);
    // The left side is the height available, the right side the height the surface needs at full
    // width. If there is more than needed, the bars go above and below: a 1280x720 surface on
    // 1280x1024 gives y from 152 to 872. Otherwise they go left and right: 640x480 on 1920x1080
    // gives x from 240 to 1680.
    if (float(h) > float(w) / r) {
        const float g = float(ah) / float(aw) * float(w);
        *y1 = int((float(h) - g) * 0.5f);
        *y2 = int(float(*y1) + g);
    } else {
        const float d = float(h) * r;
        *x1 = int((float(w) - d) * 0.5f);
        *x2 = int(float(*x1) + d);
    }
}

void GR_Window_SetViewMapping(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int surface) {
    if (index < 0 || index >= kViewMappingCount) return;
    SViewMapping& m = GR_WindowMap().mappings[index];
    // Overwriting an active entry must not count it twice.
    if (!m.active) ++GR_WindowMap().activeCount;
    // The values follow the field order of SViewMapping, view before port, which is the reverse of
    // this function's parameters.
    m = SViewMapping{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface};
}

void GR_Window_ClearViewMapping(int index) {
    // Leaving on an inactive entry keeps activeCount from being lowered twice for the same
    // mapping.
    if (index < 0 || index >= kViewMappingCount || !GR_WindowMap().mappings[index].active) return;
    GR_WindowMap().mappings[index].active = false;
    --GR_WindowMap().activeCount;
}

void GR_Window_ResetViewMappings() {
    // Only the flag is cleared. The old numbers stay in the entry, so a reader must test active
    // first.
    for (SViewMapping& m : GR_WindowMap().mappings) m.active = false;
    GR_WindowMap().activeCount = 0;
}

bool GR_Window_MapThroughView(int index, int mx, int my, int* roomX, int* roomY) {
    if (index < 0 || index >= kViewMappingCount) return false;
    const SViewMapping& m = GR_WindowMap().mappings[index];
    // The port size divides below, so an entry with an empty port cannot convert.
    if (!m.active || m.portWidth == 0 || m.portHeight == 0) return false;
    const SArea a = Area();
    const double drawnW = a.clientWidth - 2 * a.x1, drawnH = a.clientHeight - 2 * a.y1;
    if (drawnW == 0 || drawnH == 0) return false;
    // Scales the client position to surface pixels, undoes the port scale and makes it relative to
    // the port. With a 640 wide surface drawn 1440 wide, a scale of 1 and a port at 0, mx 720
    // gives 320.
    const double ax =
        std::trunc(mx * (GR_WindowMap().appSurfaceWidth / drawnW) / GR_WindowMap().portScaleX) - std::trunc(m.portX);
    const double ay =
        std::trunc(my * (GR_WindowMap().appSurfaceHeight / drawnH) / GR_WindowMap().portScaleY) - std::trunc(m.portY);
    // Port pixels become room units: 320 in a 640 wide port that shows 320 units gives 160, so a
    // view at 100 answers 260.
    const double fx = ax * m.viewWidth / m.portWidth, fy = ay * m.viewHeight / m.portHeight;
    if (std::fabs(m.angle) < 0.01) {
        *roomX = RoundNearest(m.viewX + fx);
        *roomY = RoundNearest(m.viewY + fy);
        return true;
    }
    // The negative angle turns the opposite way to GR_Window_RoomToPort, about the centre of the
    // view. At 90 degrees an offset of (10, 0) from the centre becomes (0, 10).
    const double t = -m.angle * kPi / 180.0;
    const double dx = fx - m.viewWidth / 2, dy = fy - m.viewHeight / 2;
    *roomX = RoundNearest(m.viewX + m.viewWidth / 2 + std::cos(t) * dx + std::sin(t) * dy);
    *roomY = RoundNearest(m.viewY + m.viewHeight / 2 - std::sin(t) * dx + std::cos(t) * dy);
    return true;
}

void GR_Window_MouseToRoom(int mx, int my, int* roomX, int* roomY) {
    const SArea a = Area();
    mx -= a.x1;
    my -= a.y1;
    int lowest = -1;
    // Runs from the highest index down, so where two views overlap the higher one gets the mouse,
    // as with a small map in view 1 over a full-size view 0.
    for (int i = kViewMappingCount - 1; i >= 0; --i) {
        if (!Candidate(i)) continue;
        int rx = 0, ry = 0;
        if (!GR_Window_MapThroughView(i, mx, my, &rx, &ry)) continue;
        const SViewMapping& m = GR_WindowMap().mappings[i];
        // The left and top edges belong to the view and the right and bottom ones do not, so views
        // that lie side by side never both claim a point on their shared edge.
        if (m.viewX <= rx && rx < m.viewX + m.viewWidth && m.viewY <= ry && ry < m.viewY + m.viewHeight) {
            *roomX = rx;
            *roomY = ry;
            return;
        }
        *roomX = rx;  // none contains it: the lowest candidate's answer stands
        *roomY = ry;
        lowest = i;
    }
    // Past this point no view could convert the position, and the whole room is taken as stretched
    // over the drawn area: 100 in a 512 wide area of a 1024 wide room gives 200.
    if (lowest >= 0) return;
    int roomW = 1, roomH = 1, drawnW = 1, drawnH = 1;
    if (g_WindowMapServices->RoomSize(&roomW, &roomH)) {
        drawnW = a.clientWidth - 2 * a.x1;
        drawnH = a.clientHeight - 2 * a.y1;
    } else {
        // The service may have written to these before it answered false. With every factor back
        // at 1, the position relative to the drawn area comes out unchanged.
        roomW = roomH = 1;
    }
    *roomX = drawnW != 0 ? int(std::trunc(double(mx) * roomW / drawnW)) : mx;
    *roomY = drawnH != 0 ? int(std::trunc(double(my) * roomH / drawnH)) : my;
}

void GR_Window_RoomToPort(int index, float x, float y, int* outX, int* outY) {
    *outX = RoundNearest(x);
    *outY = RoundNearest(y);
    // An index or entry that cannot convert leaves the rounded room position, already written
    // above, as the answer.
    if (index < 0 || index >= kViewMappingCount) return;
    const SViewMapping& m = GR_WindowMap().mappings[index];
    if (!m.active || m.viewWidth == 0 || m.viewHeight == 0) return;
    // The result is in port units. Neither the port scale nor the place of the drawn area in the
    // window is applied here.
    const double o = (double(x) - m.viewX) * m.portWidth / m.viewWidth;
    const double q = (double(y) - m.viewY) * m.portHeight / m.viewHeight;
    if (std::fabs(m.angle) < 0.01) {
        *outX = RoundNearest(m.portX + o);
        *outY = RoundNearest(m.portY + q);
        return;
    }
    const double b = m.angle * kPi / 180.0;
    const double dx = o - m.portWidth / 2, dy = q - m.portHeight / 2;
    *outX = RoundNearest(m.portX + m.portWidth / 2 + std::cos(b) * dx + std::sin(b) * dy);
    *outY = RoundNearest(m.portY + m.portHeight / 2 - std::sin(b) * dx + std::cos(b) * dy);
}

void GR_Window_GetMouse(int* x, int* y, int device) {
    *x = *y = 0;
    if (device < 0 || device > 9) return;
    int rx = 0, ry = 0, w = 0, h = 0;
    g_WindowMapServices->RawMouse(device, &rx, &ry);
    // The size itself is not used; the call only tells whether there is a room. Without one the
    // raw client position is the answer, with the drawn area's origin still in it.
    if (g_WindowMapServices->RoomSize(&w, &h)) {
        GR_Window_MouseToRoom(rx, ry, x, y);
    } else {
        *x = rx;
        *y = ry;
    }
}

int GR_Window_GetMouseX(int device) {
    int x, y;
    GR_Window_GetMouse(&x, &y, device);
    return x;
}

int GR_Window_GetMouseY(int device) {
    int x, y;
    GR_Window_GetMouse(&x, &y, device);
    return y;
}

namespace {
void ViewMouse(int view, int* x, int* y) {
    const SArea a = Area();
    g_WindowMapServices->RawMouse(0, x, y);
    *x -= a.x1;
    *y -= a.y1;
    // The position goes in by value, so the same variables can safely receive the result.
    GR_Window_MapThroughView(view, *x, *y, x, y);
}
}  // namespace

int GR_Window_ViewMouseX(int view) {
    int x, y;
    ViewMouse(view, &x, &y);
    return x;
}

int GR_Window_ViewMouseY(int view) {
    int x, y;
    ViewMouse(view, &x, &y);
    return y;
}

int GR_Window_RawMouseX() {
    int x, y;
    g_WindowMapServices->RawMouse(0, &x, &y);
    return x;
}

int GR_Window_RawMouseY() {
    int x, y;
    g_WindowMapServices->RawMouse(0, &x, &y);
    return y;
}

// The top byte is forced to 0xFF for storage and masked off by the getter: 0x00FF00 is kept as
// 0xFF00FF00 and read back as 0x00FF00.
void GR_Window_SetColour(uint32_t scriptColour) { GR_WindowMap().windowColour = scriptColour | 0xFF000000u; }
uint32_t GR_Window_GetColour() { return GR_WindowMap().windowColour & 0xFFFFFFu; }
