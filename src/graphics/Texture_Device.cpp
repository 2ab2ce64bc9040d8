// Device textures: creation (power-of-two sizes, render targets with their own
// surfaces), uploads through the CPU copy, the "RAW " pixel block of texture
// pages, binding with the resolve of drawn render targets, and the
// render-target stack.
#include <algorithm>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Graphics_State.h"
#include "graphics/Image_Decode.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_Memory.h"
#include "platform/os/OS_System.h"

namespace {

struct SRenderTargetEntry {
    IDirect3DSurface9* depthStencil;
    IDirect3DSurface9* surfaces[4];
    CDeviceTexture* textures[4];
};

// The device textures made, the one bound last, the render-target stack and
// the memory the textures hold (the limit 0: not yet set, the default is
// taken on first use).
struct SDeviceTextures final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::DeviceTextures;
    CDeviceTexture* list = nullptr;
    IDirect3DTexture9* lastBound = nullptr;
    SRenderTargetEntry stack[8] = {};
    int stackDepth = 0;
    CDeviceTexture* boundTargets[4] = {};
    uint64_t memory = 0;
    uint64_t memoryLimit = 0;
    STextureStats stats;
};
SDeviceTextures& Textures() { return GR_Part<SDeviceTextures>(); }

D3DFORMAT FormatOfKind(int kind) {
    switch (kind) {
        case 1: return D3DFMT_DXT1;
        case 2: return D3DFMT_DXT2;
        case 3: return D3DFMT_DXT3;
        case 4: return D3DFMT_DXT4;
        case 5: return D3DFMT_DXT5;
        case 7: return D3DFMT_D32;
        case 8: return D3DFMT_D24S8;
        case 9: return D3DFMT_R16F;
        case 10: return D3DFMT_R32F;
        case 11: return D3DFMT_A4R4G4B4;
        default: return D3DFMT_A8R8G8B8;
    }
}

int RoundPow2(int size) {
    const int maximum = GR_D3D_GetMaxTextureSize();
    int p = 1;
    while (p < size && p < maximum) p <<= 1;
    return std::min(p, maximum);
}

int BytesOfKind(int kind) { return kind == eTex_A4R4G4B4 ? 2 : 4; }

uint64_t DefaultTextureMemoryLimit() {
    constexpr uint64_t kMost = uint64_t(4) << 30, kLeast = uint64_t(256) << 20;
    const uint64_t share = OS_PhysicalMemory() / 4;
    return share == 0 ? kMost : std::clamp(share, kLeast, kMost);
}

// The memory a texture of that size costs: its CPU copy and the device's
// storage, and for a render target its surface and depth buffer too.
uint64_t TextureCost(int width, int height, bool renderTarget) {
    return uint64_t(width) * uint64_t(height) * (renderTarget ? 16u : 8u);
}

// True when a texture of that size may be made now; when it would pass the
// memory limit, the failure is logged as the device logs its own.
bool CanCreate(int width, int height, bool renderTarget) {
    if (GR_Device() == nullptr || width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    if (Textures().memory + TextureCost(width, height, renderTarget) <= GR_Texture_MemoryLimit()) return true;
    // Answered as the device answers a texture it has no memory for.
    constexpr unsigned kOutOfVideoMemory = 0x8876017Cu;
    DebugConsole->Output("CreateTexture failed - %08x\n", kOutOfVideoMemory);
    DebugConsole->Output("A %dx%d texture would pass the texture memory limit of %llu MB\n", width, height,
                         static_cast<unsigned long long>(GR_Texture_MemoryLimit() >> 20));
    return false;
}

// The CPU copy a texture that is not a render target is made with: rows of
// its width, 16-byte aligned. `block` is the memory-manager block that holds
// them when the texture is to own it; null when they stay their giver's.
struct SCpuCopy {
    void* block = nullptr;
    uint8_t* pixels = nullptr;
};

uint8_t* Aligned16(void* block) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15));
}

