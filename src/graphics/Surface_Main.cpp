// The surface table, render-target binding with its view stack, reading a
// surface's pixels and drawing with surfaces.
#include "graphics/Surface_Main.h"
#include <algorithm>

#include <cstring>
#include <unordered_map>

#include "foundation/Bitmap.h"
#include "foundation/MemoryManager.h"
#include "foundation/Surface_Services.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Main.h"
#include "script/Code_Error.h"

namespace {

// Maps surface ids to heap records whose pixels live in the texture table, and makes those
// textures the device's render targets. Binding target 0 saves the view on a stack here and the
// device's targets on a second stack, and the two must rise and fall together. A surface is
// unbound before its texture is freed, and queued drawing is flushed before targets or textures
// change. The application surface's size is also cached apart from its record, so creating and
// resizing update both. Drawing looks up the record and hands its texture id to the texture code.
constexpr float kSurfaceDegToRad = 0.017453292f;

// What a binding of target 0 saves.
struct STargetEntry {
    int viewport[4];
    // Whole numbers: a view at x 10.75 is saved as 10.
    int view[4];
    float angle;
    int noCull;
    // All four slots are saved, so a reset also brings back what was recorded for targets 1 to 3.
    int bound[4];
};

// The surfaces' side of the buffers' pixel exchange.
class CSurfacePixels : public ISurfacePixels {
public:
    bool Exists(int surface) override { return GR_Surface_Exists(surface); }
    int GetWidth(int surface) override { return GR_Surface_GetWidth(surface); }
    int GetHeight(int surface) override { return GR_Surface_GetHeight(surface); }
    void* ReadPixels(int surface) override {
        const SSurface* s = GR_Surface_Find(surface);
        return s != nullptr ? GR_D3D_ReadTexturePixels(GR_Texture_Get(s->texture), 0, 0, s->width, s->height) : nullptr;
    }
    // No length is passed, so the buffer must cover the record's full width and height.
    bool WritePixels(int surface, const void* pixels) override {
        const SSurface* s = GR_Surface_Find(surface);
        CDeviceTexture* t = s != nullptr ? GR_Texture_Get(s->texture) : nullptr;
        if (t == nullptr) return false;
        GR_D3D_WriteTexturePixels(pixels, t, 0, 0, s->width, s->height);
        return true;
    }
};

struct SSurfaceState final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Surfaces;
    // Owns the records. They are separate heap objects, so pointers to them survive growth of the
    // table, but not removal of their id.
    std::unordered_map<int, SSurface*> table;
    int nextId = 0;  // only grows
    int application = kNoApplicationSurface;
    // Size answered for the application surface in place of the one in its record.
    int applicationWidth = -1, applicationHeight = -1;
    // Surface id bound at each target index, -1 for none.
    int bound[4] = {-1, -1, -1, -1};
    STargetEntry stack[kSurfaceStackMax];
    // Number of entries in use, which is also the index of the next free one.
    int depth = 0;
    CSurfacePixels pixels;
};
SSurfaceState& Surfaces() { return GR_Part<SSurfaceState>(); }

// Does nothing for other ids, so callers can use it without checking which surface they hold.
void SetApplicationSize(int id, int width, int height) {
    if (id != Surfaces().application) return;
    Surfaces().applicationWidth = width;
    Surfaces().applicationHeight = height;
}

// Deletes the record only. Its texture must be released beforehand, because the texture id is lost
// with it.
void Remove(int id) {
    auto found = Surfaces().table.find(id);
    if (found == Surfaces().table.end()) return;
    delete found->second;
    Surfaces().table.erase(found);
}

}  // namespace

