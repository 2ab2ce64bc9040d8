// The background record, the BGND chunk and the background list.
#include "gamedata/Background_Main.h"

#include <algorithm>
#include <vector>

#include "foundation/Console.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Resource_Load.h"
#include "graphics/Bitmap32.h"

// Keeps each picture as a size, three flags and a pixel source: a handle to a texture-page entry,
// or a bitmap with a texture built from it. Loading from the chunk sets the handle; reading the
// page's pixels swaps it for a bitmap, and the texture is rebuilt after each change to the bitmap.
// The list functions at the end hold the pictures by index, where a slot may be empty, and fill
// slots through the same record methods. Destruction releases the bitmap and texture, while the
// page entry is merely forgotten.
CBackground::~CBackground() { Clear(); }

void CBackground::Clear() {
    delete m_bitmap;
    m_bitmap = nullptr;
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    m_entry = kNoTexturePageEntry;
    FreeTexture();
}

bool CBackground::LoadFromChunk(CDataView& view, const SChunk& chunk, uint32_t entryOffset) {
    Clear();
    // This must come before the subtraction below, which is unsigned and would wrap for an offset
    // in front of the chunk.
    if (entryOffset < chunk.offset || entryOffset > chunk.End())
        return view.Fail(entryOffset, "background entry outside the BGND chunk");
    CChunkReader r(view, chunk);
    const uint32_t at = entryOffset - chunk.offset;
    uint32_t flag[3], entry;
    // Words 1 to 3 of the entry are the flags and word 4 is the file offset of the texture-page
    // entry; word 0 is not read here.
    if (!r.U32(at + 4, flag[0]) || !r.U32(at + 8, flag[1]) || !r.U32(at + 12, flag[2]) || !r.U32(at + 16, entry))
        return false;
    m_transparent = flag[0] != 0;
    m_smooth = flag[1] != 0;
    m_preload = flag[2] != 0;
    if (!TexturePage_EntryAt(view, entry, m_entry)) return false;
    if (const STexturePageEntry* e = TexturePage_Get(m_entry)) {
        m_width = e->originalWidth;
        m_height = e->originalHeight;
    }
    return true;
}

void CBackground::FreeTexture() {
    TexturePage_FreeTexture(m_texture);
    // -1 marks that there is no own texture, so a second call does not pass the old id again.
    m_texture = -1;
}

// A background that only has a page entry has no bitmap, so it ends with texture -1 and goes on
// drawing from the page.
void CBackground::RebuildTexture() {
    FreeTexture();
    if (m_bitmap != nullptr && m_bitmap->IsValid())
        m_texture = TexturePage_CreateTexture(m_bitmap->GetWidth(), m_bitmap->GetHeight(), m_bitmap->GetPixels());
}

int32_t CBackground::GetTexture() const { return m_entry != kNoTexturePageEntry ? m_entry : m_texture; }

void CBackground::Assign(const CBackground& other) {
    // Clear would destroy the source before it is copied.
    if (&other == this) return;
    Clear();
    m_width = other.m_width;
    m_height = other.m_height;
    m_transparent = other.m_transparent;
    m_smooth = other.m_smooth;
    m_preload = other.m_preload;
    m_entry = other.m_entry;
    if (other.m_bitmap != nullptr) m_bitmap = new CBitmap32(*other.m_bitmap);
    // The texture is built from the copied bitmap and not shared, so either background can free
    // its own without harming the other.
    RebuildTexture();
}

bool CBackground::MakeBitmapFromPage() {
    if (m_bitmap != nullptr) return false;
    const STexturePageEntry* e = TexturePage_Get(m_entry);
    std::vector<uint32_t> pixels;
    if (e == nullptr || !TexturePage_ReadPixels(m_entry, pixels)) return false;
    m_bitmap = new CBitmap32(e->width, e->height, pixels.data());
    // Dropping the handle makes drawing and GetTexture switch to the own texture. It happens only
    // after the pixels have been read, so a failed read leaves the background as it was.
    m_entry = kNoTexturePageEntry;
    RebuildTexture();
    return true;
}

