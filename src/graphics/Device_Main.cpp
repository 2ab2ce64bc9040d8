// Creation of the graphics device: the adapter list, the Intel work-arounds,
// the display-mode choice, the presentation settings, and the start-up of
// everything that draws through the device.
#include "graphics/Device_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Window_Services.h"
#include "graphics/Device_Services.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"

namespace {

// The device, its window and its settings.
struct SDevicePart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Device;
    SGraphicsDevice device;
};

}  // namespace

SGraphicsDevice& GR_GraphicsDevice() { return GR_Part<SDevicePart>().device; }

namespace {

// Fills g.adapters with the adapters that report a hardware device. The list is packed: a rejected
// adapter leaves no gap, so an index in it can differ from the Direct3D ordinal. If ordinal 0 is
// rejected, adapters[0] holds ordinal 1, which is why each entry keeps its own ordinal.
void BuildAdapterList(SGraphicsDevice& g) {
    IDirect3D9* d3d = g.d3d;
    const UINT count = d3d->GetAdapterCount();
    // Room for at least one entry, so the block is not empty when the system reports no adapters.
    g.adapters = static_cast<SAdapterInfo*>(MEM_ALLOC(sizeof(SAdapterInfo) * std::max<UINT>(count, 1)));
    std::memset(g.adapters, 0, sizeof(SAdapterInfo) * std::max<UINT>(count, 1));
    int kept = 0;
    for (UINT ordinal = 0; ordinal < count; ++ordinal) {
        SAdapterInfo& a = g.adapters[kept];
        // The slot may hold the caps of an adapter just rejected, because kept does not advance on
        // a rejection.
        std::memset(&a, 0, sizeof(a));
        if (FAILED(d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &a.caps)) || a.caps.DeviceType != D3DDEVTYPE_HAL)
            continue;
        D3DADAPTER_IDENTIFIER9 id;
        d3d->GetAdapterIdentifier(ordinal, 0, &id);
        std::snprintf(a.description, sizeof(a.description), "%s", id.Description);
        std::snprintf(a.deviceName, sizeof(a.deviceName), "%s", id.DeviceName);
        // Widens byte by byte. Stopping at 511 leaves the last element at the zero written by the
        // memset.
        for (int i = 0; i < 511 && a.deviceName[i] != '\0'; ++i) a.deviceNameW[i] = wchar_t(uint8_t(a.deviceName[i]));
        a.groupCount = a.caps.NumberOfAdaptersInGroup;
        a.ordinal = ordinal;
        SPlatformDisplayMode desk;
        if (Display_GetDesktopMode(int(ordinal), &desk)) {
            Display_GetDesktopPosition(int(ordinal), &a.desktopX, &a.desktopY);
            a.desktopWidth = desk.width;
            a.desktopHeight = desk.height;
            // Four bytes a pixel count as 32 bits even if the mode reports fewer bits in use, for
            // example 24.
            a.desktopBpp = desk.bytesPerPixel == 4 ? 32 : desk.bitsPerPixel;
            a.desktopRefresh = desk.refreshRate > 0 ? desk.refreshRate : 60;
        } else {
            a.desktopX = a.desktopY = 0;
            a.desktopWidth = 640;
            a.desktopHeight = 480;
            a.desktopBpp = 8;
            a.desktopRefresh = 60;
        }
        // One is added so that the first adapter's handle is not null.
        a.monitor = reinterpret_cast<void*>(uintptr_t(ordinal + 1));
        // The modes of 16 or 32 bits a pixel, in the system's order.
        const int total = Display_GetModeCount(int(ordinal));
        // Two passes: the first counts the usable modes to size the block, the second fills it.
        // The second also stops at the count, so a mode list that grows in between cannot run past
        // the block.
        int wanted = 0;
        SPlatformDisplayMode m;
        for (int i = 0; i < total; ++i)
            if (Display_GetMode(int(ordinal), i, &m) && (m.bytesPerPixel == 4 || m.bitsPerPixel == 16)) ++wanted;
        a.modes = static_cast<SDisplayMode*>(MEM_ALLOC(sizeof(SDisplayMode) * std::max(wanted, 1)));
        for (int i = 0; i < total && int(a.modeCount) < wanted; ++i) {
            if (!Display_GetMode(int(ordinal), i, &m) || !(m.bytesPerPixel == 4 || m.bitsPerPixel == 16)) continue;
            SDisplayMode& d = a.modes[a.modeCount++];
            d.width = int16_t(m.width);
            d.height = int16_t(m.height);
            d.bitsPerPixel = uint8_t(m.bytesPerPixel == 4 ? 32 : 16);
            // The field is one byte: an unknown rate becomes 60, and a rate of 360 is stored as
            // 255.
            d.refreshRate = uint8_t(std::clamp(m.refreshRate > 0 ? m.refreshRate : 60, 0, 255));
            // This is the index in the system's full list, not the position in the filtered one.
            d.modeNumber = uint16_t(i);
            d.adapter = int32_t(ordinal);
        }
        if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
        // Direct3D gives a group count of 0 to an adapter that is not the master of its group.
        if (a.groupCount == 0) {
            a.flags |= 2;
            a.masterOrdinal = a.caps.MasterAdapterOrdinal;
        }
        ++kept;
    }
    g.adapterCount = kept;
    // Linking waits until the list is complete, since a master may come after its subordinates.
    // Each subordinate is put directly behind its master, so with subordinates 1 and 2 the chain
    // reads master, 2, 1. When the master itself was rejected, both links stay null.
    for (int i = 0; i < kept; ++i) {
        SAdapterInfo& a = g.adapters[i];
        if (!(a.flags & 2)) continue;
        for (int j = 0; j < kept; ++j) {
            SAdapterInfo& m = g.adapters[j];
            if (j == i || m.ordinal != a.masterOrdinal) continue;
            a.master = &m;
            a.next = m.next;
            m.next = &a;
        }
    }
}

