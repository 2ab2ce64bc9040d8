// The graphics frame (begin scene, end scene, present), the device reset,
// leaving full screen, clears, and the release at program end.
#include <algorithm>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Model_3D.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Shader_Main.h"
#include "graphics/State3D_Main.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Vertex_Buffer.h"
#include "platform/window/Window_Main.h"

namespace {

// Clears the bound target to 0, depth to 1 and stencil to 0. The device is not tested here, so
// callers must know that it exists.
void ClearAll() {
    GR_GraphicsDevice().device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

// Shows the window the first time: shown and updated with the messages
// pumped, ten times (once with the game's flag 0x4000).
void ShowWindowOnce() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    // The flag is cleared at the end, so later calls from GR_D3D_Present and
    // GR_D3D_LeaveFullscreen return at once.
    if (!g.windowNotShown) return;
    const int times = g.showOnce ? 1 : 10;
    for (int i = 0; i < times; ++i) {
        Window_Show(g.window);
        g_DeviceServices->PumpMessages();
    }
    g.windowNotShown = false;
}

// The device reset proper.
bool ResetDevice() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    // A window size waiting from earlier becomes the reset size, unless a reset size was asked for
    // explicitly, which wins; -1 means none. In full screen the window size goes on waiting.
    if (!g.fullscreen && g.pendingWindowWidth != -1) {
        if (g.pendingResetWidth == -1) {
            g.pendingResetWidth = g.pendingWindowWidth;
            g.pendingResetHeight = g.pendingWindowHeight;
        }
        g.pendingWindowWidth = g.pendingWindowHeight = -1;
    }
    // Direct3D 9 refuses to reset while extra render targets are still held, so they are popped
    // first.
    GR_D3D_PopAllRenderTargets();
    if (g.device == nullptr) return false;
    D3DDISPLAYMODE mode;
    if (FAILED(g.d3d->GetAdapterDisplayMode(0, &mode))) return false;
    // Drops multisampling before the reset when the adapter does not support the chosen level for
    // the desktop's format.
    if (FAILED(g.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, mode.Format, 1, DWORD(g.multisample), nullptr))) {
        g.multisample = 0;
        g.swapEffect = D3DSWAPEFFECT_COPY;
    }
    g.presentInterval = g.vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    g.params.PresentationInterval = g.presentInterval;
    // Kept in a local because the choice steers several steps below, before and after the Reset
    // call.
    const bool pending = g.pendingResetWidth != -1;
    int w = pending ? g.pendingResetWidth : g.screenWidth;
    int h = pending ? g.pendingResetHeight : g.screenHeight;
    const int deskW = g.adapterCount > 0 ? g.adapters[0].desktopWidth : w;
    const int deskH = g.adapterCount > 0 ? g.adapters[0].desktopHeight : h;
    if (!g.fullscreen) {
        Window_SetFullscreen(g.window, false);
        g.params.Windowed = 1;
        // With no new size asked for, the window returns to its remembered windowed size.
        if (!pending) {
            w = g.windowedWidth;
            h = g.windowedHeight;
            g.clientWidth = w;
            g.clientHeight = h;
        }
    } else {
        Window_SetFullscreen(g.window, true);
        g.params.Windowed = 0;
        // Full screen uses the desktop's size whatever was requested; a requested size is kept
        // further down as the windowed size.
        w = g.screenWidth = deskW;
        h = g.screenHeight = deskH;
    }
    g.params.SwapEffect = D3DSWAPEFFECT(g.swapEffect);
    // A size of 0 would make Direct3D 9 take the window's client size in windowed mode, so at
    // least 1 is passed.
    g.params.BackBufferWidth = UINT(std::max(w, 1));
    g.params.BackBufferHeight = UINT(std::max(h, 1));
    g.params.MultiSampleType = DWORD(g.multisample);
    HRESULT hr = g.device->Reset(&g.params);
    // The second try gives up multisampling and uses the discard swap effect. The simpler settings
    // are also stored in g, so later resets start from them. If this fails too, the pending size
    // is still set and the next reset uses it.
    if (FAILED(hr)) {
        DebugConsole->Output("Reset() Failed: %X\n", unsigned(hr));
        g.multisample = 0;
        g.swapEffect = D3DSWAPEFFECT_DISCARD;
        g.params.MultiSampleType = 0;
        g.params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        hr = g.device->Reset(&g.params);
        if (FAILED(hr)) return false;
    }
    // In full screen the screen size was already set to the desktop's above, so only windowed mode
    // takes the requested size here.
    if (pending) {
        if (!g.fullscreen) {
            g.screenWidth = g.pendingResetWidth;
            g.screenHeight = g.pendingResetHeight;
        }
        GR_D3D_SetScreenSize(g.screenWidth, g.screenHeight);
    }
    if (!g.fullscreen) {
        if (pending) {
            g.windowedWidth = g.pendingResetWidth;
            g.windowedHeight = g.pendingResetHeight;
        }
        g.clientWidth = g.screenWidth = g.windowedWidth;
        g.clientHeight = g.screenHeight = g.windowedHeight;
        // Centres the window on the desktop: a 1280 x 720 window on 1920 x 1080 goes to (320,
        // 180). When windowPlaced is set, size and position are left alone for this one reset, as
        // the flag is cleared below.
        if (!g.windowPlaced) {
            const int x = (deskW - g.windowedWidth) / 2;
            const int y = (deskH - g.windowedHeight) / 2;
            Window_SetClientSize(g.window, g.windowedWidth, g.windowedHeight);
            Window_SetPosition(g.window, x, y);
            GR_D3D_SetScreenSize(g.screenWidth, g.screenHeight);
        }
    } else if (pending) {
        // Remembers the requested size for the return to a window, since full screen itself does
        // not use it.
        g.windowedWidth = g.pendingResetWidth;
        g.windowedHeight = g.pendingResetHeight;
    }
    g.windowPlaced = false;
    ClearAll();
    g.pendingResetWidth = g.pendingResetHeight = -1;
    // A Direct3D 9 reset puts the device's states back to their defaults, so the program's own
    // have to be sent again.
    GR_RestoreStates();
    return true;
}

}  // namespace