bool CBackground::SetAlphaFromBackground(const CBackground& other) {
    if (m_bitmap == nullptr || other.m_bitmap == nullptr) {
        DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return false;
    }
    const CBitmap32& src = *other.m_bitmap;
    // Only the overlap from the top-left corner is changed; pixels of this picture beyond the
    // other's size keep their alpha.
    const int w = std::min(m_bitmap->GetWidth(), src.GetWidth()), h = std::min(m_bitmap->GetHeight(), src.GetHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = m_bitmap->GetPixels()[size_t(y) * size_t(m_bitmap->GetWidth()) + size_t(x)];
            const uint32_t q = src.GetPixels()[size_t(y) * size_t(src.GetWidth()) + size_t(x)];
            const uint32_t average = ((q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF)) / 3;
            // With an alpha of 128 and another pixel of red 255, green 0, blue 0, the average is
            // 255 / 3 = 85, so the alpha becomes 85. An average of 200 would leave it at 128.
            p = (p & 0x00FFFFFF) | std::min(p >> 24, average) << 24;
        }
    RebuildTexture();
    return true;
}

// ---- the list ----

namespace {

CResourceList<CBackground>& List() {
    // Built at the first call, so the list does not depend on the order in which the program's
    // global objects are set up.
    static CResourceList<CBackground> list;
    return list;
}

}  // namespace

void Background_Init() { List().Clear(); }
void Background_Shutdown() { List().Clear(); }

bool Background_Load(CDataView& view, const SChunk& chunk) {
    return Resource_LoadNamedEntries(List(), view, chunk, [&](CBackground& background, uint32_t offset) {
        return background.LoadFromChunk(view, chunk, offset);
    });
}

void Background_InitTextures() {
    // Slots may be empty, hence the null test.
    for (CBackground* b : List().Items())
        if (b) b->RebuildTexture();
}

int Background_Count() { return List().Count(); }
CBackground* Background_Get(int index) { return List().Get(index); }
bool Background_Exists(int index) { return List().Get(index) != nullptr; }
const char* Background_GetName(int index) { return List().Name(index); }
int Background_Find(const char* name) { return List().Find(name); }
int Background_AddNew() { return List().Append(new CBackground(), "__newbackground"); }

namespace {
// Loads the file's bytes into the background; the picture stays empty when
// they do not decode.
void LoadBytes(CBackground& background, const char* name, const std::vector<uint8_t>& bytes, bool removeBack,
               bool smooth, bool preload) {
    background.FreeTexture();
    background.LoadFromData(name, bytes.data(), bytes.size(), removeBack, smooth, preload, !removeBack);
}
}  // namespace

// A file that is found but cannot be read (a folder, no permission) is
// refused like a missing one; one that is read counts as loaded whether or
// not its data decode.
int Background_Add(const char* name, bool removeBack, bool smooth, bool preload) {
    std::vector<uint8_t> bytes;
    // The file is read before a slot is appended, so a failure leaves the list unchanged.
    if (!Resource_FileExists(name) || !Resource_ReadFile(name, bytes)) return -1;
    const int index = Background_AddNew();
    LoadBytes(*Background_Get(index), name, bytes, removeBack, smooth, preload);
    return index;
}

bool Background_Replace(int index, const char* name, bool removeBack, bool smooth, bool preload) {
    CResourceList<CBackground>& l = List();
    std::vector<uint8_t> bytes;
    // All checks come before the slot is touched, so a refused call keeps the old picture.
    if (!l.InRange(index) || !Resource_FileExists(name) || !Resource_ReadFile(name, bytes)) return false;
    if (l.Slot(index) == nullptr) {
        l.Slot(index) = new CBackground();
        l.NameIfEmpty(index, "__newbackground");
    }
    LoadBytes(*l.Slot(index), name, bytes, removeBack, smooth, preload);
    return true;
}
bool Background_Delete(int index) { return List().Delete(index); }

int Background_Duplicate(int index) {
    if (!Background_Exists(index)) return -1;
    const int copy = Background_AddNew();
    CBackground* b = Background_Get(copy);
    b->Assign(*Background_Get(index));
    // A copy with only a page entry gets its own bitmap, which SetAlphaFromBackground needs. The
    // result is ignored: false means that Assign already copied a bitmap, or that the page gave no
    // pixels and the copy stays on the shared entry.
    b->MakeBitmapFromPage();
    return copy;
}

bool Background_Assign(int destination, int source) {
    CResourceList<CBackground>& l = List();
    if (!Background_Exists(source) || !l.InRange(destination)) return false;
    if (l.Slot(destination) == nullptr) {
        l.Slot(destination) = new CBackground();
        l.NameIfEmpty(destination, "__newbackground");
    }
    // Unlike Background_Duplicate, this leaves a page-only copy on the shared page entry. Equal
    // indices are harmless, since Assign returns at once for itself.
    l.Slot(destination)->Assign(*l.Get(source));
    return true;
}