// Forcing comes before the detectionOff test, so it still takes effect when both switches are
// given. Detection looks at the first listed adapter and turns the flags on but not off.
void DetectIntel(SGraphicsDevice& g) {
    if (g.forceIntel) {
        g.manualClears = g.batchWorkarounds = true;
    }
    if (g.detectionOff || g.adapterCount == 0) return;
    std::string d = g.adapters[0].description;
    // The cast to uint8_t matters: tolower is undefined for the negative values a plain char can
    // hold.
    for (char& c : d) c = char(std::tolower(uint8_t(c)));
    if (d.find("intel") != std::string::npos) {
        g.manualClears = g.batchWorkarounds = true;
        DebugConsole->Output("Switching to manual clears\n");
    }
}

// The first adapter's mode for a requested size; only its adapter is used.
int ChooseAdapter(const SGraphicsDevice& g, int width, int height) {
    if (g.adapterCount == 0) return 0;
    // Every mode of this entry carries the entry's own ordinal, so whichever mode wins below, the
    // result is that ordinal; it is 0 if the entry has no modes.
    const SAdapterInfo& a = g.adapters[0];
    const SDisplayMode* choice = nullptr;
    int bestH = 999999999, bestW = 999999999;
    for (uint32_t i = 0; i < a.modeCount; ++i) {
        const SDisplayMode& m = a.modes[i];
        const int dh = m.height - height, dw = m.width - width;
        if (dh >= 0 && dh < bestH) {
            choice = &m;
            if (dw >= 0 && dw < bestW) {
                bestH = dh;
                bestW = dw;
            }
        }
    }
    // Reached when no mode is tall enough. The mode whose pixel count is nearest to the request
    // wins: for 2560x1440, 1920x1080 has 0.5625 of the pixels (distance 0.4375) and beats 1280x720
    // (distance 0.75). On a tie 32 bits beat 16, then the rate nearest 60 wins.
    if (choice == nullptr) {
        double best = 99999999.0;
        for (uint32_t i = 0; i < a.modeCount; ++i) {
            const SDisplayMode& m = a.modes[i];
            const double d = std::fabs(1.0 - (double(m.width) * m.height) / (double(width) * height));
            if (d < best) {
                best = d;
                choice = &m;
            } else if (d == best && choice != nullptr) {
                if (m.bitsPerPixel == 32 && choice->bitsPerPixel != 32)
                    choice = &m;
                else if (m.bitsPerPixel == 32 && choice->bitsPerPixel == 32 &&
                         std::abs(m.refreshRate - 60) < std::abs(choice->refreshRate - 60))
                    choice = &m;
            }
        }
    }
    return choice != nullptr ? choice->adapter : 0;
}

}  // namespace

