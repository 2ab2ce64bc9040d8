// The transforms the device holds, the half-pixel correction of projections,
// the viewport, the 2D view and the part of the world it shows, and the
// screen size.
#include "graphics/Device_Transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Graphics_State.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Shader_Main.h"
#include "graphics/State3D_Main.h"
#include "platform/window/Window_Main.h"

namespace {

// The transforms, the viewport and the 2D view.
struct SViewPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::View;
    // Starting from identity keeps the stored products and the inverse meaningful before any
    // matrix is set.
    SViewState view = [] {
        SViewState v;
        for (auto& m : v.matrices) Matrix_Identity(&m);
        return v;
    }();
};

}  // namespace

SViewState& GR_View() { return GR_Part<SViewPart>().view; }

namespace {

D3DMATRIX ToDevice(const SMatrix& m) {
    D3DMATRIX d;
    std::memcpy(d.m, m.m, sizeof(d.m));
    return d;
}

// The adapter list gives the size recorded at device creation; without a list the platform is
// asked directly.
void DesktopSize(int* w, int* h) {
    const SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.adapterCount > 0) {
        *w = g.adapters[0].desktopWidth;
        *h = g.adapters[0].desktopHeight;
        return;
    }
    SPlatformDisplayMode m{};
    Display_GetDesktopMode(0, &m);
    *w = m.width;
    *h = m.height;
}

}  // namespace

// Kinds 0 to 2 can be set; the world-view and world-view-projection products are rebuilt here on
// each call. Without a device nothing is stored.
void GR_D3D_SetMatrix(int kind, const SMatrix& matrix) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr || kind < 0 || kind > 2) return;
    // Queued drawing belongs to the old matrices, so it must go out before they change.
    GraphicsFlush();
    SViewState& v = GR_View();
    SMatrix& slot = v.matrices[kind];
    slot = matrix;
    // Direct3D 9 puts pixel centres on whole coordinates, half a pixel off from texels. Clip space
    // is 2 wide, so on a 640-wide viewport a pixel is 2/640 and the shift is 1/640, left and up.
    // The stored projection includes the shift, so GR_D3D_GetMatrix returns it too.
    if (kind == eMatrix_Projection && v.halfPixel) {
        v.pixelOffsetX = v.pixelOffsetY = 1.0f;
        const double w = std::max(v.viewportWidth, 1), h = std::max(v.viewportHeight, 1);
        slot.m[12] = float(double(slot.m[12]) - 1.0 / w);
        slot.m[13] = float(double(slot.m[13]) + 1.0 / h);
    }
    SMatrix* m = v.matrices;
    // Vectors are rows, hence the order world, view, projection. The second product uses the
    // first.
    Matrix_Multiply(&m[eMatrix_WorldView], &m[eMatrix_World], &m[eMatrix_View]);
    Matrix_Multiply(&m[eMatrix_WorldViewProjection], &m[eMatrix_WorldView], &m[eMatrix_Projection]);
    const D3DMATRIX d = ToDevice(slot);
    device->SetTransform(kind == eMatrix_View         ? D3DTS_VIEW
                         : kind == eMatrix_Projection ? D3DTS_PROJECTION
                                                      : D3DTS_WORLD,
                         &d);
    if (kind == eMatrix_Projection) GR_3D_UpdateFogRange();
    Shader_UploadMatrices(m);
}

// Any other kind leaves out untouched.
void GR_D3D_GetMatrix(int kind, SMatrix* out) {
    if (kind >= 0 && kind <= 4) *out = GR_View().matrices[kind];
}

// GR_UpdateVisibleRect returns early unless this flag is set, and clears it when done.
void GR_MarkMatricesDirty() { GR_View().matricesChanged = true; }