void GR_D3D_BeginScene() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    // Frames do not nest: a second begin before the matching end does nothing.
    if (g.device == nullptr || g.frameNesting != 0) return;
    const HRESULT level = g.device->TestCooperativeLevel();
    // A device that can be reset is reset at once. One that is still lost is reset only when
    // plainInterface is false; otherwise later frames test it again until it reports that it is
    // ready.
    if (level == D3DERR_DEVICENOTRESET || (level == D3DERR_DEVICELOST && !g.plainInterface)) GR_D3D_Reset();
    g.device->BeginScene();
    GR_D3D_PopAllRenderTargets();
    // Read again at each frame start, so the stored client size follows a window that has been
    // resized.
    if (g.window != nullptr) Window_GetClientSize(g.window, &g.clientWidth, &g.clientHeight);
    g_DeviceServices->OverlayStartFrame();
    g.frameNesting = 1;
}

void GR_D3D_EndScene() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.device == nullptr || g.frameNesting != 1) return;
    // Sends the batched drawing to the device first, so the overlay is drawn on top of it.
    GraphicsFlush();
    g_DeviceServices->OverlayDraw();
    // From here GR_D3D_Clear does nothing, as it works only inside a frame.
    g.frameNesting = 0;
    GraphicsFlush();
    if (GR_D3D_GetRenderTargetDepth() != 1) GR_D3D_SetRenderTargetDepth(0);
    GR_D3D_PopRenderTargets();
    GraphicsFlush();
    // Comes after the last flush, when no batched vertices of this frame are waiting, and before
    // the scene is closed.
    GR_Batch_EndFrame();
    g.device->EndScene();
    GR_D3D_PopAllRenderTargets();
}

bool GR_D3D_Present() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.device == nullptr) return false;
    // Showing the window only now means that, on the usual path through GR_End_Frame, the first
    // frame is already drawn when it appears.
    ShowWindowOnce();
    return SUCCEEDED(g.device->Present(nullptr, nullptr, nullptr, nullptr));
}

void GR_D3D_Repaint() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.device != nullptr && g.window != nullptr) g.device->Repaint();
}

