// The texture-page entry table and the TPAG and TXTR chunk readers.
#include "gamedata/TexturePage_Main.h"

#include <string>
#include <unordered_map>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "gamedata/TexturePage_Decode.h"
#include "graphics/Device_Main.h"
#include "graphics/Image_Decode.h"
#include "graphics/Texture_Main.h"

namespace {

struct SPage {
    SDecodedImage image;  // pixels null when skipped
    int texture = -1;
};

struct SEntrySlot {
    STexturePageEntry entry;
    bool alive = false;
};

struct STexturePageState {
    std::vector<SEntrySlot> entries;
    std::unordered_map<uint64_t, int32_t> byOffset;  // file offset -> index
    std::vector<SPage> pages;
    // Where the TPAG payload lies in the current file (found on first need).
    const uint8_t* tpagBase = nullptr;
    uint64_t tpagStart = 0, tpagEnd = 0;
    bool tpagKnown = false;
};

STexturePageState& State() {
    static STexturePageState state;
    return state;
}

constexpr uint32_t kEntrySize = 22;

// Finds the TPAG payload by walking the chunk headers (no failure recorded:
// the passes report a damaged container themselves).
void FindTPAG(CDataView& view) {
    STexturePageState& s = State();
    if (s.tpagKnown && s.tpagBase == view.Base()) return;
    s.tpagKnown = true;
    s.tpagBase = view.Base();
    s.tpagStart = s.tpagEnd = 0;
    uint64_t pos = 8;
    while (view.InRange(pos, 8)) {
        const uint8_t* h = view.Base() + pos;
        const uint64_t size = uint32_t(h[4] | h[5] << 8 | h[6] << 16) | uint32_t(h[7]) << 24;
        if (!view.InRange(pos + 8, size)) return;
        if (h[0] == 'T' && h[1] == 'P' && h[2] == 'A' && h[3] == 'G') {
            s.tpagStart = pos + 8;
            s.tpagEnd = pos + 8 + size;
            return;
        }
        pos += 8 + size;
    }
}

SEntrySlot* Slot(int64_t handle) {
    if ((handle & ~int64_t(0x7FFFFFFF)) != 0) return nullptr;
    if ((handle & kTexturePageHandleMask) != kTexturePageHandleTag) return nullptr;
    const int64_t index = handle & (kTexturePageMaxEntries - 1);
    STexturePageState& s = State();
    if (index >= int64_t(s.entries.size()) || !s.entries[size_t(index)].alive) return nullptr;
    return &s.entries[size_t(index)];
}

TPEHandle Append(const STexturePageEntry& entry) {
    STexturePageState& s = State();
    if (s.entries.size() >= size_t(kTexturePageMaxEntries)) return kNoTexturePageEntry;
    s.entries.push_back({entry, true});
    return kTexturePageHandleTag | int32_t(s.entries.size() - 1);
}

// Data-file entries draw from their page's texture.
void LinkEntriesToPages() {
    for (SEntrySlot& slot : State().entries)
        if (!slot.entry.local) slot.entry.texture = TexturePage_PageTexture(slot.entry.page);
}

void FreePages() {
    STexturePageState& s = State();
    for (SPage& p : s.pages) {
        TexturePage_FreeTexture(p.texture);  // first: its CPU copy may be the page's pixels
        MEM_FREE(p.image.pixels);
    }
    s.pages.clear();
    LinkEntriesToPages();
}

// What is wrong with a data-file entry, null when nothing: its source
// rectangle must lie inside its page (when the page's size is known) and
// its untrimmed size must not pass the largest texture, since a copy of the
// image is made at that size.
const char* EntryFault(const STexturePageEntry& e) {
    if (e.x < 0 || e.y < 0 || e.width < 0 || e.height < 0) return "texture-page entry with a negative source rectangle";
    if (e.originalWidth > kImageMaxSide || e.originalHeight > kImageMaxSide)
        return "texture-page entry larger than the largest texture";
    const SDecodedImage* page = TexturePage_PagePixels(e.page);
    if (page != nullptr && (e.x + e.width > page->width || e.y + e.height > page->height))
        return "texture-page entry outside its page";
    return nullptr;
}

// Whether a texture of these pixels can be asked of the device at all.
bool CanMakeTexture(int width, int height, const void* pixels) {
    return GR_Device() != nullptr && pixels != nullptr && width >= 1 && height >= 1;
}

// The texture `id` when the device made it; otherwise its slot is freed
// and the answer is -1.
int KeepIfMade(int id) {
    if (GR_Texture_Get(id) != nullptr) return id;
    GR_Texture_Free(id);
    return -1;
}

// A page's texture is made over the page's own pixels, which outlive it
// (FreePages frees the texture before them): a page of a size the device
// keeps as it is takes no copy of its pixels.
int CreatePageTexture(const SDecodedImage& image) {
    if (!CanMakeTexture(image.width, image.height, image.pixels)) return -1;
    return KeepIfMade(GR_Texture_CreateOverPixels(image.width, image.height, image.pixels));
}

class CEntryLookup : public ITexturePageEntries {
public:
    const STexturePageEntry* Find(int64_t handle) override {
        return TexturePage_IsHandle(handle) ? TexturePage_Get(TPEHandle(handle)) : nullptr;
    }
};
CEntryLookup g_entryLookup;

}  // namespace

