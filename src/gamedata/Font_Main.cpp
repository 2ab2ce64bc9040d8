// The font record, the FONT chunk, sprite fonts and the font list.
#include "gamedata/Font_Main.h"
#include "gamedata/Font_File.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/UTF8.h"
#include "gamedata/Resource_List.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"

namespace {
// Builds the fonts that text is measured with and keeps them in one process-wide list. A glyph
// table comes from a FONT record, from the frames of a sprite or from a table of rectangles, and
// is sorted by character because FindGlyph searches it by halving; the width methods go through
// that search. Font_Load empties the list, copies the character table and then fills the slots in
// chunk order. The sprite calls first turn their arguments into character codes, build a complete
// font and then append it or swap it into a slot, so the sprite must exist beforehand.
constexpr uint32_t kGlyphSize = 14;
// 256 codes of two bytes, stored at the very end of the chunk.
constexpr uint32_t kCharacterTableSize = 512;

// Stable, so glyphs that share a character keep their order from the source.
void SortGlyphs(std::vector<SFontGlyph>& glyphs) {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const SFontGlyph& a, const SFontGlyph& b) { return a.character < b.character; });
}
}  // namespace

CFontWF::CFontWF() = default;
CFontWF::~CFontWF() { Reset(); }

// Returns the font to its just-constructed state; the loaders call it first, so a reused font
// carries nothing over. The values repeat the member initialisers in the class and must change
// together with them.
void CFontWF::Reset() {
    // Must run before m_entry and m_ownEntry are overwritten below, or the entry's handle would be
    // lost. Entries taken from the chunk are shared with the page list and are left alone.
    if (m_ownEntry) TexturePage_FreeLocal(m_entry);
    m_name.clear();
    m_size = 12;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_sprite = -1;
    m_textureWidth = m_textureHeight = m_lineHeight = 0;
    m_texture = -1;
    m_entry = kNoTexturePageEntry;
    m_glyphs.clear();
    m_xscale = m_yscale = 1;
    m_inset = 0.5f;
    m_ownEntry = false;
    m_file.reset();
}

void CFontWF::InitBuiltin(const int16_t* rects, int first, int last, int texture) {
    Reset();
    m_name = "debug";
    m_size = 10;
    m_first = first;
    m_last = last;
    // Both ends are included: first 32 and last 127 give 96 glyphs and read 384 values from rects.
    for (int i = 0; first + i <= last; ++i) {
        SFontGlyph g;
        g.character = uint16_t(first + i);
        g.x = rects[i * 4], g.y = rects[i * 4 + 1], g.width = rects[i * 4 + 2], g.height = rects[i * 4 + 3];
        g.shift = g.width;
        m_lineHeight = std::max<int32_t>(m_lineHeight, g.height);
        m_glyphs.push_back(g);
    }
    STexturePageEntry e;
    e.width = e.cropWidth = e.originalWidth = 256;
    e.height = e.cropHeight = e.originalHeight = 128;
    e.local = true;
    e.texture = texture;
    m_entry = TexturePage_AddLocal(e);
    // Ownership is recorded only if an entry was really obtained, so Reset has nothing to free
    // after a failed add.
    m_ownEntry = m_entry != kNoTexturePageEntry;
    m_textureWidth = 256;
    m_textureHeight = 128;
    SortGlyphs(m_glyphs);
}