bool GR_D3D_ShowSurfaceAsBackBuffer(int surface) {
    IDirect3DDevice9* device = GR_GraphicsDevice().device;
    // Goes from surface to texture to device surface; a gap at any step returns false and leaves
    // the back buffer source as it was.
    const SSurface* s = GR_Surface_Find(surface);
    const CDeviceTexture* t = s != nullptr ? GR_Texture_Get(s->texture) : nullptr;
    if (device == nullptr || t == nullptr || t->surface == nullptr) return false;
    // Drawing still in the batch may belong to this surface, so it is sent before the surface is
    // shown.
    GraphicsFlush();
    return device->SetBackBufferSource(t->surface) == D3D_OK;
}

void GR_D3D_ForgetBackBufferSource() {
    if (GR_GraphicsDevice().device != nullptr) GR_GraphicsDevice().device->SetBackBufferSource(nullptr);
}

bool GR_Start_Frame() {
    CProfileScope section(PROFILE_START_FRAME);
    if (GR_GraphicsDevice().device == nullptr) return false;
    GR_D3D_BeginScene();
    return true;
}

bool GR_End_Frame(bool present) {
    CProfileScope section(PROFILE_END_FRAME);
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.device == nullptr) return false;
    GR_D3D_EndScene();
    // Times the present alone, without the drawing flushed by GR_D3D_EndScene. With present false
    // the result is close to 0.
    const int64_t start = Timing_Time();
    if (present) GR_D3D_Present();
    g.presentTime = Timing_Time() - start;
    return true;
}

bool GR_D3D_Reset() {
    // Surfaces are freed before the reset is tried, so their contents are gone even when it fails
    // and false is returned.
    GR_Surface_FreeAll();
    if (!ResetDevice()) return false;
    ClearAll();
    GR_RestoreStates();
    return true;
}

void GR_D3D_LeaveFullscreen() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.device == nullptr) return;
    ShowWindowOnce();
    if (!g.fullscreen) return;
    // Cleared before ResetDevice, which chooses between its windowed and full-screen paths by this
    // flag.
    g.fullscreen = false;
    const bool inFrame = g.frameNesting != 0;
    // The reset must happen outside a scene, so an open frame is closed without being presented
    // and a new one is started afterwards.
    if (inFrame) GR_End_Frame(false);
    ResetDevice();
    if (inFrame) GR_Start_Frame();
}

