// Reading the back buffer into memory (frame dumps for tests).
#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "platform/d3d/D3D9.h"

bool GR_D3D_ReadBackBuffer(std::vector<uint32_t>& out, int* width, int* height) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return false;
    GraphicsFlush();
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, 0, &back) != D3D_OK || back == nullptr) return false;
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    IDirect3DSurface9* copy = nullptr;
    bool ok = device->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr) == D3D_OK &&
              device->GetRenderTargetData(back, copy) == D3D_OK;
    D3DLOCKED_RECT lr;
    if (ok && copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        out.resize(size_t(d.Width) * d.Height);
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(&out[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        size_t(d.Width) * 4);
        copy->UnlockRect();
        *width = int(d.Width);
        *height = int(d.Height);
    } else {
        ok = false;
    }
    if (copy != nullptr) copy->Release();
    back->Release();
    return ok;
}