// Creates a texture of an exact size (rounding is the caller's); null, as a
// failed creation, when it would pass the memory limit. A texture that is
// not a render target gets `given` as its CPU copy, and its device texture
// is made from those pixels without a copy of its own; without them it
// starts cleared. `given` stays the caller's when the creation fails.
CDeviceTexture* CreateExact(int width, int height, int levels, bool renderTarget, int kind,
                            const SCpuCopy& given = {}) {
    if (!CanCreate(width, height, renderTarget)) return nullptr;
    IDirect3DDevice9* device = GR_Device();
    auto* t = new CDeviceTexture();
    t->formatKind = kind;
    const uint32_t levelBits = levels <= 0 ? 63u : uint32_t(levels - 1) & 63u;
    t->packedSize = uint32_t(width - 1) | uint32_t(height - 1) << 13 | levelBits << 26;
    const D3DFORMAT format = FormatOfKind(kind);
    HRESULT hr;
    if (!renderTarget) {
        uint8_t* pixels = given.pixels;
        hr = device->CreateTexture(UINT(width), UINT(height), 1, 0, format, D3DPOOL_MANAGED, &t->texture,
                                   pixels != nullptr ? &pixels : nullptr);
    } else {
        const SGraphicsDevice& g = GR_GraphicsDevice();
        hr = device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                   &t->texture, nullptr);
        if (SUCCEEDED(hr))
            hr = device->CreateRenderTarget(UINT(width), UINT(height), format, DWORD(g.multisample), 0, 0, &t->surface,
                                            nullptr);
        if (SUCCEEDED(hr))
            hr = device->CreateDepthStencilSurface(UINT(width), UINT(height), g.params.AutoDepthStencilFormat,
                                                   DWORD(g.multisample), 0, 1, &t->depthStencil, nullptr);
    }
    if (FAILED(hr)) {
        DebugConsole->Output("CreateTexture failed - %08x\n", unsigned(hr));
        if (t->depthStencil != nullptr) t->depthStencil->Release();
        if (t->surface != nullptr) t->surface->Release();
        if (t->texture != nullptr) t->texture->Release();
        delete t;
        return nullptr;
    }
    if (given.pixels != nullptr) {
        t->cpuBlock = given.block;
        t->cpu = given.pixels;
    } else {
        t->cpuBlock = MEM_ALLOC(size_t(width) * height * 4 + 16);  // zeroed
        t->cpu = Aligned16(t->cpuBlock);
    }
    t->memory = TextureCost(width, height, renderTarget);
    Textures().memory += t->memory;
    t->next = Textures().list;
    Textures().list = t;
    if (t->surface == nullptr) t->texture->GetSurfaceLevel(0, &t->surface);
    t->flags = renderTarget ? CDeviceTexture::kDefaultPool : CDeviceTexture::kManagedPool;
    return t;
}

void CopyRows(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int rowBytes, int rows) {
    for (int y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * dstPitch, src + size_t(y) * srcPitch, rowBytes);
}

// The one way a texture that is not a render target gets its pixels: its
// size rounded up to powers of two, the image (rows of `width` pixels of the
// kind's size) in its top-left corner. Texture pages, raw pixels and image
// files all come here. Pixels the caller lends (kept alive and unmoved until
// the texture is freed) that already have the rounded size become the CPU
// copy as they are; any others are copied into a copy of the rounded size.
CDeviceTexture* CreateRounded(const void* pixels, int width, int height, int kind, bool lent = false) {
    const int roundW = RoundPow2(width), roundH = RoundPow2(height);
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(pixels));
    if (bytes == nullptr || width < 1 || height < 1) return CreateExact(roundW, roundH, 1, false, kind);
    if (lent && roundW == width && roundH == height && Aligned16(bytes) == bytes)
        return CreateExact(width, height, 1, false, kind, SCpuCopy{nullptr, bytes});
    if (!CanCreate(roundW, roundH, false)) return nullptr;
    const int bpp = BytesOfKind(kind);
    // As every CPU copy, room for four bytes a pixel whatever the kind.
    const size_t pitch = size_t(roundW) * bpp, size = size_t(roundW) * roundH * 4;
    // Every byte is written below, and the pages come in at once rather
    // than one fault at a time.
    SCpuCopy copy;
    copy.block = MEM_ALLOC_RAW(size + 16);
    copy.pixels = Aligned16(copy.block);
    OS_PrefaultWrite(copy.pixels, size);
    const int rows = std::min(roundH, height);
    const size_t used = size_t(std::min(roundW, width)) * bpp;
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = copy.pixels + size_t(y) * pitch;
        std::memcpy(row, bytes + size_t(y) * width * bpp, used);
        std::memset(row + used, 0, pitch - used);
    }
    std::memset(copy.pixels + size_t(rows) * pitch, 0, size - size_t(rows) * pitch);
    CDeviceTexture* t = CreateExact(roundW, roundH, 1, false, kind, copy);
    if (t == nullptr) MEM_FREE(copy.block);
    return t;
}