bool CFontWF::LoadFromChunk(CDataView& view, const SChunk& chunk, uint32_t entryOffset) {
    Reset();
    // Checked before the subtraction below, which is unsigned and would wrap for an offset in
    // front of the chunk.
    if (entryOffset < chunk.offset || entryOffset > chunk.End())
        return view.Fail(entryOffset, "font entry outside the FONT chunk");
    CChunkReader r(view, chunk);
    const uint32_t at = entryOffset - chunk.offset;
    const char* face = nullptr;
    uint32_t bold, italic, firstWord, last, entry, count, xs, ys;
    // The fixed part is 44 bytes. Its first word, the name under which the list knows the font, is
    // not read here; Font_Load takes it after this method succeeds.
    if (!r.StringAt(at + 4, face) || !r.I32(at + 8, m_size) || !r.U32(at + 12, bold) || !r.U32(at + 16, italic) ||
        !r.U32(at + 20, firstWord) || !r.U32(at + 24, last) || !r.U32(at + 28, entry) || !r.U32(at + 32, xs) ||
        !r.U32(at + 36, ys) || !r.U32(at + 40, count))
        return false;
    if (face) m_name = face;
    m_bold = bold != 0;
    m_italic = italic != 0;
    // Just the low 16 bits count: a word of 0x00010020 gives 32.
    m_first = int32_t(firstWord & 0xFFFF);
    m_last = int32_t(last);
    // The file holds the float's bit pattern, so the bits are copied; an assignment would convert
    // the integer's value instead.
    std::memcpy(&m_xscale, &xs, 4);
    std::memcpy(&m_yscale, &ys, 4);
    if (!TexturePage_EntryAt(view, entry, m_entry)) return false;
    if (const STexturePageEntry* e = TexturePage_Get(m_entry)) {
        m_textureWidth = e->width;
        m_textureHeight = e->height;
    }
    // Tested before the resize, so a damaged count cannot ask for a huge table. The 64-bit product
    // keeps a count such as 0x40000000 from wrapping to 0 and passing.
    if (!r.Has(uint64_t(at) + 44, uint64_t(count) * 4)) return r.Fail(at + 40, "font glyphs run past the chunk");
    m_glyphs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t g;
        r.U32(at + 44 + i * 4, g);
        // The order matters: the distance to the chunk's end is computed only once g is known not
        // to lie beyond it. A glyph may end exactly at the chunk's end.
        if (g < chunk.offset || g > chunk.End() || chunk.End() - g < kGlyphSize)
            return view.Fail(g, "font glyph outside the FONT chunk");
        const uint8_t* p = view.Base() + g;
        SFontGlyph& glyph = m_glyphs[i];
        glyph.character = uint16_t(p[0] | p[1] << 8);
        glyph.x = ReadI16(p + 2);
        glyph.y = ReadI16(p + 4);
        glyph.width = ReadI16(p + 6);
        glyph.height = ReadI16(p + 8);
        glyph.shift = ReadI16(p + 10);
        glyph.offset = ReadI16(p + 12);
        m_lineHeight = std::max<int32_t>(m_lineHeight, glyph.height);
    }
    // Lookups search by character: a table out of order is put in order.
    SortGlyphs(m_glyphs);
    return true;
}

bool CFontWF::CreateFromSprite(int spriteIndex, const std::vector<uint16_t>& given, bool proportional, int separation) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return false;
    Reset();
    m_name.clear();
    m_sprite = spriteIndex;
    std::vector<uint16_t> characters = given;
    const bool hadSpace = std::find(characters.begin(), characters.end(), uint16_t(' ')) != characters.end();
    // A character needs a frame to draw, so a list longer than the sprite is cut: 100 characters
    // on a 60-frame sprite leave 60.
    if (characters.size() > size_t(std::max(sprite->frameCount, 0))) characters.resize(size_t(sprite->frameCount));
    const bool appendSpace = !hadSpace;
    if (appendSpace) characters.push_back(' ');
    int largest = -999;
    for (size_t j = 0; j < characters.size(); ++j) {
        SFontGlyph g;
        g.character = characters[j];
        // The frame number is kept in width because the sort below moves glyphs away from their
        // frame's position.
        g.width = int16_t(j);
        g.height = int16_t(sprite->height);
        // An appended space can stand one past the last frame, where there is nothing to measure;
        // it then takes the fixed shift.
        if (proportional && int(j) < sprite->frameCount) {
            int left, right;
            const STexturePageEntry* e = j < sprite->entries.size() ? TexturePage_Get(sprite->entries[j]) : nullptr;
            if (e != nullptr) {
                left = e->xOffset;
                right = e->xOffset + e->cropWidth;
            } else {
                const SRect rect = sprite->GetFrameRect(int(j));
                left = rect.left;
                right = rect.right;
            }
            // With separation 2 and an image from 3 to 11 inside its frame, shift is 2 + 11 - 3 =
            // 10 and offset is -3, which cancels the blank columns on the left.
            g.shift = int16_t(separation + right - left);
            g.offset = int16_t(-left);
        } else {
            g.shift = int16_t(separation + sprite->width);
        }
        // The appended space is left out of the maximum, since its own shift is about to be
        // replaced by it.
        if (!(appendSpace && j + 1 == characters.size())) largest = std::max<int>(largest, g.shift);
        m_glyphs.push_back(g);
    }
    // Must happen before the sort, while the appended space is still the last glyph.
    if (appendSpace) m_glyphs.back().shift = int16_t(largest);
    SortGlyphs(m_glyphs);
    m_first = m_glyphs.empty() ? 0 : m_glyphs.front().character;
    m_last = m_first + int(m_glyphs.size());
    m_lineHeight = sprite->height;
    return true;
}