// These values are read while the device is being created, so they must be set before GR_D3D_Init.
void GR_D3D_SetIntelSwitches(bool forceIntel, bool vanilla, bool software) {
    GR_GraphicsDevice().forceIntel = forceIntel;
    GR_GraphicsDevice().detectionOff = vanilla;
    GR_GraphicsDevice().softwareVP = software;
}

void GR_D3D_ErrorBox(const char* text) { OS_ShowMessageBox(text, g_WindowServices->Caption(), OS_MB_OK); }

// Returns false, after a message, when the Direct3D interface cannot be made. If both attempts at
// the device itself fail, the process ends here instead. The settings in g must be complete before
// BuildAdapterList and DetectIntel run, and the adapter list before the back buffer is sized.
bool GR_D3D_CreateDevice(PlatformWindow* window, int width, int height, unsigned flags) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    g.window = window;
    // No desktop window manager library here: the plain interface stays.
    g.vsync = (flags & GR_DISPLAY_VSYNC) != 0;
    g.presentInterval = g.vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    g.interpolateAtStart = (flags & GR_DISPLAY_INTERPOLATE) != 0;
    for (auto& f : GR_DrawState().interpolation) f = g.interpolateAtStart ? 1 : 0;
    const bool software = (flags & GR_DISPLAY_SOFTWARE_VP) || g.softwareVP;
    // Without FPU_PRESERVE Direct3D 9 may switch the calling thread's FPU to single precision,
    // which would degrade the program's double arithmetic.
    g.behaviour = software ? (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE)
                           : (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
    g.keepAspect = (flags & GR_DISPLAY_KEEP_ASPECT) != 0;

    DebugConsole->Output("Create D3D9 interface\n");
    g.d3d = Direct3DCreate9(32);
    if (g.d3d == nullptr) {
        GR_D3D_ErrorBox("Failed to create Direct3D 9 device");
        return false;
    }
    DebugConsole->Output("Enumerate Adapters\n");
    BuildAdapterList(g);
    DetectIntel(g);

    const int adapter = ChooseAdapter(g, width, height);
    const bool fullscreen = (flags & GR_DISPLAY_FULLSCREEN) != 0;
    int bbWidth = width, bbHeight = height;
    // Fullscreen takes the desktop's size for the back buffer rather than the requested one, so
    // the display need not change its resolution.
    if (fullscreen && g.adapterCount > 0) {
        bbWidth = g.adapters[0].desktopWidth;
        bbHeight = g.adapters[0].desktopHeight;
    }
    DebugConsole->Output("Selected Resolution: %dx%d\n", bbWidth, bbHeight);
    DebugConsole->Output("Prepare to create device\n");

    D3DPRESENT_PARAMETERS& p = g.params;
    std::memset(&p, 0, sizeof(p));
    // Direct3D takes a windowed size of 0 to mean the window's client size; a minimum of 1 keeps
    // the size explicit.
    p.BackBufferWidth = UINT(std::max(bbWidth, 1));
    p.BackBufferHeight = UINT(std::max(bbHeight, 1));
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    // The copy swap effect requires a single back buffer and no multisampling, and in return the
    // back buffer keeps its contents after a present. The memset above has left the multisample
    // type at none.
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = fullscreen ? 0 : 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = g.presentInterval;
    g.multisample = 0;
    g.swapEffect = D3DSWAPEFFECT_COPY;
    g.fullscreen = fullscreen;

    DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                         software ? "Software vertex processing" : "Hardware vertex processing");
    HRESULT hr = g.d3d->CreateDevice(UINT(adapter), D3DDEVTYPE_HAL, window, g.behaviour, &p, &g.device);
    if (FAILED(hr)) {
        // The second attempt asks for less: a 16-bit depth buffer without stencil, the discard
        // swap effect and vertex processing on the CPU.
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        DebugConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        hr = g.d3d->CreateDevice(UINT(adapter), D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &p, &g.device);
        if (FAILED(hr)) {
            GR_D3D_ErrorBox(
                "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively "
                "try switching your computer to a lower resolution to reduce graphics memory requirements.");
            std::exit(-1);
        }
    }
    DebugConsole->Output("Creating screen render target\n");
    g.screenWidth = int(p.BackBufferWidth);
    g.screenHeight = int(p.BackBufferHeight);
    DebugConsole->Output("Get Device Caps\n");
    g.device->GetDeviceCaps(&g.caps);

    // The bit for a level equals its sample count, since 2 shifted by 0 to 3 gives 2, 4, 8 and 16.
    // With 2 and 4 samples supported the mask is 6.
    g.multisampleMask = 0;
    const DWORD samples[] = {2, 4, 8, 16};
    for (int i = 0; i < 4; ++i)
        if (SUCCEEDED(g.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, p.BackBufferFormat, 1, samples[i], nullptr)))
            g.multisampleMask |= 2u << i;
    g.renderTargetCount = int(std::min<DWORD>(g.caps.NumSimultaneousRTs, 4));
    // -1 means that no reset is pending; GR_D3D_ApplyWindowSize does nothing while the width holds
    // it.
    g.pendingResetWidth = g.pendingResetHeight = -1;
    DebugConsole->Output("Graphics initialisation end...\n");
    return true;
}

