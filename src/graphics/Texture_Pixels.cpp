// Reading and writing the pixels of device textures: managed textures
// through their CPU copy, render targets through a copy surface.
#include <algorithm>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Texture_Main.h"

namespace {

// The part of a width x height rectangle at (x, y) inside the texture.
bool Clip(const CDeviceTexture* t, int& x, int& y, int width, int height, int& copyW, int& copyH) {
    // A negative origin is pulled to 0 before the sizes are worked out, so the subtractions below
    // start from a column and row that are not negative.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width < 1 || height < 1 || t == nullptr || t->texture == nullptr || GR_Device() == nullptr) return false;
    // In a texture 256 wide, x 250 with width 32 gives copyW 6. An x at or past the right edge
    // gives zero or less, which the return reports as nothing to copy.
    copyW = std::min(width, t->Width() - x);
    copyH = std::min(height, t->Height() - y);
    return copyW > 0 && copyH > 0;
}

// Decides the path for reads and writes: a managed texture is served from its cpu block, anything
// else goes through its device surface.
bool Managed(const CDeviceTexture* t) { return (t->flags & CDeviceTexture::kManagedPool) != 0; }

// Copies row by row because the two pitches may differ: a locked surface can pad its rows beyond
// rowBytes.
void CopyRows(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t srcPitch, int rowBytes, int rows) {
    for (int y = 0; y < rows; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, size_t(rowBytes));
}

}  // namespace

// The returned block belongs to the caller, who frees it with MEM_FREE.
void* GR_D3D_ReadTexturePixels(CDeviceTexture* t, int x, int y, int width, int height) {
    GraphicsFlush();
    int copyW, copyH;
    if (!Clip(t, x, y, width, height, copyW, copyH)) return nullptr;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * height * 4));
    const size_t pitch = size_t(width) * 4;
    if (Managed(t)) {
        // The start is counted in pixels, then turned into bytes: with a width of 256, x 3 and y 2
        // give (512 + 3) * 4 = 2060.
        CopyRows(block, pitch, t->cpu + (size_t(y) * t->Width() + x) * 4, size_t(t->Width()) * 4, copyW * 4, copyH);
        return block;
    }
    IDirect3DDevice9* device = GR_Device();
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* plain = nullptr;
    const RECT from{x, y, x + copyW, y + copyH}, to{0, 0, copyW, copyH};
    D3DLOCKED_RECT locked;
    // Each step needs the one before, so the chain stops at the first failure. StretchRect cuts
    // out the rectangle as A8R8G8B8, and GetRenderTargetData then needs a system-memory surface of
    // that same size and format, which is the one that can be locked.
    bool ok =
        SUCCEEDED(device->CreateRenderTarget(UINT(copyW), UINT(copyH), D3DFMT_A8R8G8B8, 0, 0, 1, &copy, nullptr)) &&
        SUCCEEDED(device->StretchRect(t->surface, &from, copy, &to, D3DTEXF_LINEAR)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(UINT(copyW), UINT(copyH), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &plain, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(copy, plain)) &&
        SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    if (ok) {
        CopyRows(block, pitch, static_cast<const uint8_t*>(locked.pBits), size_t(locked.Pitch), copyW * 4, copyH);
        plain->UnlockRect();
    }
    // Reached on success and failure alike; a surface the chain never got to is still null.
    if (plain != nullptr) plain->Release();
    if (copy != nullptr) copy->Release();
    if (!ok) {
        MEM_FREE(block);
        return nullptr;
    }
    return block;
}

void GR_D3D_WriteTexturePixels(const void* pixels, CDeviceTexture* t, int x, int y, int width, int height) {
    GraphicsFlush();
    int copyW, copyH;
    if (pixels == nullptr || !Clip(t, x, y, width, height, copyW, copyH)) return;
    const auto* source = static_cast<const uint8_t*>(pixels);
    const size_t pitch = size_t(width) * 4;
    if (Managed(t)) {
        // The CPU copy must be changed first, since GR_Texture_UploadRect is handed only a
        // rectangle and no pixels.
        CopyRows(t->cpu + (size_t(y) * t->Width() + x) * 4, size_t(t->Width()) * 4, source, pitch, copyW * 4, copyH);
        GR_Texture_UploadRect(t, x, y, copyW, copyH);
        return;
    }
    // A render target: the pixels go into a texture of their own first, which
    // is then copied onto the target's surface.
    IDirect3DDevice9* device = GR_Device();
    IDirect3DTexture9* staging = nullptr;
    IDirect3DSurface9* level = nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(
            device->CreateTexture(UINT(copyW), UINT(copyH), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &staging, nullptr)))
        return;
    if (SUCCEEDED(staging->LockRect(0, &locked, nullptr, 0))) {
        CopyRows(static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch), source, pitch, copyW * 4, copyH);
        staging->UnlockRect(0);
        const RECT from{0, 0, copyW, copyH}, to{x, y, x + copyW, y + copyH};
        if (SUCCEEDED(staging->GetSurfaceLevel(0, &level))) {
            if (SUCCEEDED(device->StretchRect(level, &from, t->surface, &to, D3DTEXF_LINEAR)))
                t->flags |= CDeviceTexture::kDrawnTo;
            // GetSurfaceLevel added a reference of its own, so the level is released separately
            // from its texture.
            level->Release();
        }
    }
    staging->Release();
}
