// Fonts: glyph tables on a texture page (the FONT chunk) or made from the
// frames of a sprite, measured line by line; the font list by index.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gamedata/GameData_View.h"
#include "gamedata/TexturePage_Main.h"

struct SFontFile;

struct SFontGlyph {
    uint16_t character = 0;
    int16_t x = 0, y = 0;           // on the sheet (relative to the page entry)
    int16_t width = 0, height = 0;  // a sprite font's width is its frame
    int16_t shift = 0;              // advance before scaling
    int16_t offset = 0;             // pen to the glyph's left edge
};

class CFontWF {
public:
    CFontWF();
    virtual ~CFontWF();
    CFontWF(const CFontWF&) = delete;
    CFontWF& operator=(const CFontWF&) = delete;

    // Reads the FONT entry at a file offset inside the chunk: every glyph
    // must lie inside the chunk; glyphs are kept sorted by character.
    bool LoadFromChunk(CDataView& view, const SChunk& chunk, uint32_t entryOffset);
    // A sprite font: one glyph per character, each drawing the next frame of
    // the sprite, and a space when the characters hold none.
    bool CreateFromSprite(int sprite, const std::vector<uint16_t>& characters, bool proportional, int separation);

    // The built-in font: glyph i (character first + i) takes x, y, width,
    // height from the table's i-th four values, shift = width; it draws from
    // a 256 x 128 texture through an entry of its own.
    void InitBuiltin(const int16_t* rects, int first, int last, int texture);

    // Drawing one line (Font_Draw.cpp): colours are script colours, angles
    // degrees; the glyphs go into the vertex batch.
    void DrawString(float x, float y, std::u16string_view text, uint32_t colour, float alpha) const;
    void DrawStringTransformed(float x, float y, std::u16string_view text, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha) const;
    // Corner colours top-left, top-right, bottom-right, bottom-left, blended
    // across the line.
    void DrawStringColour(float x, float y, std::u16string_view text, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) const;
    void DrawStringTransformedColour(float x, float y, std::u16string_view text, float xscale, float yscale,
                                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                     float alpha) const;

    // A font rasterised from a font file in the save or bundle area
    // (Font_File.cpp): metrics now, glyph images on first lookup into a
    // glyph cache. A file that cannot be read gives a font without glyphs
    // (it draws nothing and measures 0); false then.
    bool CreateFromFile(const char* fileName, int size, bool bold, bool italic, int first, int last);

    // Binary search by character; null when none. A file font's glyph is
    // brought into its glyph cache.
    const SFontGlyph* FindGlyph(uint16_t character) const;
    int GetShift(uint16_t character) const;
    // The sum of the shifts of the characters that have glyphs (unscaled).
    int TextWidth(std::u16string_view text) const;
    int TextHeight() const { return m_lineHeight; }
    int32_t GetTexture() const { return m_entry != kNoTexturePageEntry ? m_entry : m_texture; }

    const char* GetName() const { return m_name.c_str(); }
    int GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    int GetSprite() const { return m_sprite; }
    float GetXScale() const { return m_xscale; }
    float GetYScale() const { return m_yscale; }
    // The half-texel widening of every glyph quad when drawn.
    float GetInset() const { return m_inset; }
    int GetTextureWidth() const { return m_textureWidth; }
    int GetTextureHeight() const { return m_textureHeight; }
    TPEHandle GetEntry() const { return m_entry; }
    const std::vector<SFontGlyph>& Glyphs() const { return m_glyphs; }

private:
    void Reset();
    // One glyph quad from its four corners (top-left, top-right,
    // bottom-right, bottom-left) in one colour word.
    bool LoadFontFile();
    void CacheGlyph(size_t index) const;
    void EmitGlyph(const SFontGlyph& g, const float* xs, const float* ys, uint32_t word) const;
    void DrawLine(float x, float y, std::u16string_view text, float sx, float sy, float angle, uint32_t colour,
                  float alpha) const;
    void DrawLineColour(float x, float y, std::u16string_view text, float sx, float sy, float angle, bool rotated,
                        const uint32_t colours[4], float alpha) const;

    std::string m_name;
    int32_t m_size = 12;
    bool m_bold = false, m_italic = false;
    int32_t m_first = 32, m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_textureWidth = 0, m_textureHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_texture = -1;
    TPEHandle m_entry = kNoTexturePageEntry;
    mutable std::vector<SFontGlyph> m_glyphs;  // a file font's cache positions change on lookup
    std::unique_ptr<SFontFile> m_file;
    float m_xscale = 1, m_yscale = 1;
    float m_inset = 0.5f;
    bool m_ownEntry = false;  // the built-in font's entry is its own
};

void Font_Init();
// FONT: the list and, in the chunk's last 512 bytes, the character table.
bool Font_Load(CDataView& view, const SChunk& chunk);
void Font_Shutdown();
int Font_Count();
bool Font_Exists(int index);
CFontWF* Font_Get(int index);
const char* Font_GetName(int index);
int Font_Find(const char* name);
// Sprite fonts: characters through the character table (entries first,
// first + 1, ...) or the codes themselves, or a UTF-8 text. -1 / false when
// the sprite is missing or the index out of range.
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
// Fonts from a font file of the save or bundle area (a file that cannot be
// read gives a font without glyphs): Font_Add appends and answers the index;
// Font_Replace builds into a slot, false for an index outside the list.
int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last);
bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last);
bool Font_Delete(int index);
// Appends a font made by the caller (the list owns it from then on); the index.
int Font_AddLoaded(CFontWF* font);
// Code i of the chunk's character table (0 outside it or without a table).
uint16_t Font_CharacterTable(int i);
