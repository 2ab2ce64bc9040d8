// The Direct3D object: the displays as adapters, their modes and
// capabilities, and device creation on the chosen backend.
#include <cstdio>
#include <cstring>

#include "platform/d3d/D3D9_Device.h"
#include "platform/window/Window_Main.h"

namespace {

// Read at each CreateDevice call, so a change made through D3D_SetBackend applies to devices
// created afterwards and leaves existing ones on their backend.
ED3DBackend g_backend = ED3DBackend::Auto;

D3DFORMAT FormatOfMode(const SPlatformDisplayMode& m) {
    // Four bytes a pixel count as 32-bit colour even where the display reports 24 bits.
    if (m.bytesPerPixel == 4 || m.bitsPerPixel == 32) return D3DFMT_X8R8G8B8;
    if (m.bitsPerPixel == 16) return D3DFMT_R5G6B5;
    // Modes of any other depth become D3DFMT_UNKNOWN. The mode methods below take that value as a
    // request for every mode, so such a mode is listed only by an unfiltered query.
    return D3DFMT_UNKNOWN;
}

D3DDISPLAYMODE ToD3D(const SPlatformDisplayMode& m) {
    // A display that reports no refresh rate (0 or less) is listed at 60 Hz.
    return D3DDISPLAYMODE{UINT(m.width), UINT(m.height), UINT(m.refreshRate > 0 ? m.refreshRate : 60), FormatOfMode(m)};
}

D3DCAPS9 CapsOf(UINT adapter) {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = adapter;
    caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    caps.MaxTextureWidth = caps.MaxTextureHeight = kD3DMaxTextureSize;
    caps.MaxActiveLights = kD3DMaxLights;
    caps.NumSimultaneousRTs = kD3DMaxRenderTargets;
    // The low 16 bits hold the shader version as a major and a minor byte: 0x0300 is version 3.0.
    caps.VertexShaderVersion = 0xFFFE0300u;
    caps.PixelShaderVersion = 0xFFFF0300u;
    caps.MasterAdapterOrdinal = adapter;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    return caps;
}

class CDirect3D final : public IDirect3D9 {
public:
    // There is no reference count: the first Release destroys the object, and the pointer must not
    // be used after it.
    UINT Release() override {
        delete this;
        return 0;
    }

    UINT GetAdapterCount() override { return UINT(Display_GetCount()); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (id == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        std::memset(id, 0, sizeof(*id));
        std::snprintf(id->Driver, sizeof(id->Driver), "%s", "OpenGL 3.3");
        std::snprintf(id->Description, sizeof(id->Description), "%s", Display_GetName(int(adapter)));
        // Device names count from one, so adapter 0 is DISPLAY1.
        std::snprintf(id->DeviceName, sizeof(id->DeviceName), "DISPLAY%u", adapter + 1);
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (caps == nullptr || adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        *caps = CapsOf(adapter);
        return D3D_OK;
    }

    // Uses the same filter as EnumAdapterModes, so indices from 0 to this count minus one are the
    // ones that method accepts for the same format.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        UINT n = 0;
        SPlatformDisplayMode m;
        for (int i = 0; Display_GetMode(int(adapter), i, &m); ++i)
            if (format == D3DFMT_UNKNOWN || FormatOfMode(m) == format) ++n;
        return n;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (out == nullptr) return D3DERR_INVALIDCALL;
        SPlatformDisplayMode m;
        UINT n = 0;
        for (int i = 0; Display_GetMode(int(adapter), i, &m); ++i) {
            if (format != D3DFMT_UNKNOWN && FormatOfMode(m) != format) continue;
            // n counts matching modes only. With modes of 32, 16, 32 and 16 bits and a filter of
            // D3DFMT_R5G6B5, mode 1 is the fourth entry, i = 3.
            if (n++ == mode) {
                *out = ToD3D(m);
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
        SPlatformDisplayMode m;
        if (out == nullptr || !Display_GetDesktopMode(int(adapter), &m)) return D3DERR_INVALIDCALL;
        *out = ToD3D(m);
        return D3D_OK;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, int, DWORD multisample,
                                       DWORD* quality) override {
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // One quality level is reported before the sample count is judged, so it is set even when
        // the answer is D3DERR_NOTAVAILABLE.
        if (quality != nullptr) *quality = 1;
        // OpenGL 3.3 guarantees 4 samples on colour and depth-stencil buffers.
        return (multisample == 0 || multisample == 2 || multisample == 4) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    // Null skips OpenGL altogether, OpenGL fails when no context can be had, and Auto falls back
    // to the null backend. Without a window the OpenGL backend is not tried at all.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, void* window, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** out) override {
        if (out == nullptr || params == nullptr || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (params->BackBufferWidth > kD3DMaxTextureSize || params->BackBufferHeight > kD3DMaxTextureSize)
            return D3DERR_INVALIDCALL;
        ID3DBackend* backend = nullptr;
        if (g_backend != ED3DBackend::Null && window != nullptr) backend = D3D_CreateGLBackend(window);
        if (backend == nullptr) {
            if (g_backend == ED3DBackend::OpenGL) return D3DERR_NOTAVAILABLE;
            backend = D3D_CreateNullBackend();
        }
        // The device gets the same capabilities GetDeviceCaps reports for this adapter. The
        // caller's parameters are overwritten from the device only once its back buffer exists, so
        // a failure leaves them as they were and *out null.
        auto* device = new CD3DDeviceImpl(backend, CapsOf(adapter), *params);
        if (!device->MakeBackBuffer()) {
            device->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        *params = device->params;
        *out = device;
        return D3D_OK;
    }
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT) { return new CDirect3D(); }

void D3D_SetBackend(ED3DBackend backend) { g_backend = backend; }

// The cast gives null for a null device or one of another class, and both report the null backend.
ED3DBackend D3D_DeviceBackend(IDirect3DDevice9* device) {
    auto* impl = dynamic_cast<CD3DDeviceImpl*>(device);
    return impl != nullptr ? impl->backend->Kind() : ED3DBackend::Null;
}