void GR_SetViewRegion(float x, float y, float w, float h, float angle) {
    SViewState& v = GR_View();
    // Without rotation the edges are pushed outwards before truncation: x 10.5 with width 320
    // gives 9 and 331.
    if (std::fabs(angle) < 0.001f) {
        const double k = double(0.999f);
        v.regionLeft = int(double(x) - k);
        v.regionTop = int(double(y) - k);
        v.regionRight = int(double(x) + double(w) + k);
        v.regionBottom = int(double(y) + double(h) + k);
        return;
    }
    // A rotated view gets the upright box around it, with the same centre. At 90 degrees a 320x240
    // view has a box of about 240x320, so left is near x + 40 and top near y - 40.
    const float a = angle * 0.0174532924f;
    const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const float W = c * w + s * h, H = s * w + c * h;
    v.regionLeft = int(x + (w - W) / 2);
    v.regionRight = int(x + (W + w) / 2);
    v.regionTop = int(y + (h - H) / 2);
    v.regionBottom = int(y + (H + h) / 2);
}

// Takes the corners of the view region back through the inverse world matrix and keeps the box
// around them. All four are needed, since under rotation any of them can be the extreme. With a
// world scale of 2, a region from 0 to 640 becomes 0 to 320.
void GR_UpdateVisibleRect() {
    SViewState& v = GR_View();
    if (!v.matricesChanged) return;
    SMatrix inv = v.matrices[eMatrix_World];
    Matrix_Inverse(&inv, v.matrices[eMatrix_World]);
    const float xs[4] = {float(v.regionLeft), float(v.regionRight), float(v.regionLeft), float(v.regionRight)};
    const float ys[4] = {float(v.regionTop), float(v.regionTop), float(v.regionBottom), float(v.regionBottom)};
    for (int i = 0; i < 4; ++i) {
        const int px = int(xs[i] * inv.m[0] + ys[i] * inv.m[4] + inv.m[12]);
        const int py = int(xs[i] * inv.m[1] + ys[i] * inv.m[5] + inv.m[13]);
        // The first corner seeds the box, so no leftover from the previous one survives.
        if (i == 0) {
            v.visibleMinX = v.visibleMaxX = px;
            v.visibleMinY = v.visibleMaxY = py;
        } else {
            v.visibleMinX = std::min(v.visibleMinX, px);
            v.visibleMaxX = std::max(v.visibleMaxX, px);
            v.visibleMinY = std::min(v.visibleMinY, py);
            v.visibleMaxY = std::max(v.visibleMaxY, py);
        }
    }
    v.matricesChanged = false;
}

// Stores the view, updates its region, and passes view and projection matrices to the device.
void GR_SetViewProjection(float x, float y, float w, float h, float angle) {
    SViewState& v = GR_View();
    v.viewX = x;
    v.viewY = y;
    v.viewWidth = w;
    v.viewHeight = h;
    v.viewAngle = angle;
    GR_SetViewRegion(x, y, w, h, angle);
    const bool enabled = GR_3D().enabled, perspective = enabled && GR_DrawState().perspective;
    GR_3D().zNear = 1.0f;
    GR_3D().zFar = 32000.0f;
    GR_3D().orthographic = !perspective;
    // The matrices depend on these alone: a view made lately is taken again
    // (compared to the bit, so the matrices are the ones made anew).
    const float key[7] = {x, y, w, h, angle, enabled ? 1.0f : 0.0f, perspective ? 1.0f : 0.0f};
    SViewState::SViewMatrices* made = nullptr;
    for (SViewState::SViewMatrices& recent : v.recentViews)
        if (recent.made && std::memcmp(recent.key, key, sizeof key) == 0) made = &recent;
    if (made == nullptr) {
        made = &v.recentViews[v.nextRecentView];
        // The two slots are reused in turn, so switching between two views keeps hitting, while a
        // third replaces the one made earlier.
        v.nextRecentView = (v.nextRecentView + 1) % 2;
        const float cx = x + w / 2, cy = y + h / 2;
        const float a = float(double(-angle) * kDegToRad);
        const SVec3 up{std::sin(a), std::cos(a), 0.0f};
        // The camera stands w in front of the plane z = 0, and the frustum is 1 wide at distance
        // 1, so that plane fills the view exactly. For 640x480 the height is 0.75 at distance 1
        // and 480 at distance 640.
        if (perspective) {
            Matrix_LookAt(&made->view, SVec3{cx, cy, -w}, SVec3{cx, cy, 0}, up);
            Matrix_Perspective(&made->projection, 1.0f, h / w, 1.0f, 32000.0f);
        } else {
            // From z -16000, a range of 1 to 32000 covers depths from -15999 to 16000. The
            // negative height makes y grow downwards when 3D is off.
            Matrix_LookAt(&made->view, SVec3{cx, cy, -16000.0f}, SVec3{cx, cy, 0}, up);
            Matrix_Ortho(&made->projection, w, enabled ? h : -h, 1.0f, 32000.0f);
        }
        std::memcpy(made->key, key, sizeof key);
        made->made = true;
    }
    // Copies: setting a matrix may draw, and drawing may set a view.
    const SMatrix view = made->view, projection = made->projection;
    GR_D3D_SetMatrix(eMatrix_View, view);
    GR_D3D_SetMatrix(eMatrix_Projection, projection);
}