int TexturePage_CreateTexture(int width, int height, const uint32_t* pixels) {
    if (!CanMakeTexture(width, height, pixels)) return -1;
    return KeepIfMade(GR_Texture_CreateFromPixels(width, height, pixels, width * height * 4));
}

int TexturePage_CreateEmptyTexture() {
    if (GR_Device() == nullptr) return -1;
    return GR_Texture_CreateFromDevice(nullptr, 1, 1);
}

void TexturePage_FreeTexture(int texture) {
    if (texture >= 0) GR_Texture_Free(texture);
}

void TexturePage_Install() { g_TexturePageEntries.Install(&g_entryLookup); }

void TexturePage_Reset() {
    STexturePageState& s = State();
    FreePages();
    s.entries.clear();
    s.entries.shrink_to_fit();
    s.byOffset.clear();
    s.tpagKnown = false;
    s.tpagBase = nullptr;
}

bool TexturePage_EntryAt(CDataView& view, uint64_t fileOffset, TPEHandle& out) {
    out = kNoTexturePageEntry;
    if (fileOffset == 0) return true;
    STexturePageState& s = State();
    FindTPAG(view);
    if (fileOffset < s.tpagStart || fileOffset > s.tpagEnd || s.tpagEnd - fileOffset < kEntrySize)
        return view.Fail(fileOffset, "texture-page entry outside the TPAG chunk");
    const auto found = s.byOffset.find(fileOffset);
    if (found != s.byOffset.end()) {
        out = kTexturePageHandleTag | found->second;
        return true;
    }
    const uint8_t* p = view.Base() + fileOffset;
    STexturePageEntry e;
    e.x = ReadI16(p);
    e.y = ReadI16(p + 2);
    e.width = ReadI16(p + 4);
    e.height = ReadI16(p + 6);
    e.xOffset = ReadI16(p + 8);
    e.yOffset = ReadI16(p + 10);
    e.cropWidth = ReadI16(p + 12);
    e.cropHeight = ReadI16(p + 14);
    e.originalWidth = ReadI16(p + 16);
    e.originalHeight = ReadI16(p + 18);
    e.page = ReadI16(p + 20);
    e.texture = TexturePage_PageTexture(e.page);
    if (const char* fault = EntryFault(e)) return view.Fail(fileOffset, fault);
    out = Append(e);
    if (out == kNoTexturePageEntry) return view.Fail(fileOffset, "too many texture-page entries");
    s.byOffset.emplace(fileOffset, out & (kTexturePageMaxEntries - 1));
    return true;
}

bool TPAG_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        TPEHandle handle;
        if (!r.Entry(i, offset) || !TexturePage_EntryAt(view, offset, handle)) return false;
    }
    return true;
}

