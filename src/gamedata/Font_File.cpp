// Fonts from font files: the file read from the save or bundle area, the
// metrics of every character the face maps, and glyph images rendered into
// the glyph cache when first looked up.
#include "gamedata/Font_File.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "foundation/Console.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Resource_Files.h"
#include "graphics/Batch_Main.h"
#include "graphics/Texture_Main.h"

namespace {

constexpr uint32_t kClear = 0x00FFFFFFu;  // white with alpha 0

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (const FT_Error e = FT_Init_FreeType(&l)) {
            DebugConsole->Output("Error while initialising FreeType %d\n", e);
            return FT_Library(nullptr);
        }
        return l;
    }();
    return library;
}

int Pixels(FT_Pos v) { return int((v + 63) >> 6); }

// The largest cell a font of the size gets: four times its size and a
// little (a face's advance and line height stay well within that), and never
// more than 1024 pixels. A damaged face (a wrong units-per-em, say) has
// metrics far past it, and its glyphs are clipped to the cell instead of
// taking seconds to render each frame.
int CellLimit(int size) { return int(std::clamp<int64_t>(int64_t(size) * 4 + 16, 16, 1024)); }

// A metric in pixels, held within the cell limit (the glyph table keeps 16 bits).
int16_t Held(FT_Pos v, int limit) { return int16_t(std::clamp(Pixels(v), -limit, limit)); }

uint64_t g_renderedPixels = 0;

FT_Face Face(const SFontFile& f) { return static_cast<FT_Face>(f.face); }

}  // namespace

SFontFile::~SFontFile() {
    if (face != nullptr) FT_Done_Face(Face(*this));
    if (texture >= 0) GR_Texture_Free(texture);
}

uint64_t FontFile_RenderedPixels() { return g_renderedPixels; }

bool SFontFile::Init(int width, int height, int cellLimit) {
    pixels.assign(size_t(width) * size_t(height), kClear);
    texture = GR_Texture_CreateFromPixels(width, height, pixels.data(), int(pixels.size() * 4));
    const FT_Size_Metrics& m = Face(*this)->size->metrics;
    cellWidth = std::clamp(Pixels(m.max_advance), 1, cellLimit);
    cellHeight = std::clamp(Pixels(m.height), 1, cellLimit);
    textureWidth = width;
    textureHeight = height;
    const int across = (textureWidth - 4) / (cellWidth + gapX), down = (textureHeight - 4) / (cellHeight + gapY);
    int x = gapX, y = gapY;
    for (int i = 0; i < across * down; ++i) {
        cells.push_back(SGlyphCell{x, y, -1, 0});
        x += cellWidth + gapX;
        if (textureWidth - cellWidth < x) x = gapX, y += cellHeight + gapY;
    }
    return texture >= 0 && !cells.empty();
}