// Requires m_glyphs to be sorted. With characters 65 to 69, looking up 68 tests 67 first, moves
// low to index 3 and finds it there. The returned pointer refers into m_glyphs and lasts until the
// table is rebuilt.
const SFontGlyph* CFontWF::FindGlyph(uint16_t c) const {
    int low = 0, high = int(m_glyphs.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const uint16_t m = m_glyphs[size_t(middle)].character;
        if (m == c) {
            // Done before returning, as caching may update the glyph's position on the sheet.
            if (m_file) CacheGlyph(size_t(middle));
            return &m_glyphs[size_t(middle)];
        }
        if (c < m)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

int CFontWF::GetShift(uint16_t c) const {
    const SFontGlyph* g = FindGlyph(c);
    return g ? g->shift : 0;
}

// Works on UTF-16 units, so the two halves of a surrogate pair are looked up separately.
// Characters without a glyph add nothing.
int CFontWF::TextWidth(std::u16string_view text) const {
    int width = 0;
    for (char16_t c : text)
        if (const SFontGlyph* g = FindGlyph(uint16_t(c))) width += g->shift;
    return width;
}

// ---- the list ----

namespace {

constexpr const char* kNewName = "__newfont";

struct SFontList {
    CResourceList<CFontWF> fonts;
    uint16_t characterTable[256] = {};
};

SFontList& List() {
    static SFontList list;
    return list;
}

// The character table is cleared with the fonts, so that Font_CharacterTable answers 0 until a
// chunk is loaded again.
void DeleteAll() {
    List().fonts.Clear();
    std::memset(List().characterTable, 0, sizeof List().characterTable);
}

// For first 65 and count 3 the codes are 65, 66, 67, or the table's values at those three
// positions. A count of 0 gives an empty list.
std::vector<uint16_t> Run(int first, int count, bool throughTable) {
    std::vector<uint16_t> codes;
    for (int i = 0; i < count; ++i)
        codes.push_back(throughTable ? Font_CharacterTable(first + i) : uint16_t(first + i));
    return codes;
}

std::vector<uint16_t> Decode(const char* text) {
    std::vector<uint16_t> codes;
    // Null text is read as empty. UTF8_Decode moves the cursor itself, which is what ends the
    // loop.
    const char* cursor = text ? text : "";
    while (*cursor) codes.push_back(UTF8_Decode(&cursor));
    return codes;
}

// The sprite is checked before the allocation, so CreateFromSprite cannot fail on a missing one
// and its result is not needed.
int Add(int sprite, const std::vector<uint16_t>& codes, bool proportional, int separation) {
    if (!Sprite_Exists(sprite)) return -1;
    CFontWF* font = new CFontWF();
    font->CreateFromSprite(sprite, codes, proportional, separation);
    return List().fonts.Append(font, kNewName);
}

bool Replace(int index, int sprite, const std::vector<uint16_t>& codes, bool proportional, int separation) {
    if (!Font_Exists(index) || !Sprite_Exists(sprite)) return false;
    CFontWF* font = new CFontWF();
    font->CreateFromSprite(sprite, codes, proportional, separation);
    // The old font is deleted after its successor is complete. Pointers obtained earlier from
    // Font_Get for this slot end here; the slot's name is not touched.
    delete List().fonts.Slot(index);
    List().fonts.Slot(index) = font;
    return true;
}

int FrameCount(int sprite) {
    const CSprite* s = Sprite_Get(sprite);
    return s ? s->frameCount : 0;
}

}  // namespace

void Font_Init() { DeleteAll(); }
void Font_Shutdown() { DeleteAll(); }

bool Font_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    // The count, the offset list and the character table must fit together: two fonts need at
    // least 4 + 8 + 512 = 524 bytes. This comes before DeleteAll, so a chunk refused here leaves
    // the current fonts in place.
    if (chunk.size < 4 + uint64_t(count) * 4 + kCharacterTableSize)
        return r.Fail(0, "FONT chunk too short for its character table");
    DeleteAll();
    SFontList& l = List();
    const uint8_t* table = view.Base() + chunk.End() - kCharacterTableSize;
    for (int i = 0; i < 256; ++i) l.characterTable[i] = uint16_t(table[2 * i] | table[2 * i + 1] << 8);
    l.fonts.Reset(count);
    uint64_t read = 0;  // as for sprites: entries sharing a record cannot multiply the chunk
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset, nameOffset;
        const char* name = nullptr;
        r.Entry(i, offset);
        // A zero offset leaves the slot empty but still counted, so later fonts keep their index.
        if (offset == 0) continue;
        CFontWF* font = new CFontWF();
        // The list takes the font before it is loaded, so the early returns below do not leak it.
        // The name follows once it has been read.
        l.fonts.Set(i, font, nullptr);
        if (!font->LoadFromChunk(view, chunk, offset)) return false;
        // A font is charged its 44 fixed bytes plus 18 per glyph, 4 for the offset and 14 for the
        // record: 96 glyphs come to 1772 bytes.
        read += 44 + (4 + kGlyphSize) * uint64_t(font->Glyphs().size());
        if (read > chunk.size) return view.Fail(offset, "font entries overlap");
        if (!view.U32(offset, nameOffset) || !view.String(nameOffset, name, false)) return false;
        l.fonts.Set(i, font, name);
    }
    return true;
}