// A negative id takes a new one, and any other must already have a record. The old texture of an
// existing id must be released first, as GR_Surface_Resize does, because its id is overwritten
// here.
int GR_Surface_Create(int width, int height, int id) {
    SSurfaceState& s = Surfaces();
    SSurface* record;
    if (id < 0) {
        // Ids already in the table are skipped: with nextId 3 and surface 3 present, the new id is
        // 4 and nextId becomes 5. Freed ids are not handed out again, so a stale id does not reach
        // a newer surface.
        id = s.nextId;
        while (s.table.count(id) != 0) ++id;
        record = new SSurface{id, -1, 0, 0};
        s.table.emplace(id, record);
        s.nextId = id + 1;
    } else {
        record = GR_Surface_Find(id);
        if (record == nullptr) return -1;
    }
    // A size below 1 makes no texture and ends in the failure branch below.
    const int texture = width >= 1 && height >= 1 ? GR_Texture_Create(width, height, true) : -1;
    if (GR_Texture_Get(texture) == nullptr) {
        if (texture >= 0) GR_Texture_Free(texture);
        // The application id itself is kept, so its cached size reads 1 by 1 after the record is
        // gone.
        SetApplicationSize(id, 1, 1);
        Remove(id);
        return -1;
    }
    record->texture = texture;
    record->width = width;
    record->height = height;
    SetApplicationSize(id, width, height);
    return id;
}

// The pointer is borrowed from the table and dangles once the id is removed, which a failed create
// also does.
SSurface* GR_Surface_Find(int id) {
    auto found = Surfaces().table.find(id);
    return found != Surfaces().table.end() ? found->second : nullptr;
}

bool GR_Surface_Exists(int id) { return GR_Surface_Find(id) != nullptr; }

SSurface* GR_Surface_ReleaseTexture(int id) {
    SSurface* record = GR_Surface_Find(id);
    if (record == nullptr) return nullptr;
    for (int b : Surfaces().bound)
        if (b == id) {
            // The reset rewrites the array this loop walks, so the scan must stop after it.
            GR_Surface_ResetTarget();
            break;
        }
    GR_Texture_Free(record->texture);
    // Cleared so that later calls do not use the freed texture id.
    record->texture = -1;
    return record;
}

bool GR_Surface_Free(int id, bool force) {
    if (id == Surfaces().application && !force) return false;
    if (!GR_Surface_Exists(id)) return false;
    // Queued drawing may still refer to the texture about to be freed.
    GraphicsFlush();
    GR_Surface_ReleaseTexture(id);
    Remove(id);
    return true;
}

// Keeps the id but not the pixels. If the new texture cannot be made, the record is deleted and
// the id stops existing.
bool GR_Surface_Resize(int id, int width, int height) {
    SSurface* record = GR_Surface_Find(id);
    if (record == nullptr) return false;
    GraphicsFlush();
    GR_Surface_ReleaseTexture(id);
    record->width = record->height = 0;
    // A placeholder while there is no texture; GR_Surface_Create then stores the final size.
    SetApplicationSize(id, 1, 1);
    return GR_Surface_Create(width, height, id) >= 0;
}

// The application surface is answered from the cache before the table is searched, so it gets a
// size even without a record.
int GR_Surface_GetWidth(int id) {
    if (id == Surfaces().application) return Surfaces().applicationWidth;
    const SSurface* record = GR_Surface_Find(id);
    return record != nullptr ? record->width : -1;
}

int GR_Surface_GetHeight(int id) {
    if (id == Surfaces().application) return Surfaces().applicationHeight;
    const SSurface* record = GR_Surface_Find(id);
    return record != nullptr ? record->height : -1;
}