SGlyphCell* SFontFile::Acquire(std::vector<SFontGlyph>& glyphs, size_t index, uint64_t frame) {
    cells.splice(cells.begin(), cells, std::prev(cells.end()));
    SGlyphCell& cell = cells.front();
    if (cell.glyph >= 0) {
        if (cell.stamp == frame) GraphicsFlush();  // quads of this frame may still read the cell
        glyphs[size_t(cell.glyph)].x = glyphs[size_t(cell.glyph)].y = -1;
        cellOfGlyph[size_t(cell.glyph)] = nullptr;
    }
    SFontGlyph& g = glyphs[index];
    g.x = int16_t(cell.x);
    g.y = int16_t(cell.y);
    cell.glyph = ptrdiff_t(index);
    const int cw = std::min(cellWidth, textureWidth - cell.x), ch = std::min(cellHeight, textureHeight - cell.y);
    std::vector<uint32_t> block(size_t(cw) * size_t(ch), kClear);
    FT_Face ftFace = Face(*this);
    const FT_UInt id = FT_Get_Char_Index(ftFace, g.character);
    // A glyph far larger than its cell (a damaged face) is left clear: most
    // of it would be clipped away, and rendering it would cost its whole area.
    const bool loaded = FT_Load_Glyph(ftFace, id, FT_LOAD_DEFAULT) == 0;
    const FT_Glyph_Metrics& gm = ftFace->glyph->metrics;
    const bool fits = Pixels(gm.width) <= 2 * cellWidth + 2 && Pixels(gm.height) <= 2 * cellHeight + 2;
    // A damaged face can render a glyph of some size with no pixels at all.
    if (loaded && fits && FT_Render_Glyph(ftFace->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
        ftFace->glyph->bitmap.buffer != nullptr) {
        const FT_Bitmap& b = ftFace->glyph->bitmap;
        g_renderedPixels += uint64_t(b.rows) * b.width;
        const int top = Pixels(ascender - ftFace->glyph->metrics.horiBearingY);
        for (int r = 0; r < int(b.rows); ++r) {
            const int row = r + top;
            if (row < 0 || row >= ch) continue;
            const uint8_t* src = b.buffer + std::ptrdiff_t(r) * b.pitch;
            for (int c = 0; c < int(b.width) && c < cw; ++c) {
                uint32_t alpha;
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    alpha = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                    alpha = src[c];
                else
                    break;
                block[size_t(row) * size_t(cw) + size_t(c)] = alpha << 24 | 0xFFFFFFu;
            }
        }
    }
    for (int r = 0; r < ch; ++r)
        std::memcpy(&pixels[size_t(cell.y + r) * size_t(textureWidth) + size_t(cell.x)], &block[size_t(r) * size_t(cw)],
                    size_t(cw) * 4);
    if (CDeviceTexture* t = GR_Texture_Get(texture)) GR_D3D_WriteTexturePixels(block.data(), t, cell.x, cell.y, cw, ch);
    return &cell;
}

bool CFontWF::CreateFromFile(const char* fileName, int size, bool bold, bool italic, int first, int last) {
    Reset();
    m_name = fileName != nullptr ? fileName : "";
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, 0);
    m_last = std::min(last, 255);
    return LoadFontFile();
}

bool CFontWF::LoadFontFile() {
    auto file = std::make_unique<SFontFile>();
    if (!Resource_ReadFile(m_name.c_str(), file->bytes)) {
        DebugConsole->Output("FreeType :: unable to find font file %s\n", m_name.c_str());
        return false;
    }
    FT_Library library = Library();
    FT_Face face = nullptr;
    FT_Error e = library != nullptr
                     ? FT_New_Memory_Face(library, file->bytes.data(), FT_Long(file->bytes.size()), 0, &face)
                     : FT_Err_Invalid_Library_Handle;
    if (e != 0) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, m_name.c_str());
        return false;
    }
    file->face = face;
    if ((e = FT_Set_Char_Size(face, 0, FT_F26Dot6(m_size) * 64, 0, 0)) != 0) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        return false;
    }
    if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
        return false;
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    file->ascender = int(metrics.ascender);
    const int limit = CellLimit(m_size);
    std::vector<SFontGlyph> glyphs;
    SFontGlyph space;
    space.character = 32;
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space.shift = Held(face->glyph->advance.x, limit);
    glyphs.push_back(space);
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        if (c > 0xFFFF) continue;  // characters are 16-bit
        SFontGlyph g;
        g.character = uint16_t(c);
        g.x = g.y = -1;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.width = Held(m.width, limit);
            g.height = Held(metrics.ascender + m.height - m.horiBearingY, limit);
            g.shift = Held(m.horiAdvance, limit);
            g.offset = Held(m.horiBearingX, limit);
        }
        glyphs.push_back(g);
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const SFontGlyph& a, const SFontGlyph& b) { return a.character < b.character; });
    const int lineHeight = std::clamp(Pixels(metrics.height), 0, limit);
    const int64_t area = int64_t(lineHeight + 4) * (std::clamp(Pixels(metrics.max_advance), 0, limit) + 4);
    int side = 512;
    while (area > 0 && int64_t(side) * side / area < 20 && side < 8192) side *= 2;
    if (!file->Init(side, side, limit)) return false;
    file->cellOfGlyph.assign(glyphs.size(), nullptr);
    m_glyphs = std::move(glyphs);
    m_lineHeight = lineHeight;
    m_texture = file->texture;
    m_textureWidth = m_textureHeight = side;
    m_inset = 0;
    m_file = std::move(file);
    return true;
}

void CFontWF::CacheGlyph(size_t index) const {
    SFontGlyph& g = m_glyphs[index];
    SGlyphCell*& cell = m_file->cellOfGlyph[index];
    if (g.x == -1 && g.y == -1) cell = m_file->Acquire(m_glyphs, index, GR_BatchPool().frameCounter);
    if (cell != nullptr) cell->stamp = GR_BatchPool().frameCounter;
}
