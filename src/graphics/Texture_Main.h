// The texture table (ids for game code and resources) and the device
// textures behind it: creation, uploads through a CPU copy, binding with the
// resolve of drawn render targets, and the render-target stack.
#pragma once

#include <cstdint>

#include "platform/d3d/D3D9.h"

enum ETextureFormat : int {
    eTex_FromFile = 0,
    eTex_DXT1 = 1,
    eTex_DXT5 = 5,
    eTex_A8R8G8B8 = 6,
    eTex_D32 = 7,
    eTex_D24S8 = 8,
    eTex_R16F = 9,
    eTex_R32F = 10,
    eTex_A4R4G4B4 = 11,
};

class CDeviceTexture {
public:
    enum : uint32_t { kDrawnTo = 1, kDefaultPool = 8, kManagedPool = 16 };
    int Width() const { return int(packedSize & 0x1FFF) + 1; }
    int Height() const { return int((packedSize >> 13) & 0x1FFF) + 1; }

    int formatKind = eTex_A8R8G8B8;
    uint32_t packedSize = 0;
    uint32_t flags = 0;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    void* cpuBlock = nullptr;  // memory-manager block; null for lent pixels (GR_Texture_CreateOverPixels)
    uint8_t* cpu = nullptr;    // 16-byte aligned, rows of Width() pixels
    uint64_t memory = 0;       // what it counts against the texture memory limit
    CDeviceTexture* next = nullptr;
};

struct STextureEntry {
    CDeviceTexture* texture;
    int16_t width, height;
    float texelWidth, texelHeight;
    bool valid;
};

// Image information returned by the device-texture creators.
struct SImageInfo {
    int width, height, depth, mipLevels, format, resourceType, fileFormat;
};

int GR_Texture_NewSlot();
int GR_Texture_Create(int width, int height, bool renderTarget);
int GR_Texture_CreateFromDevice(CDeviceTexture* texture, int width, int height);
int GR_Texture_CreateFromPixels(int width, int height, const void* data, int size);
// As GR_Texture_CreateFromPixels for width x height 0xAARRGGBB pixels that
// the caller keeps alive and unmoved until the texture is freed, and frees
// itself after that: when they already have the texture's rounded size (and
// 16-byte alignment) they become its CPU copy as they are, without a copy,
// and writes to the texture's pixels land in them; otherwise they are copied.
int GR_Texture_CreateOverPixels(int width, int height, uint32_t* pixels);
int GR_Texture_CreateFromFileData(void* data, int size, int flags);
int GR_Texture_CreateFromAlphaMap(int width, int height, const uint8_t* coverage);
void GR_Texture_Free(int id);
bool GR_Texture_Exists(int id);
CDeviceTexture* GR_Texture_Get(int id);
STextureEntry* GR_Texture_GetEntry(int id);
float GR_Texture_GetWidth(int id);
float GR_Texture_GetHeight(int id);
void GR_Texture_Preload(int id);
void GR_Texture_SetPriority(int id, int priority);
void GR_Texture_FlushAll();
void GR_Texture_ClearTable();
void GR_Texture_Shutdown();
int GR_Texture_Count();
// Changes every time the table is emptied (a new device, shut-down): an id
// kept from an older generation names nothing any more.
int GR_Texture_TableGeneration();

CDeviceTexture* GR_D3D_CreateTexture(int width, int height, int levels, bool renderTarget, int kind);
CDeviceTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int width, int height, SImageInfo* info);
CDeviceTexture* GR_D3D_CreateTextureOverPixels(void* pixels, int width, int height, SImageInfo* info);
// A texture of exactly width x height 0xAARRGGBB pixels, any side not rounded
// up: an image that repeats wraps at its own edges. Null when it cannot be made.
CDeviceTexture* GR_D3D_CreateTextureExact(const uint32_t* pixels, int width, int height);
CDeviceTexture* GR_D3D_CreateTextureFromMemory(void* data, int size, SImageInfo* info, int kind, int flags);
void GR_D3D_FreeTexture(CDeviceTexture* texture);
bool GR_Texture_Upload(CDeviceTexture* texture, int level, int width, int height, const void* pixels);
bool GR_Texture_UploadRect(CDeviceTexture* texture, int x, int y, int width, int height);
int GR_D3D_GetMaxTextureSize();

void GR_D3D_SetTexture(int stage, CDeviceTexture* texture);
void GR_D3D_SetTextureBlending(bool on);
// Texture colours enter blending as one minus themselves (for the dark
// colour of two-colour tint); the caller flushes the batch around it.
void GR_D3D_SetTextureComplement(bool on);
bool GR_D3D_SetRenderTarget(int slot, CDeviceTexture* texture);
void GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_PopAllRenderTargets();
int GR_D3D_GetRenderTargetDepth();
void GR_D3D_SetRenderTargetDepth(int depth);

// The memory that device textures hold together (their CPU copies, the
// device's storage, and a render target's surface and depth buffer), and
// the most they may hold: a quarter of physical memory, between 256 MiB
// and 4 GiB. A texture that would pass it is not made: its creation fails
// as the device's own failure would (surfaces answer -1). Setting 0 takes
// the default again; the previous limit is answered.
uint64_t GR_Texture_MemoryInUse();
uint64_t GR_Texture_MemoryLimit();
uint64_t GR_Texture_SetMemoryLimit(uint64_t bytes);

struct STextureStats {
    int textureChanges = 0;  // read by the debug overlay
    int resolves = 0;        // render targets resolved into their textures
};
STextureStats& GR_TextureStats();

// Pixels of a device texture: a new memory-manager block of width x height
// 0xAARRGGBB words read from (x, y) (cleared beyond the texture), or null;
// and writing such a block at (x, y). Both clip to the texture.
void* GR_D3D_ReadTexturePixels(CDeviceTexture* texture, int x, int y, int width, int height);
void GR_D3D_WriteTexturePixels(const void* pixels, CDeviceTexture* texture, int x, int y, int width, int height);