// Copies the CPU copy's rectangle into a level of the device texture.
bool SendRect(CDeviceTexture* t, int level, const RECT& r) {
    const int bpp = BytesOfKind(t->formatKind);
    const int pitch = t->Width() * bpp;
    if (t->flags & CDeviceTexture::kManagedPool) {
        D3DLOCKED_RECT lr;
        if (FAILED(t->texture->LockRect(UINT(level), &lr, &r, 0))) return false;
        // A texture made over its CPU copy locks that very copy.
        const uint8_t* from = t->cpu + size_t(r.top) * pitch + size_t(r.left) * bpp;
        if (lr.pBits != from)
            CopyRows(static_cast<uint8_t*>(lr.pBits), lr.Pitch, from, pitch, (r.right - r.left) * bpp,
                     r.bottom - r.top);
        return SUCCEEDED(t->texture->UnlockRect(UINT(level)));
    }
    // A default-pool texture goes through a system-memory copy of its own format.
    IDirect3DTexture9* staging = nullptr;
    if (FAILED(GR_Device()->CreateTexture(UINT(t->Width()), UINT(t->Height()), 1, 0, FormatOfKind(t->formatKind),
                                          D3DPOOL_SYSTEMMEM, &staging, nullptr))) {
        DebugConsole->Output("Failed CreateTexture on SystemMem");
        return false;
    }
    D3DLOCKED_RECT lr;
    bool ok = SUCCEEDED(staging->LockRect(0, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE));
    if (ok) {
        CopyRows(static_cast<uint8_t*>(lr.pBits), lr.Pitch, t->cpu, pitch, pitch, t->Height());
        staging->UnlockRect(0);
        t->texture->AddDirtyRect(nullptr);
        ok = SUCCEEDED(GR_Device()->UpdateTexture(staging, t->texture));
    }
    staging->Release();
    return ok;
}

}  // namespace

STextureStats& GR_TextureStats() { return Textures().stats; }

uint64_t GR_Texture_MemoryInUse() { return Textures().memory; }

uint64_t GR_Texture_MemoryLimit() {
    if (Textures().memoryLimit == 0) Textures().memoryLimit = DefaultTextureMemoryLimit();
    return Textures().memoryLimit;
}

uint64_t GR_Texture_SetMemoryLimit(uint64_t bytes) {
    const uint64_t previous = GR_Texture_MemoryLimit();
    Textures().memoryLimit = bytes != 0 ? bytes : DefaultTextureMemoryLimit();
    return previous;
}

int GR_D3D_GetMaxTextureSize() {
    const D3DCAPS9& c = GR_GraphicsDevice().caps;
    if (c.MaxTextureWidth == 0 || c.MaxTextureHeight == 0) return 8192;
    return int(std::min<DWORD>(std::min(c.MaxTextureWidth, c.MaxTextureHeight), 8192));
}

CDeviceTexture* GR_D3D_CreateTexture(int width, int height, int levels, bool renderTarget, int kind) {
    if (!renderTarget) {
        width = RoundPow2(width);
        height = RoundPow2(height);
    }
    return CreateExact(width, height, levels, renderTarget, kind);
}

bool GR_Texture_Upload(CDeviceTexture* t, int level, int width, int height, const void* pixels) {
    if (t == nullptr || t->texture == nullptr || pixels == nullptr || width < 1 || height < 1) return false;
    const int realW = t->Width(), realH = t->Height();
    // Rows keep their pitch for 16-bit pixels too, so an image smaller than
    // its rounded texture lands in the corner rather than across its rows.
    const int bpp = BytesOfKind(t->formatKind);
    if (pixels != t->cpu)  // pixels lent to the texture are its CPU copy already
        CopyRows(t->cpu, realW * bpp, static_cast<const uint8_t*>(pixels), width * bpp, std::min(realW, width) * bpp,
                 std::min(realH, height));
    const int levelW = std::max(1, realW >> level), levelH = std::max(1, realH >> level);
    return SendRect(t, level, RECT{0, 0, levelW, levelH});
}

bool GR_Texture_UploadRect(CDeviceTexture* t, int x, int y, int width, int height) {
    if (t == nullptr || t->cpu == nullptr) return false;
    if (t->texture == nullptr) return true;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, t->Width()), y1 = std::min(y + height, t->Height());
    if (x1 <= x0 || y1 <= y0) return true;
    return SendRect(t, 0, RECT{x0, y0, x1, y1});
}

CDeviceTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int width, int height, SImageInfo* info) {
    if (info != nullptr) *info = SImageInfo{RoundPow2(width), RoundPow2(height), 32, 0, eTex_A8R8G8B8, -1, 6};
    return CreateRounded(pixels, width, height, eTex_A8R8G8B8);
}

CDeviceTexture* GR_D3D_CreateTextureOverPixels(void* pixels, int width, int height, SImageInfo* info) {
    if (info != nullptr) *info = SImageInfo{RoundPow2(width), RoundPow2(height), 32, 0, eTex_A8R8G8B8, -1, 6};
    return CreateRounded(pixels, width, height, eTex_A8R8G8B8, true);
}

CDeviceTexture* GR_D3D_CreateTextureExact(const uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || !CanCreate(width, height, false)) return nullptr;
    const size_t size = size_t(width) * size_t(height) * 4;
    SCpuCopy copy;
    copy.block = MEM_ALLOC_RAW(size + 16);
    copy.pixels = Aligned16(copy.block);
    std::memcpy(copy.pixels, pixels, size);
    CDeviceTexture* t = CreateExact(width, height, 1, false, eTex_A8R8G8B8, copy);
    if (t == nullptr) MEM_FREE(copy.block);
    return t;
}

CDeviceTexture* GR_D3D_CreateTextureFromMemory(void* data, int size, SImageInfo* info, int kind, int flags) {
    (void)flags;
    auto* bytes = static_cast<uint8_t*>(data);
    if (bytes == nullptr || size < 4) return nullptr;
    if (size >= 16 && std::memcmp(bytes, "RAW ", 4) == 0) {
        uint32_t w, h, rawKind;
        std::memcpy(&w, bytes + 4, 4);
        std::memcpy(&h, bytes + 8, 4);
        std::memcpy(&rawKind, bytes + 12, 4);
        if (rawKind > 1 || w < 1 || h < 1 || w > 8192 || h > 8192) return nullptr;
        const int bpp = rawKind == 0 ? 4 : 2;
        if (uint64_t(w) * h * bpp > uint64_t(size) - 16) return nullptr;  // truncated block
        if (info != nullptr) *info = SImageInfo{int(w), int(h), bpp * 8, 0, rawKind == 0 ? 6 : 11, -1, kind};
        uint8_t* p = bytes + 16;
        const size_t n = size_t(w) * h;
        if (rawKind == 0) {
            for (size_t i = 0; i < n; ++i) std::swap(p[i * 4], p[i * 4 + 2]);
        } else {
            for (size_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, p + i * 2, 2);
                v = uint16_t((v >> 12) | ((v >> 4) & 0xF0) | ((v << 4) & 0xF00) | (v << 12));
                std::memcpy(p + i * 2, &v, 2);
            }
        }
        return CreateRounded(p, int(w), int(h), rawKind == 0 ? eTex_A8R8G8B8 : eTex_A4R4G4B4);
    }
    SDecodedImage image;
    if (!Image_DecodePNG(bytes, size_t(size), image)) {
        if (image.pixels != nullptr) MEM_FREE(image.pixels);
        if (info != nullptr) *info = SImageInfo{0, 0, 0, 0, kind, -1, kind};
        auto* empty = new CDeviceTexture();
        empty->next = Textures().list;
        Textures().list = empty;
        return empty;
    }
    // The information is the image's own size; the texture is rounded up.
    if (info != nullptr) *info = SImageInfo{image.width, image.height, 32, 1, kind, 3, 0};
    CDeviceTexture* t = CreateRounded(image.pixels, image.width, image.height, eTex_A8R8G8B8);
    MEM_FREE(image.pixels);
    return t;
}

void GR_D3D_FreeTexture(CDeviceTexture* t) {
    if (t == nullptr) return;
    GR_Batch_ForgetTexture(t);
    for (int d = 0; d < Textures().stackDepth; ++d)
        for (auto*& slot : Textures().stack[d].textures)
            if (slot == t) slot = nullptr;
    for (auto*& slot : Textures().boundTargets)
        if (slot == t) slot = nullptr;
    if (t->texture != nullptr && Textures().lastBound == t->texture) Textures().lastBound = nullptr;
    if (t->depthStencil != nullptr) t->depthStencil->Release();
    if (t->surface != nullptr) t->surface->Release();
    if (t->texture != nullptr) t->texture->Release();
    if (t->cpuBlock != nullptr) MEM_FREE(t->cpuBlock);
    Textures().memory -= std::min(Textures().memory, t->memory);
    for (CDeviceTexture** link = &Textures().list; *link != nullptr; link = &(*link)->next) {
        if (*link == t) {
            *link = t->next;
            break;
        }
    }
    delete t;
}