// Records the sizes, checks the desktop's colour depth, creates the device and then brings
// matrices, states and view to their starting values. Those later steps draw on g.device, so they
// must stay behind the creation.
bool GR_D3D_Init(PlatformWindow* window, int width, int height, unsigned flags) {
    SGraphicsDevice& g = GR_GraphicsDevice();
    int clientW = width, clientH = height;
    if (window != nullptr) Window_GetClientSize(window, &clientW, &clientH);
    // The requested size is cut to the client area: 1920x1080 in a client area of 1366x768 becomes
    // 1366x768. Without a window it stays as passed.
    g.requestedWidth = std::min(width, clientW);
    g.requestedHeight = std::min(height, clientH);
    g.clientWidth = clientW;
    g.clientHeight = clientH;
    g.windowedWidth = g.requestedWidth;
    g.windowedHeight = g.requestedHeight;

    // Zeroed first, so a query that fails without writing anything also fails the depth test
    // below.
    SPlatformDisplayMode desk{};
    Display_GetDesktopMode(0, &desk);
    if (!(desk.bytesPerPixel == 4 || desk.bitsPerPixel == 16 || desk.bitsPerPixel == 32)) {
        VCL_ShowMessage(
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
            "display properties and run again.");
        return false;
    }
    if (!GR_D3D_CreateDevice(window, g.requestedWidth, g.requestedHeight, flags)) return false;

    SMatrix identity;
    Matrix_Identity(&identity);
    GR_View().viewportWidth = g.screenWidth;
    GR_View().viewportHeight = g.screenHeight;
    GR_D3D_SetMatrix(eMatrix_World, identity);
    GR_Texture_ClearTable();
    GR_RenderStates().SetDefaults();
    GR_RestoreStates();
    g.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);

    // The viewport goes first because GR_D3D_SetMatrix takes the half-pixel shift of the
    // projection from the viewport's size.
    GR_D3D_SetViewport(0, 0, g.screenWidth, g.screenHeight);
    GR_SetViewProjection(0, 0, float(g.screenWidth), float(g.screenHeight), 0);

    g.frameNesting = 0;
    g_DeviceServices->OverlayInit();
    // Made once: a later call finds the index already set and keeps the texture. Multiplying by
    // opaque white leaves a colour unchanged.
    if (g.whiteTexture == -1) {
        const uint32_t white = 0xFFFFFFFFu;
        g.whiteTexture = GR_Texture_CreateFromPixels(1, 1, &white, 4);
        g.whiteEntry = GR_Texture_GetEntry(g.whiteTexture);
    }
    GR_Surface_InstallServices();
    return true;
}

// The low 16 bits of a version hold major and minor, so shader model 3.0 gives 0x0300 and passes
// the test against 0x0200. Before a device exists the caps are zero and the answer is false.
bool GR_D3D_ShadersSupported() {
    const D3DCAPS9& c = GR_GraphicsDevice().caps;
    return (c.VertexShaderVersion & 0xFFFF) >= 0x0200 && (c.PixelShaderVersion & 0xFFFF) >= 0x0200;
}
unsigned GR_D3D_GetMultisampleMask() { return GR_GraphicsDevice().multisampleMask; }