bool TXTR_Load(CDataView& view, const SChunk& chunk) {
    STexturePageState& s = State();
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    FreePages();
    s.pages.resize(count);
    std::unordered_map<uint32_t, uint32_t> decoded;  // image offset -> page: each image is one page
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry, flags, data;
        if (!r.Entry(i, entry)) return false;
        if (entry < chunk.offset || entry > chunk.End() || chunk.End() - entry < 8)
            return view.Fail(entry, "texture page record outside the TXTR chunk");
        view.U32(entry, flags);
        view.U32(uint64_t(entry) + 4, data);
        if (data == 0) continue;
        if (data < chunk.offset || data >= chunk.End())
            return view.Fail(entry + 4, "texture page image outside the TXTR chunk");
        if (!decoded.emplace(data, i).second) return view.Fail(entry + 4, "texture pages share one image");
        const uint8_t* bytes = view.Base() + data;
        const size_t size = chunk.End() - data;
        SPage& page = s.pages[i];
        std::string why;
        const bool ready = TexturePage_TakeDecoded(view.Base(), data, page.image);
        if (!ready && !Image_DecodePage(bytes, size, page.image, &why)) {
            // The page's texture id stays, marked valid, with no device
            // texture behind it: what lies on the page draws nothing.
            DebugConsole->Output("Texture page %u: %s; its images draw nothing\n", i, why.c_str());
            page.texture = TexturePage_CreateEmptyTexture();
            continue;
        }
        page.texture = CreatePageTexture(page.image);
    }
    LinkEntriesToPages();
    // Entries read before their pages were known are checked now (the
    // first faulty one in the file is reported).
    uint64_t faultAt = UINT64_MAX;
    const char* fault = nullptr;
    for (const auto& [offset, index] : s.byOffset)
        if (const char* why = EntryFault(s.entries[size_t(index)].entry); why != nullptr && offset < faultAt)
            faultAt = offset, fault = why;
    if (fault != nullptr) return view.Fail(faultAt, fault);
    // Entries naming a page that does not exist draw nothing.
    for (const SEntrySlot& slot : s.entries)
        if (slot.alive && !slot.entry.local && (slot.entry.page < 0 || slot.entry.page >= int(count)))
            DebugConsole->Output("what!!!!\n");
    return true;
}

TPEHandle TexturePage_AddLocal(const STexturePageEntry& entry) {
    STexturePageEntry e = entry;
    e.local = true;
    return Append(e);
}

void TexturePage_FreeLocal(TPEHandle handle) {
    SEntrySlot* slot = Slot(handle);
    if (slot != nullptr && slot->entry.local) slot->alive = false;
}

bool TexturePage_IsHandle(int64_t value) { return Slot(value) != nullptr; }

const STexturePageEntry* TexturePage_Get(TPEHandle handle) {
    SEntrySlot* slot = Slot(handle);
    return slot ? &slot->entry : nullptr;
}

int TexturePage_GetTexture(TPEHandle handle) {
    const STexturePageEntry* e = TexturePage_Get(handle);
    if (e == nullptr) return -1;
    if (e->local) return e->texture;
    return TexturePage_PageTexture(e->page);
}

int TexturePage_PageCount() { return int(State().pages.size()); }

int TexturePage_PageTexture(int page) {
    const STexturePageState& s = State();
    return page >= 0 && size_t(page) < s.pages.size() ? s.pages[size_t(page)].texture : -1;
}

const SDecodedImage* TexturePage_PagePixels(int page) {
    const STexturePageState& s = State();
    if (page < 0 || size_t(page) >= s.pages.size() || s.pages[size_t(page)].image.pixels == nullptr) return nullptr;
    return &s.pages[size_t(page)].image;
}

bool TexturePage_ReadPixels(TPEHandle handle, std::vector<uint32_t>& out) {
    out.clear();
    const STexturePageEntry* e = TexturePage_Get(handle);
    if (e == nullptr || e->local || e->width <= 0 || e->height <= 0) return false;
    const SDecodedImage* image = TexturePage_PagePixels(e->page);
    if (image == nullptr) return false;
    out.assign(size_t(e->width) * size_t(e->height), 0);
    for (int row = 0; row < e->height; ++row) {
        const int py = e->y + row;
        if (py < 0 || py >= image->height) continue;
        for (int col = 0; col < e->width; ++col) {
            const int px = e->x + col;
            if (px >= 0 && px < image->width)
                out[size_t(row) * size_t(e->width) + size_t(col)] =
                    image->pixels[size_t(py) * size_t(image->width) + size_t(px)];
        }
    }
    return true;
}
