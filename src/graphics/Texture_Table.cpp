// The texture table: ids for game code and resources, each naming a device
// texture with the size it was made for and its texel steps.
#include <cstring>

#include "foundation/MemoryManager.h"
#include "graphics/Graphics_State.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"

namespace {

// Hands out integer ids for device textures and keeps beside each one its requested size and texel
// steps. The creators take a slot from GR_Texture_NewSlot, ask the device layer for a texture and
// store the outcome through SetEntry, which is what marks the slot as taken. Lookups go through
// GR_Texture_GetEntry, which answers null for ids out of range or freed. Freeing only marks an
// entry invalid, so its id is given out again later. Emptying the table raises the generation, by
// which holders of old ids can tell that these have lapsed.
struct STextureTable final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::TextureTable;
    STextureEntry** entries = nullptr;
    int count = 0;
    int generation = 0;  // grows each time the table is emptied
};
STextureTable& Table() { return GR_Part<STextureTable>(); }

// A null texture is allowed: the entry is valid all the same, so an id can exist without anything
// to draw from.
void SetEntry(int id, CDeviceTexture* t, int width, int height, float texelW, float texelH) {
    STextureEntry* e = Table().entries[id];
    e->texture = t;
    e->width = int16_t(width);
    e->height = int16_t(height);
    e->texelWidth = texelW;
    e->texelHeight = texelH;
    e->valid = true;
}

}  // namespace

int GR_Texture_Count() { return Table().count; }
int GR_Texture_TableGeneration() { return Table().generation; }

// Reuses the lowest invalid slot before growing. The slot stays invalid until SetEntry runs, so a
// second call before that would return the same id.
int GR_Texture_NewSlot() {
    STextureTable& t = Table();
    for (int i = 0; i < t.count; ++i)
        if (!t.entries[i]->valid) return i;
    // Only the array of pointers may move here; the entries are blocks of their own, so an
    // STextureEntry pointer held by a caller survives the growth.
    t.entries = static_cast<STextureEntry**>(MEM_REALLOC(t.entries, sizeof(STextureEntry*) * (t.count + 1)));
    auto* e = static_cast<STextureEntry*>(MEM_ALLOC(sizeof(STextureEntry)));
    // Zeroing leaves valid false, so the new slot counts as free until it is filled.
    std::memset(e, 0, sizeof(*e));
    t.entries[t.count] = e;
    return t.count++;
}

STextureEntry* GR_Texture_GetEntry(int id) {
    // The range is tested before the entry is read, so a negative or too large id never reaches
    // the array.
    return id >= 0 && id < Table().count && Table().entries[id]->valid ? Table().entries[id] : nullptr;
}

bool GR_Texture_Exists(int id) { return GR_Texture_GetEntry(id) != nullptr; }

CDeviceTexture* GR_Texture_Get(int id) {
    STextureEntry* e = GR_Texture_GetEntry(id);
    return e != nullptr ? e->texture : nullptr;
}

// Returns an id even when the device texture could not be made; the entry then holds null and
// texel steps of 1.
int GR_Texture_Create(int width, int height, bool renderTarget) {
    const int id = GR_Texture_NewSlot();
    CDeviceTexture* t = GR_D3D_CreateTexture(width, height, 1, renderTarget, eTex_A8R8G8B8);
    if (t != nullptr)
        SetEntry(id, t, width, height, 1.0f / float(t->Width()), 1.0f / float(t->Height()));
    else
        SetEntry(id, nullptr, width, height, 1.0f, 1.0f);
    return id;
}

int GR_Texture_CreateFromDevice(CDeviceTexture* texture, int width, int height) {
    const int id = GR_Texture_NewSlot();
    // The steps divide by the size passed in, not by the device texture's own, so
    // GR_Texture_GetWidth gives about 1 for such an entry.
    SetEntry(id, texture, width, height, 1.0f / float(width), 1.0f / float(height));
    return id;
}

namespace {
// Texel steps come from the size the texture really has (rounded up), so an
// image in its corner maps to the same texels whatever way it was made.
// Without a device texture the image information gives them.
void SetEntryOfTexture(int id, CDeviceTexture* t, int width, int height, const SImageInfo& info) {
    if (t != nullptr && t->texture != nullptr)
        SetEntry(id, t, width, height, 1.0f / float(t->Width()), 1.0f / float(t->Height()));
    else
        SetEntry(id, t, width, height, info.width > 0 ? 1.0f / float(info.width) : 1.0f,
                 info.height > 0 ? 1.0f / float(info.height) : 1.0f);
}
}  // namespace

