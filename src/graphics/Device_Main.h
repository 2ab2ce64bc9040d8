// The one graphics device of the runner: its creation for the main window,
// the adapter list, the frame (begin scene, end scene, present), the reset
// after a lost device or a change of size, clears, and the final release.
#pragma once

#include <cstdint>
#include <vector>

#include <cstdint>

#include "platform/d3d/D3D9.h"

struct PlatformWindow;
struct STextureEntry;

// Display flags (the last argument of GR_D3D_Init).
enum : unsigned {
    GR_DISPLAY_FULLSCREEN = 0x1,
    GR_DISPLAY_VSYNC = 0x2,
    GR_DISPLAY_SOFTWARE_VP = 0x4,
    GR_DISPLAY_INTERPOLATE = 0x8,
    GR_DISPLAY_KEEP_ASPECT = 0x10,
};

struct SDisplayMode {
    int16_t width, height;
    uint8_t bitsPerPixel;
    uint8_t refreshRate;
    uint16_t modeNumber;
    int32_t adapter;
};

struct SAdapterInfo {
    uint32_t flags;  // 1: desktop taller than wide; 2: not the master of its group
    uint32_t groupCount;
    uint32_t modeCount;
    D3DCAPS9 caps;
    char description[512];
    char deviceName[512];
    wchar_t deviceNameW[512];
    SDisplayMode* modes;
    int desktopX, desktopY, desktopWidth, desktopHeight, desktopBpp, desktopRefresh;
    void* monitor;
    uint32_t ordinal;
    uint32_t masterOrdinal;
    SAdapterInfo* master;
    SAdapterInfo* next;
};

struct SGraphicsDevice {
    IDirect3D9* d3d = nullptr;
    IDirect3D9* d3dEx = nullptr;
    bool plainInterface = true;
    IDirect3DDevice9* device = nullptr;
    PlatformWindow* window = nullptr;
    D3DPRESENT_PARAMETERS params{};
    D3DCAPS9 caps{};
    SAdapterInfo* adapters = nullptr;
    int adapterCount = 0;
    int frameNesting = 0;
    bool fullscreen = false, vsync = false, interpolateAtStart = false, keepAspect = false;
    int multisample = 0;
    int swapEffect = D3DSWAPEFFECT_COPY;
    unsigned multisampleMask = 0;
    int renderTargetCount = 1;
    int screenWidth = 0, screenHeight = 0;
    int requestedWidth = 0, requestedHeight = 0;
    int clientWidth = 0, clientHeight = 0;
    int windowedWidth = 0, windowedHeight = 0;
    int pendingResetWidth = -1, pendingResetHeight = -1;
    int pendingWindowWidth = -1, pendingWindowHeight = -1;
    bool windowPlaced = false;
    int whiteTexture = -1;
    STextureEntry* whiteEntry = nullptr;
    bool manualClears = false, batchWorkarounds = false, detectionOff = false, softwareVP = false;
    bool forceIntel = false;  // -intel: the workarounds whatever the adapter
    bool windowNotShown = true;
    bool showOnce = false;  // the game's general flag 0x4000: show the window with one update
    unsigned behaviour = 0;
    unsigned presentInterval = 0;
    int64_t presentTime = 0;  // microseconds spent presenting the last frame
};
SGraphicsDevice& GR_GraphicsDevice();

// The device, or null when none exists.
inline IDirect3DDevice9* GR_Device() { return GR_GraphicsDevice().device; }

bool GR_D3D_Init(PlatformWindow* window, int width, int height, unsigned flags);
bool GR_D3D_CreateDevice(PlatformWindow* window, int width, int height, unsigned flags);
bool GR_Start_Frame();
bool GR_End_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
// Shows the window's picture again (in the middle of a frame too): for a
// window uncovered while the game waits, as at the error dialog.
void GR_D3D_Repaint();
// The back buffer is to show the render-target surface `surface` (of the back
// buffer's size) as it stands at the end of the frame, as a plain copy would:
// the device copies it only when the back buffer is drawn to or read first.
// False when the surface cannot stand in (then copy it yourself).
bool GR_D3D_ShowSurfaceAsBackBuffer(int surface);
// Forgets such a copy still owed: the caller is about to cover the whole back buffer.
void GR_D3D_ForgetBackBufferSource();
bool GR_D3D_Reset();
void GR_D3D_LeaveFullscreen();
// colour is a ScriptColour; flags: 1 target, 2 depth, 4 stencil.
void GR_D3D_Clear(uint32_t colour, float z, int stencil, int flags);
void GR_D3D_Shutdown();
void GR_D3D_Release();
void GR_D3D_ErrorBox(const char* text);

// The back buffer as 0xAARRGGBB words, rows from the top; false without a device.
bool GR_D3D_ReadBackBuffer(std::vector<uint32_t>& out, int* width, int* height);
// A rectangle of the current render target 0 (the back buffer or the bound
// surface) as a memory-manager block of 0xAARRGGBB words; x and y below 0
// become 0 and the size is cut to the bounds and to the target (the size read
// is written back). Null when nothing can be read.
uint32_t* GR_D3D_ReadScreenPixels(int boundWidth, int boundHeight, int x, int y, int* width, int* height);
// One pixel of the current render target as 0xAABBGGRR; 0 when it cannot be read.
uint32_t GR_GetScreenPixel(int x, int y);

bool GR_D3D_ShadersSupported();
unsigned GR_D3D_GetMultisampleMask();

// The command-line switches -intel, -vanillaGFX and -software.
void GR_D3D_SetIntelSwitches(bool forceIntel, bool vanilla, bool software);
