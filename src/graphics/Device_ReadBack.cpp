// Reading pixels back from the device: the whole back buffer (frame dumps
// for tests) and rectangles of the current render target.
#include <algorithm>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "graphics/Device_Transforms.h"

#include "graphics/Batch_Main.h"
#include "graphics/Bitmap32.h"
#include "graphics/Device_Main.h"
#include "platform/d3d/D3D9.h"

// A back buffer cannot normally be locked, so it is copied into a system-memory surface of the
// same size and format, and that is locked. On failure out, width and height are left as they
// were.
bool GR_D3D_ReadBackBuffer(std::vector<uint32_t>& out, int* width, int* height) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return false;
    // Batched drawing has to reach the device first, or it would be absent from the pixels.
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
        // Rows are copied singly because the pitch may exceed the width times 4; out has no
        // padding.
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(&out[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        size_t(d.Width) * 4);
        copy->UnlockRect();
        *width = int(d.Width);
        *height = int(d.Height);
    } else {
        ok = false;
    }
    // The surface may exist even though a later step failed. The back buffer's reference must be
    // given up as well, since one still held makes a device reset fail.
    if (copy != nullptr) copy->Release();
    back->Release();
    return ok;
}

// The caller owns the returned block and frees it with MEM_FREE. The sizes may already be
// rewritten when a later step fails, so the pointer is what tells success.
uint32_t* GR_D3D_ReadScreenPixels(int boundWidth, int boundHeight, int x, int y, int* width, int* height) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return nullptr;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    // A start below 0 was moved to 0 without shortening the size. With a bound of 640, x 600 and
    // width 100, 40 columns remain.
    int w = std::min(*width, boundWidth - x), h = std::min(*height, boundHeight - y);
    if (w <= 0 || h <= 0) return nullptr;
    IDirect3DSurface9* source = nullptr;
    if (device->GetRenderTarget(0, &source) != D3D_OK || source == nullptr) return nullptr;
    D3DSURFACE_DESC d;
    source->GetDesc(&d);
    // Cut a second time, because the bound render target may be smaller than the caller's bounds.
    w = std::min(w, int(d.Width) - x);
    h = std::min(h, int(d.Height) - y);
    uint32_t* pixels = nullptr;
    if (w > 0 && h > 0) {
        *width = w;
        *height = h;
        // The rectangle is copied into a target of its own (sides rounded up
        // to multiples of 8), which is then read back whole.
        const UINT tw = UINT((w + 7) & ~7), th = UINT((h + 7) & ~7);
        IDirect3DSurface9* copy = nullptr;
        IDirect3DSurface9* plain = nullptr;
        // Both rectangles have the same size, so nothing is scaled. A 10 by 3 read uses a 16 by 8
        // target, and just its top left 10 by 3 pixels are copied out.
        const RECT from{x, y, x + w, y + h}, to{0, 0, w, h};
        D3DLOCKED_RECT lr;
        if (device->CreateRenderTarget(tw, th, D3DFMT_A8R8G8B8, 0, 0, 1, &copy, nullptr) == D3D_OK &&
            device->StretchRect(source, &from, copy, &to, D3DTEXF_LINEAR) == D3D_OK &&
            device->CreateOffscreenPlainSurface(tw, th, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr) ==
                D3D_OK &&
            device->GetRenderTargetData(copy, plain) == D3D_OK &&
            plain->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pixels = static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * size_t(h) * 4));
            for (int row = 0; row < h; ++row)
                std::memcpy(pixels + size_t(row) * size_t(w), static_cast<uint8_t*>(lr.pBits) + size_t(row) * lr.Pitch,
                            size_t(w) * 4);
            plain->UnlockRect();
        }
        if (plain != nullptr) plain->Release();
        if (copy != nullptr) copy->Release();
    }
    source->Release();
    return pixels;
}

// Coordinates below 0 read the pixel at 0, and those beyond the requested size give 0. Each call
// flushes the batch and creates two surfaces, so it is costly in a loop.
uint32_t GR_GetScreenPixel(int x, int y) {
    int boundWidth = 0, boundHeight = 0;
    GR_D3D_GetRequestedSize(&boundWidth, &boundHeight);
    int w = 1, h = 1;
    uint32_t* pixels = GR_D3D_ReadScreenPixels(boundWidth, boundHeight, x, y, &w, &h);
    if (pixels == nullptr) return 0;
    uint32_t p = pixels[0];
    MEM_FREE(pixels);
    // The device's 0xFF102030 becomes 0xFF302010.
    Graphics_SwapRedBlue(&p, 1, 1);
    return p;
}
