// Display modes, the cursor and the fixed-function lights of the device.
#include <algorithm>

#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "platform/window/Window_Main.h"

namespace {

// The mode asked for through GR_D3D_SetDisplayMode. A field stays 0 until a positive value has
// been accepted for it.
struct SWantedMode final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::DisplayMode;
    int width = 0, height = 0, frequency = 0, depth = 0;
};
SWantedMode& DisplayMode() { return GR_Part<SWantedMode>(); }

bool CurrentMode(SPlatformDisplayMode* m) { return Display_GetDesktopMode(0, m); }

// True when the first display lists a mode with every positive field given.
bool ModeListed(int width, int height, int frequency, int depth) {
    SPlatformDisplayMode m;
    // Walks the first display's modes by index until Display_GetMode returns false.
    for (int i = 0; Display_GetMode(0, i, &m); ++i) {
        // Pixels stored in 4 bytes count as 32 bits even when fewer bits carry colour, the same
        // rule as in GR_D3D_GetDisplayColourDepth.
        const int bits = m.bytesPerPixel == 4 ? 32 : m.bitsPerPixel;
        // A rate that is not positive is taken as 60, as in GR_D3D_GetDisplayFrequency, so a value
        // read there also matches here.
        const int hz = m.refreshRate > 0 ? m.refreshRate : 60;
        // One single mode must meet all the given fields. Zero or negative means no condition, so
        // four zeros match the first mode listed.
        if ((width <= 0 || m.width == width) && (height <= 0 || m.height == height) &&
            (frequency <= 0 || hz == frequency) && (depth <= 0 || bits == depth))
            return true;
    }
    return false;
}

// Red is the low byte: 0x0080FF gives red 1.0, green about 0.5 and blue 0. Alpha is left at 0.
D3DCOLORVALUE ColourValue(unsigned colour) {
    return D3DCOLORVALUE{float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                         float((colour >> 16) & 0xFF) / 255.0f, 0.0f};
}

}  // namespace

int GR_D3D_GetDisplayWidth() {
    SPlatformDisplayMode m{};
    // A failed query gives 0 here and for the height, but -1 for frequency and colour depth.
    return CurrentMode(&m) ? m.width : 0;
}

int GR_D3D_GetDisplayHeight() {
    SPlatformDisplayMode m{};
    return CurrentMode(&m) ? m.height : 0;
}

int GR_D3D_GetDisplayFrequency() {
    SPlatformDisplayMode m{};
    if (!CurrentMode(&m)) return -1;
    return m.refreshRate > 0 ? m.refreshRate : 60;
}

int GR_D3D_GetDisplayColourDepth() {
    SPlatformDisplayMode m{};
    if (!CurrentMode(&m)) return -1;
    return m.bytesPerPixel == 4 ? 32 : m.bitsPerPixel;
}

bool GR_D3D_TestDisplayMode(int width, int height, int frequency, int depth) {
    return ModeListed(width, height, frequency, depth);
}

// The desktop's mode is the display server's: a change is accepted when the
// display offers the mode, and is kept for the full-screen window.
bool GR_D3D_SetDisplayMode(int width, int height, int frequency, int depth) {
    // Tested before anything is stored, so a refused request leaves the earlier wishes untouched.
    if (!ModeListed(width, height, frequency, depth)) return false;
    // Only positive fields are stored, so setting the size and then the frequency keeps both.
    if (width > 0) DisplayMode().width = width;
    if (height > 0) DisplayMode().height = height;
    if (frequency > 0) DisplayMode().frequency = frequency;
    if (depth > 0) DisplayMode().depth = depth;
    return true;
}
bool GR_D3D_SetDisplaySize(int width, int height) { return GR_D3D_SetDisplayMode(width, height, 0, 0); }
bool GR_D3D_SetDisplayFrequency(int frequency) { return GR_D3D_SetDisplayMode(0, 0, frequency, 0); }
bool GR_D3D_SetDisplayColourDepth(int depth) { return GR_D3D_SetDisplayMode(0, 0, 0, depth); }

int GR_D3D_GetCursorX() {
    int x = 0, y = 0;
    g_DeviceServices->GetCursor(&x, &y);
    return x;
}

int GR_D3D_GetCursorY() {
    int x = 0, y = 0;
    g_DeviceServices->GetCursor(&x, &y);
    return y;
}

void GR_D3D_SetCursor(int x, int y) {
    // While the window is inactive the request is dropped, not kept for later.
    if (GR_View().windowActive) g_DeviceServices->SetCursor(x, y);
}

void GR_D3D_LightSetAmbient(unsigned colour) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    // White diffuse, ambient and specular with no emission, so the material passes light colours
    // through unscaled.
    const D3DMATERIAL9 material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f};
    device->SetMaterial(&material);
    // The render state wants red in the third byte, so bytes 0 and 2 change places: 0x0000FF
    // becomes 0xFF0000.
    const unsigned swapped = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    device->SetRenderState(D3DRS_AMBIENT, swapped);
}

void GR_D3D_LightDefineDirection(int index, float dx, float dy, float dz, unsigned colour) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = ColourValue(colour);
    light.Direction = D3DVECTOR{dx, dy, dz};
    // Wraps any index into slots 0 to 7. The extra + 8 is needed because the remainder of a
    // negative number is negative in C++: -1 becomes 7, and 9 becomes 1.
    device->SetLight(DWORD(((index % 8) + 8) % 8), &light);
}

void GR_D3D_LightDefinePoint(int index, float x, float y, float z, float range, unsigned colour) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = ColourValue(colour);
    light.Position = D3DVECTOR{x, y, z};
    light.Range = range;
    light.Attenuation0 = 1.0f;
    // Direct3D divides the light by Attenuation0 + Attenuation1 x distance, so brightness is
    // halved at the full range: with range 100 it is 1 / (1 + 0.01 x 100) = 0.5. A range of 0 or
    // less gets no falloff term, which avoids the division.
    light.Attenuation1 = range > 0 ? 1.0f / range : 0.0f;
    device->SetLight(DWORD(((index % 8) + 8) % 8), &light);
}

void GR_D3D_LightEnable(int index, bool on) {
    IDirect3DDevice9* device = GR_Device();
    // Wrapped the same way as in the two define functions, so an index reaches the slot it was
    // defined in.
    if (device != nullptr) device->LightEnable(DWORD(((index % 8) + 8) % 8), on ? 1 : 0);
}