bool GR_Surface_SetTarget(int index, int id) {
    SSurfaceState& s = Surfaces();
    if (index < 0 || index > 3 || GR_Device() == nullptr) return false;
    // Sends queued drawing to the old target before the switch.
    GraphicsFlush();
    const SSurface* record = GR_Surface_Find(id);
    if (record == nullptr) return false;
    // Binding the same surface again adds no stack entry, so it needs no reset of its own.
    if (s.bound[index] == id) return true;
    CDeviceTexture* texture = GR_Texture_Get(record->texture);
    if (texture == nullptr || s.depth == kSurfaceStackMax) return false;
    // Targets 1 to 3 save nothing and leave the view alone.
    if (index > 0) {
        s.bound[index] = id;
        return GR_D3D_SetRenderTarget(index, texture);
    }
    const SViewState& v = GR_View();
    // Taken before anything changes, so the entry describes the state to return to.
    STargetEntry& e = s.stack[s.depth++];
    e = STargetEntry{{v.viewportX, v.viewportY, v.viewportWidth, v.viewportHeight},
                     {int(v.viewX), int(v.viewY), int(v.viewWidth), int(v.viewHeight)},
                     v.viewAngle,
                     GR_3D().noViewCull ? 1 : 0,
                     {s.bound[0], s.bound[1], s.bound[2], s.bound[3]}};
    // The push returns nothing, so comparing depths is how a refusal is noticed. The device stack
    // holds 8 entries against 36 here, so a ninth nested binding is refused.
    const int deviceDepth = GR_D3D_GetRenderTargetDepth();
    GR_D3D_PushRenderTargets();
    if (GR_D3D_GetRenderTargetDepth() == deviceDepth) {
        // Refused: our entry goes too, so the next reset restores the right view.
        --s.depth;
        Code_ShowError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                       false);
        return false;
    }
    if (!GR_D3D_SetRenderTarget(0, texture)) return false;
    // The viewport and the 2D view both cover the whole surface from 0, 0, unrotated, so one unit
    // is one pixel.
    GR_D3D_SetViewport(0, 0, record->width, record->height);
    GR_SetViewProjection(0, 0, float(record->width), float(record->height), 0);
    s.bound[0] = id;
    GR_MarkMatricesDirty();
    return true;
}

bool GR_Surface_ResetTarget() {
    SSurfaceState& s = Surfaces();
    if (GR_Device() == nullptr) return false;
    // Drawing queued for the surface must reach it before the old target returns.
    GraphicsFlush();
    if (!GR_D3D_PopRenderTargets()) return false;
    // The device had an entry but there is no saved view to go with it, so only slot 0 is cleared.
    if (s.depth == 0) {
        s.bound[0] = -1;
        return false;
    }
    // The reference stays usable after the decrement, since a popped slot is overwritten only by a
    // later binding.
    const STargetEntry& e = s.stack[--s.depth];
    std::memcpy(s.bound, e.bound, sizeof s.bound);
    GR_3D().noViewCull = e.noCull != 0;
    // During GUI drawing the GUI projection is set up again in place of the saved viewport and
    // view.
    if (g_DeviceServices->DrawingGUI()) {
        g_DeviceServices->SetGUIProjection();
    } else {
        GR_D3D_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        GR_SetViewProjection(float(e.view[0]), float(e.view[1]), float(e.view[2]), float(e.view[3]), e.angle);
    }
    GR_MarkMatricesDirty();
    return true;
}

int GR_Surface_GetTarget(int index) { return index >= 0 && index < 4 ? Surfaces().bound[index] : -1; }
int GR_Surface_StackDepth() { return Surfaces().depth; }

void GR_Surface_FreeAll() {
    SSurfaceState& s = Surfaces();
    // Releasing keeps the records in the table, so this walk stays valid; they are deleted
    // afterwards.
    for (auto& [id, record] : s.table) GR_Surface_ReleaseTexture(id);
    GR_Surface_ClearTable();
}

// nextId is left alone, so ids given out earlier are not repeated.
void GR_Surface_ClearTable() {
    SSurfaceState& s = Surfaces();
    for (auto& [id, record] : s.table) delete record;
    s.table.clear();
    s.application = kNoApplicationSurface;
    for (int& b : s.bound) b = -1;
    s.depth = 0;
}

int GR_Surface_GetApplicationSurface() { return Surfaces().application; }