int GR_Texture_CreateFromPixels(int width, int height, const void* data, int size) {
    const int id = GR_Texture_NewSlot();
    SImageInfo info{};
    CDeviceTexture* t;
    // The byte count decides how data is read: 64 x 64 with 16384 bytes is raw pixels, any other
    // size is taken as an image file in memory. The product is formed in 64 bits so that large
    // sizes do not overflow.
    if (int64_t(size) == int64_t(width) * height * 4)
        t = GR_D3D_CreateTextureFromPixels(data, width, height, &info);
    else
        t = GR_D3D_CreateTextureFromMemory(const_cast<void*>(data), size, &info, eTex_A8R8G8B8, 0);
    SetEntryOfTexture(id, t, width, height, info);
    return id;
}

int GR_Texture_CreateOverPixels(int width, int height, uint32_t* pixels) {
    const int id = GR_Texture_NewSlot();
    SImageInfo info{};
    CDeviceTexture* t = GR_D3D_CreateTextureOverPixels(pixels, width, height, &info);
    SetEntryOfTexture(id, t, width, height, info);
    return id;
}

int GR_Texture_CreateFromFileData(void* data, int size, int flags) {
    const int id = GR_Texture_NewSlot();
    SImageInfo info{};
    CDeviceTexture* t = GR_D3D_CreateTextureFromMemory(data, size, &info, eTex_A8R8G8B8, flags);
    // The size is known only from the image information. If that stays zeroed, the entry is 0 x 0
    // with texel steps of 1.
    SetEntryOfTexture(id, t, info.width, info.height, info);
    return id;
}

int GR_Texture_CreateFromAlphaMap(int width, int height, const uint8_t* coverage) {
    if (width < 1 || height < 1 || coverage == nullptr) return -1;
    const int id = GR_Texture_Create(width, height, false);
    CDeviceTexture* t = GR_Texture_Get(id);
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * height * 4));
    // Coverage becomes alpha over white, so 0x80 turns into 0x80FFFFFF and the colour is left to
    // whatever tints the texture.
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) pixels[i] = uint32_t(coverage[i]) << 24 | 0xFFFFFFu;
    const bool ok = GR_Texture_Upload(t, 0, width, height, pixels);
    MEM_FREE(pixels);
    if (!ok) {
        // Unlike the other creators, a failure here gives the slot back and answers -1.
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

// The entry block stays allocated and its slot open for reuse, so a freed id may later name
// another texture. Ids that name nothing are ignored.
void GR_Texture_Free(int id) {
    STextureEntry* e = GR_Texture_GetEntry(id);
    if (e == nullptr) return;
    GR_D3D_FreeTexture(e->texture);
    e->texture = nullptr;
    e->valid = false;
}

float GR_Texture_GetWidth(int id) {
    STextureEntry* e = GR_Texture_GetEntry(id);
    // The share of the device texture that the image covers: 100 pixels in a texture 128 wide give
    // 100 / 128 = 0.78125. An unknown id gives 1.
    return e != nullptr ? float(e->width) * e->texelWidth : 1.0f;
}

float GR_Texture_GetHeight(int id) {
    STextureEntry* e = GR_Texture_GetEntry(id);
    return e != nullptr ? float(e->height) * e->texelHeight : 1.0f;
}

// Managed textures are always resident: preloading and priorities have nothing to do.
void GR_Texture_Preload(int id) { (void)GR_Texture_GetEntry(id); }
void GR_Texture_SetPriority(int id, int priority) {
    (void)priority;
    (void)GR_Texture_GetEntry(id);
}

void GR_Texture_FlushAll() {}

// Frees the entries but not the device textures they point to; those must be released beforehand,
// as GR_Texture_Shutdown does.
void GR_Texture_ClearTable() {
    for (int i = 0; i < Table().count; ++i) MEM_FREE(Table().entries[i]);
    MEM_FREE(Table().entries);
    Table().entries = nullptr;
    Table().count = 0;
    ++Table().generation;
}

void GR_Texture_Shutdown() {
    // Device textures go first, while the entries still hold the pointers to them. Freed slots are
    // skipped.
    for (int i = 0; i < Table().count; ++i)
        if (Table().entries[i]->valid) GR_D3D_FreeTexture(Table().entries[i]->texture);
    GR_Texture_ClearTable();
    GR_Surface_ClearTable();
}