uint16_t Font_CharacterTable(int i) { return i >= 0 && i < 256 ? List().characterTable[i] : 0; }
int Font_Count() { return List().fonts.Count(); }
CFontWF* Font_Get(int index) { return List().fonts.Get(index); }
bool Font_Exists(int index) { return Font_Get(index) != nullptr; }
const char* Font_GetName(int index) { return List().fonts.Name(index); }
int Font_Find(const char* name) { return List().fonts.Find(name); }
bool Font_Delete(int index) { return List().fonts.Delete(index); }
int Font_AddLoaded(CFontWF* font) { return List().fonts.Append(font, kNewName); }

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last) {
    CFontWF* font = new CFontWF();
    // The result is not checked: an unreadable file still yields a font without glyphs, and its
    // index is returned.
    font->CreateFromFile(fileName, size, bold, italic, first, last);
    return Font_AddLoaded(font);
}

bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last) {
    CResourceList<CFontWF>& fonts = List().fonts;
    // A range check, not Font_Exists, so an empty slot can be filled too; such a slot gets the
    // default name below if it has none.
    if (!fonts.InRange(index)) return false;
    CFontWF* font = new CFontWF();
    font->CreateFromFile(fileName, size, bold, italic, first, last);
    delete fonts.Slot(index);
    fonts.Slot(index) = font;
    fonts.NameIfEmpty(index, kNewName);
    return true;
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation) {
    return Add(sprite, Run(first, FrameCount(sprite), true), proportional, separation);
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation) {
    return Add(sprite, Decode(characters), proportional, separation);
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation) {
    // Unlike Font_AddSprite, this uses the codes from first upwards directly, without the
    // character table.
    return Replace(index, sprite, Run(first, FrameCount(sprite), false), proportional, separation);
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation) {
    return Replace(index, sprite, Decode(characters), proportional, separation);
}