// Accepts an id without a record, and then caches -1 for both sizes.
void GR_Surface_SetApplicationSurface(int id) {
    Surfaces().application = id;
    const SSurface* record = GR_Surface_Find(id);
    Surfaces().applicationWidth = record != nullptr ? record->width : -1;
    Surfaces().applicationHeight = record != nullptr ? record->height : -1;
}

TBitmap* GR_Surface_GetBitmap(int id, int x, int y, int width, int height) {
    if (GR_Device() == nullptr) return nullptr;
    // Queued drawing must land in the texture before its pixels are read.
    GraphicsFlush();
    const SSurface* record = GR_Surface_Find(id);
    CDeviceTexture* texture = record != nullptr ? GR_Texture_Get(record->texture) : nullptr;
    if (texture == nullptr) return nullptr;
    auto* block = static_cast<const uint8_t*>(GR_D3D_ReadTexturePixels(texture, x, y, width, height));
    if (block == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetFormat(eBitmap_32Bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int stride = 0;
    if (bitmap->Lock(0, &row, &stride) != nullptr && row != nullptr) {
        // Copied row by row because the bitmap's stride may differ from the packed source: a width
        // of 100 gives 400 bytes a row in the block.
        for (int r = 0; r < height; ++r)
            std::memcpy(row + size_t(r) * stride, block + size_t(r) * width * 4, size_t(width) * 4);
        bitmap->Unlock(row);
    }
    // The block belongs to this function once read, and the bitmap has its own copy.
    MEM_FREE(const_cast<uint8_t*>(block));
    return bitmap;
}

bool GR_Surface_Draw(int id, float x, float y) {
    const SSurface* record = GR_Surface_Find(id);
    return record != nullptr && GR_Texture_Draw(record->texture, x, y);
}

bool GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
    const SSurface* record = GR_Surface_Find(id);
    // The texture code takes radians: 90 degrees becomes about 1.5708.
    return record != nullptr &&
           GR_Texture_DrawExt(record->texture, 0, 0, x, y, xScale, yScale, angle * kSurfaceDegToRad, colour, alpha);
}

bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const SSurface* record = GR_Surface_Find(id);
    if (record == nullptr) return false;
    // An empty area counts as drawn. The test also keeps the divisions below away from a zero
    // size.
    if (width <= 0 || height <= 0 || record->width <= 0 || record->height <= 0) return true;
    // Size becomes scale: a surface 64 wide drawn 160 wide gets 2.5.
    return GR_Texture_DrawExt(record->texture, 0, 0, x, y, width / float(record->width), height / float(record->height),
                              0, colour, alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha) {
    const SSurface* record = GR_Surface_Find(id);
    if (record == nullptr) {
        // Unlike the other draw calls, this one reports the missing surface as well as returning
        // false.
        Code_ReportRuntimeError("Trying to use non-existing surface.", false);
        return false;
    }
    return GR_Texture_DrawPart(record->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
    const SSurface* record = GR_Surface_Find(id);
    return record != nullptr && GR_Texture_DrawGeneral(record->texture, left, top, width, height, x, y, xScale, yScale,
                                                       angle * kSurfaceDegToRad, c1, c2, c3, c4, alpha);
}

bool GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float areaX,
                          float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    const SSurface* record = GR_Surface_Find(id);
    return record != nullptr && GR_Texture_DrawTiled(record->texture, 0, 0, x, y, xScale, yScale, tileX, tileY, areaX,
                                                     areaY, areaWidth, areaHeight, colour, alpha);
}

// Installs a pointer into the surface state, so it must be removed before that state goes away.
void GR_Surface_InstallServices() { g_SurfacePixels.Install(&Surfaces().pixels); }
void GR_Surface_RemoveServices() { g_SurfacePixels.Install(nullptr); }

// The table has no defined order, hence the sort. The result is a copy, so surfaces can be freed
// while walking it.
std::vector<int> GR_Surface_Ids() {
    std::vector<int> ids;
    ids.reserve(Surfaces().table.size());
    for (const auto& entry : Surfaces().table) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}
