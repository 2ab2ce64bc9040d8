// What a font made from a font file keeps beside its glyph table: the
// file's bytes, the font library's face and the glyph cache, a texture of
// equal cells that glyph images are rendered into on first use, the least
// recently used cell being reused when all are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

struct SFontGlyph;

struct SGlyphCell {
    int32_t x = 0, y = 0;  // top-left corner on the texture
    ptrdiff_t glyph = -1;  // index of the glyph it holds, -1 none
    uint64_t stamp = 0;    // the frame of its last use
};

struct SFontFile {
    SFontFile() = default;
    SFontFile(const SFontFile&) = delete;
    SFontFile& operator=(const SFontFile&) = delete;
    ~SFontFile();

    std::vector<uint8_t> bytes;  // the library reads the face from them
    void* face = nullptr;        // the library's face
    int texture = -1;            // the cache texture, also the font's own texture
    int textureWidth = 0, textureHeight = 0;
    int cellWidth = 0, cellHeight = 0;
    int gapX = 2, gapY = 2;
    int ascender = 0;                      // 26.6
    std::vector<uint32_t> pixels;          // the texture's CPU copy
    std::list<SGlyphCell> cells;           // most recent first
    std::vector<SGlyphCell*> cellOfGlyph;  // per glyph of the sorted table

    // Cells of the face's maximum advance by its line height, each at most
    // cellLimit pixels.
    bool Init(int width, int height, int cellLimit);
    // The least recently used cell for glyph `index`, with its image
    // rendered; the glyph's x and y become the cell's corner.
    SGlyphCell* Acquire(std::vector<SFontGlyph>& glyphs, std::size_t index, uint64_t frame);
};

// The pixels of every glyph image rendered so far (all fonts from files).
uint64_t FontFile_RenderedPixels();