void GR_D3D_SetTexture(int stage, CDeviceTexture* t) {
    IDirect3DDevice9* device = GR_Device();
    if (stage < 0 || stage > 8 || device == nullptr) return;
    IDirect3DTexture9* texture = t != nullptr ? t->texture : nullptr;
    if (texture == nullptr) {
        device->SetTexture(DWORD(stage), nullptr);
        return;
    }
    if (t->flags & CDeviceTexture::kDrawnTo) {
        t->flags &= ~CDeviceTexture::kDrawnTo;
        IDirect3DSurface9* level0 = nullptr;
        if (SUCCEEDED(texture->GetSurfaceLevel(0, &level0))) {
            if (level0 != t->surface) device->StretchRect(t->surface, nullptr, level0, nullptr, D3DTEXF_LINEAR);
            level0->Release();
            ++Textures().stats.resolves;
        }
    }
    device->SetTexture(DWORD(stage), texture);
    if (texture != Textures().lastBound) {
        ++Textures().stats.textureChanges;
        Textures().lastBound = texture;
    }
}

void GR_D3D_SetTextureBlending(bool on) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    if (on) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }
}

void GR_D3D_SetTextureComplement(bool on) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    device->SetTextureStageState(0, D3DTSS_COLORARG1, on ? D3DTA_TEXTURE | D3DTA_COMPLEMENT : D3DTA_TEXTURE);
}

bool GR_D3D_SetRenderTarget(int slot, CDeviceTexture* t) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return false;
    GraphicsFlush();
    if (slot < 0 || slot >= GR_GraphicsDevice().renderTargetCount || t == nullptr || t->surface == nullptr)
        return false;
    if (FAILED(device->SetRenderTarget(DWORD(slot), t->surface))) return false;
    if (slot == 0) device->SetDepthStencilSurface(t->depthStencil);
    Textures().boundTargets[slot] = t;
    t->flags |= CDeviceTexture::kDrawnTo;
    return true;
}

void GR_D3D_PushRenderTargets() {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr || Textures().stackDepth == 8) return;
    SRenderTargetEntry& e = Textures().stack[Textures().stackDepth];
    e = SRenderTargetEntry{};
    for (int i = 0; i < GR_GraphicsDevice().renderTargetCount; ++i) {
        if (FAILED(device->GetRenderTarget(DWORD(i), &e.surfaces[i]))) e.surfaces[i] = nullptr;
        e.textures[i] = Textures().boundTargets[i];
    }
    if (FAILED(device->GetDepthStencilSurface(&e.depthStencil))) e.depthStencil = nullptr;
    ++Textures().stackDepth;
}

bool GR_D3D_PopRenderTargets() {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr || Textures().stackDepth == 0) return false;
    GraphicsFlush();
    SRenderTargetEntry& e = Textures().stack[--Textures().stackDepth];
    bool ok = true;
    for (int i = 0; i < GR_GraphicsDevice().renderTargetCount; ++i) {
        if (ok && FAILED(device->SetRenderTarget(DWORD(i), e.surfaces[i]))) ok = false;
        if (e.surfaces[i] != nullptr) e.surfaces[i]->Release();
        if (ok) {
            Textures().boundTargets[i] = e.textures[i];
            if (e.textures[i] != nullptr) e.textures[i]->flags |= CDeviceTexture::kDrawnTo;
        }
    }
    if (ok && FAILED(device->SetDepthStencilSurface(e.depthStencil))) ok = false;
    if (e.depthStencil != nullptr) e.depthStencil->Release();
    e = SRenderTargetEntry{};
    return ok;
}

void GR_D3D_PopAllRenderTargets() {
    while (Textures().stackDepth > 0) GR_D3D_PopRenderTargets();
    if (GR_Device() == nullptr) GR_D3D_SetRenderTargetDepth(0);
}

int GR_D3D_GetRenderTargetDepth() { return Textures().stackDepth; }

void GR_D3D_SetRenderTargetDepth(int depth) {
    if (depth < 0 || depth > Textures().stackDepth) return;
    // Entries dropped this way give their surfaces back.
    while (Textures().stackDepth > depth) {
        SRenderTargetEntry& e = Textures().stack[--Textures().stackDepth];
        for (auto* s : e.surfaces)
            if (s != nullptr) s->Release();
        if (e.depthStencil != nullptr) e.depthStencil->Release();
        e = SRenderTargetEntry{};
    }
}