// The values are stored as given; just the copy for the device is limited to valid ones, so a
// width of 0 reaches it as 1.
void GR_D3D_SetViewport(int x, int y, int width, int height) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    GraphicsFlush();
    GR_View().viewportX = x;
    GR_View().viewportY = y;
    GR_View().viewportWidth = width;
    GR_View().viewportHeight = height;
    const D3DVIEWPORT9 vp{DWORD(std::max(x, 0)),
                          DWORD(std::max(y, 0)),
                          DWORD(std::max(width, 1)),
                          DWORD(std::max(height, 1)),
                          0.0f,
                          1.0f};
    device->SetViewport(&vp);
}

void GR_D3D_GetRequestedSize(int* width, int* height) {
    *width = GR_GraphicsDevice().requestedWidth;
    *height = GR_GraphicsDevice().requestedHeight;
}

void GR_D3D_SetScreenSize(int width, int height) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    int dw, dh;
    DesktopSize(&dw, &dh);
    width = std::min(width, dw);
    height = std::min(height, dh);
    // An unchanged size returns here and leaves the current view alone.
    if (width == g.requestedWidth && height == g.requestedHeight) return;
    g.requestedWidth = width;
    g.requestedHeight = height;
    // The viewport must be in place before the projection below, whose half-pixel shift depends on
    // it. Without a device the size and the view region are still recorded.
    if (g.device != nullptr) {
        GraphicsFlush();
        GR_D3D_SetViewport(0, 0, width, height);
    }
    GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

void GR_D3D_ApplyWindowSize() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.fullscreen || g.pendingResetWidth == -1 || g.window == nullptr) return;
    int x, y;
    // The position is saved and put back, in case resizing moves the window.
    Window_GetPosition(g.window, &x, &y);
    Window_SetClientSize(g.window, g.pendingResetWidth, g.pendingResetHeight);
    Window_SetPosition(g.window, x, y);
    GR_D3D_SetScreenSize(g.pendingResetWidth, g.pendingResetHeight);
}

// Records the settings without touching the device or its parameters; a level other than 2, 4, 8
// or 16 turns multisampling off. Direct3D 9 allows multisampling with the discard swap effect
// alone.
void GR_D3D_SetMultisample(int level) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (level == 2 || level == 4 || level == 8 || level == 16) {
        g.multisample = level;
        g.swapEffect = D3DSWAPEFFECT_DISCARD;
    } else {
        g.multisample = 0;
        g.swapEffect = D3DSWAPEFFECT_COPY;
    }
}

void GR_D3D_SetVsync(bool on) { GR_GraphicsDevice().vsync = on; }

// Makes one unit equal one pixel with the origin at the top left. At 640x480 the point (0, 0)
// moves to (-320, -240), which the negative height maps to (-1, 1) in clip space. Depth 0 lands at
// 16000, mid-range.
void GR_D3D_SetPixelSpace(int width, int height) {
    GR_D3D_SetViewport(0, 0, width, height);
    SMatrix projection, view, identity;
    Matrix_Ortho(&projection, float(width), -float(height), 1.0f, 32000.0f);
    Matrix_Translation(&view, -float(width / 2), -float(height / 2), 16000.0f);
    Matrix_Identity(&identity);
    GR_D3D_SetMatrix(eMatrix_Projection, projection);
    GR_D3D_SetMatrix(eMatrix_View, view);
    GR_D3D_SetMatrix(eMatrix_World, identity);
}