void GR_D3D_Clear(uint32_t colour, float z, int stencil, int flags) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    (void)stencil;
    if (g.device == nullptr || flags == 0 || g.frameNesting == 0) return;
    // Earlier batched drawing must reach the target before the clear, or it would appear on top of
    // it.
    GraphicsFlush();
    // Swaps red and blue for the device and keeps alpha: 0xFF0000FF becomes 0xFFFF0000.
    const uint32_t deviceColour = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    if (!g.manualClears) {
        g.device->Clear(0, nullptr, DWORD(flags) & 7, deviceColour, 1.0f, 0);
        return;
    }

    // Manual clears: a quad over every bound target.
    IDirect3DSurface9* targets[4] = {};
    int count = 0;
    for (int i = 0; i < g.renderTargetCount; ++i) {
        // GetRenderTarget adds a reference, which the loop near the end releases. Empty slots are
        // skipped, so count may be below renderTargetCount.
        IDirect3DSurface9* s = nullptr;
        if (SUCCEEDED(g.device->GetRenderTarget(DWORD(i), &s)) && s != nullptr) targets[count++] = s;
    }
    IDirect3DSurface9* depth = nullptr;
    g.device->GetDepthStencilSurface(&depth);

    SMatrix saved[3], identity;
    // Matrices, render states and shader are saved here because the quad replaces all three; they
    // are put back at the end.
    for (int k = 0; k < 3; ++k) GR_D3D_GetMatrix(k, &saved[k]);
    GR_RenderStates().Save();
    CShader* shader = Shader_Wanted();
    Shader_Select(nullptr);

    // Direct3D writes no depth while the depth test is off, so it has to be on for the quad to
    // clear depth.
    GR_RenderStates().SetRenderState(eRS_ZEnable, 1);
    GR_RenderStates().SetRenderState(eRS_ZFunc, 8);
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 0);
    GR_RenderStates().SetRenderState(eRS_AlphaTestEnable, 0);
    GR_RenderStates().SetRenderState(eRS_Lighting, 0);
    GR_RenderStates().SetRenderState(eRS_CullMode, 0);
    // Bit 0 of flags lets the quad write colour and bit 1 lets it write depth, so flags = 2 clears
    // depth and leaves the picture alone.
    GR_RenderStates().SetRenderState(eRS_ColourWriteEnable, (flags & 1) ? 15 : 0);
    GR_RenderStates().SetRenderState(eRS_ZWriteEnable, (flags & 2) ? 1 : 0);

    GR_View().halfPixel = false;
    Matrix_Identity(&identity);
    // With identity matrices the corners from -1 to 1 are already clip coordinates and span the
    // whole target.
    for (int k = 0; k < 3; ++k) GR_D3D_SetMatrix(k, identity);
    if (count > 1) {
        GR_D3D_PushRenderTargets();
        // Each target is drawn in turn through slot 0, so the other slots are emptied first. The
        // push above lets the pop below bring the bindings back.
        for (int i = 1; i < g.renderTargetCount; ++i) g.device->SetRenderTarget(DWORD(i), nullptr);
    }
    for (int i = 0; i < count; ++i) {
        if (count > 1) {
            g.device->SetRenderTarget(0, targets[i]);
            // Depth is bound for the first target only, so it is written once, and the later
            // targets need not fit its size.
            g.device->SetDepthStencilSurface(i == 0 ? depth : nullptr);
        }
        // Four vertices of 16 bytes each: three floats for the position and one 32-bit colour.
        auto* v = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleStrip, nullptr, 16, 4));
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int k = 0; k < 4; ++k) v[k] = SVertexPC{corners[k][0], corners[k][1], z, deviceColour};
        // The flush belongs inside the loop: the quad has to be drawn before the next round
        // changes the target.
        GraphicsFlush();
    }
    if (count > 1) GR_D3D_PopRenderTargets();
    for (int i = 0; i < count; ++i) targets[i]->Release();
    if (depth != nullptr) depth->Release();

    GR_RenderStates().Restore();
    for (int k = 0; k < 3; ++k) GR_D3D_SetMatrix(k, saved[k]);
    Shader_Select(shader);
    GR_View().halfPixel = true;
}

// Frees what lives on the device first and the device itself last, as those objects need it while
// they are released.
void GR_D3D_Shutdown() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    if (g.whiteTexture >= 0) GR_Texture_Free(g.whiteTexture);
    g.whiteTexture = -1;
    g.whiteEntry = nullptr;
    GR_Surface_FreeAll();
    VertexBuffer_ReleaseDeviceBuffers();
    GR_Model_FreeAll();  // their recordings hold device buffers
    GR_Batch_FreeAll();
    GR_D3D_Release();
}

void GR_D3D_Release() {
    SGraphicsDevice& g = GR_GraphicsDevice();
    GR_Surface_RemoveServices();
    GR_D3D_PopAllRenderTargets();
    if (g.device != nullptr) {
        // Releases until the count reaches 0, so references left elsewhere cannot keep the device
        // alive. A device pointer copied earlier must not be used after this.
        while (g.device->Release() > 0) {}
        g.device = nullptr;
    }
    // Only one of the two interface pointers is released; when d3dEx is set, d3d gets no release
    // of its own.
    if (g.d3dEx != nullptr) {
        g.d3dEx->Release();
    } else if (g.d3d != nullptr) {
        g.d3d->Release();
    }
    g.d3d = g.d3dEx = nullptr;
    if (g.adapters != nullptr) {
        // Each adapter owns its mode list, so the lists go before the array that holds their
        // pointers.
        for (int i = 0; i < g.adapterCount; ++i) MEM_FREE(g.adapters[i].modes);
        MEM_FREE(g.adapters);
        g.adapters = nullptr;
        g.adapterCount = 0;
    }
    // Back to the state outside a frame with no size pending, so a device created later can begin
    // a frame.
    g.frameNesting = 0;
    g.pendingWindowWidth = g.pendingWindowHeight = -1;
}
