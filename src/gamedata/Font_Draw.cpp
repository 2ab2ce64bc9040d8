// Drawing lines of text with a font: glyph quads from the font's sheet (a
// texture-page entry or a texture of its own) straight into the vertex
// batch, or, for sprite fonts, one sprite frame per character.
#include <cmath>

#include "foundation/Colour.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Main.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// Alpha is scaled by 255 and truncated, so 0.5 gives 127, then held to 0..255 so that a value out
// of range cannot spill into the colour bits. The top byte of the colour is dropped first.
uint32_t ColourWord(uint32_t colour, float alpha) {
    int a = int(alpha * 255.0f);
    if (a >= 256) a = 255;
    if (a < 0) a = 0;
    return GR_ColourToDevice(colour & 0xFFFFFFu, a);
}

}  // namespace

// Draws one glyph as a quad whose corners come in the order top left, top right, bottom right,
// bottom left. The sheet is the page entry's texture when there is an entry, else the font's own;
// without a valid texture or room in the batch the glyph is left out.
void CFontWF::EmitGlyph(const SFontGlyph& g, const float* xs, const float* ys, uint32_t word) const {
    const STexturePageEntry* e = m_entry != kNoTexturePageEntry ? TexturePage_Get(m_entry) : nullptr;
    const int texture = e != nullptr ? e->texture : m_texture;
    const STextureEntry* t = texture >= 0 ? GR_Texture_GetEntry(texture) : nullptr;
    if (t == nullptr || !t->valid || t->texture == nullptr) return;
    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t->texture, 24, 6));
    if (v == nullptr) return;
    // Only a page entry gets the inset. With the entry at x 100, a glyph at 10 of width 6 and an
    // inset of 1, the quad reads texels 109 to 117.
    const float in = e != nullptr ? m_inset : 0.0f;
    const float ox = e != nullptr ? e->x : 0, oy = e != nullptr ? e->y : 0;
    const float u0 = (ox + g.x - in) * t->texelWidth, u1 = (ox + g.x + g.width + in) * t->texelWidth;
    const float v0 = (oy + g.y - in) * t->texelHeight, v1 = (oy + g.y + g.height + in) * t->texelHeight;
    static constexpr uint32_t kIdBits[4] = {0x000000u, 0x000001u, 0x010000u, 0x010001u};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    SVertexPCT c[4];
    for (int i = 0; i < 4; ++i) {
        // With corner ids on, bits 0 and 16 of the colour are replaced by the corner's number, 0
        // to 3, which alters two channels by one step at most.
        const uint32_t w = GR_CornerIdEnabled() ? (word & ~0x010001u) | kIdBits[i] : word;
        c[i] = SVertexPCT{xs[i], ys[i], GR_3D().depth, w, us[i], vs[i]};
    }
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal.
    v[0] = c[0], v[1] = c[1], v[2] = c[2], v[3] = c[2], v[4] = c[3], v[5] = c[0];
}

// Walks the text with x and y as the pen, moved on by each glyph's shift. A character without a
// glyph, or a zero, is skipped and takes no space.
void CFontWF::DrawLine(float x, float y, std::u16string_view text, float sx, float sy, float angle, uint32_t colour,
                       float alpha) const {
    if (text.empty() || (text.size() & 0x40000000u) != 0) return;
    const bool rotated = std::fabs(angle) >= 0.001f;
    const float th = angle * kPi / 180.0f, c = std::cos(th), s = std::sin(th);
    const CSprite* sprite = m_sprite >= 0 ? Sprite_Get(m_sprite) : nullptr;
    // A sprite font whose sprite is gone draws nothing; it must not fall through to the glyph
    // quads.
    if (m_sprite >= 0 && sprite == nullptr) return;
    const uint32_t word = ColourWord(colour, alpha);
    const float e = m_inset;
    for (char16_t ch : text) {
        const SFontGlyph* g = ch != 0 ? FindGlyph(ch) : nullptr;
        if (g == nullptr) continue;
        if (sprite != nullptr) {
            // A space moves the pen but draws no frame. For sprite fonts the glyph's width field
            // is passed as the frame number.
            if (ch != u' ') {
                const float ox = x + (rotated ? g->offset * sx * c : g->offset * sx);
                const float oy = y - (rotated ? g->offset * sx * s : 0.0f);
                sprite->Draw(g->width, ox, oy, sx, sy, rotated ? angle : 0.0f, colour, alpha);
            }
        } else if (!rotated) {
            const float left = x + g->offset * sx - e, right = x + g->offset * sx + g->width * sx + e;
            const float top = y - e, bottom = y + g->height * sy + e;
            const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
            EmitGlyph(*g, xs, ys, word);
        } else {
            // Screen y grows downwards, so sines are subtracted along the line and the glyph's
            // height runs along (s, c). At 90 degrees a 6 by 10 glyph at (100, 100) with no offset
            // has corners (100, 100), (100, 94), (110, 94) and (110, 100). The inset is added
            // along the screen's axes, not the turned ones.
            const float ox = x + g->offset * sx * c, oy = y - g->offset * sx * s;
            const float rx = ox + g->width * sx * c, ry = oy - g->width * sx * s;
            const float bx = rx + g->height * sy * s, by = ry + g->height * sy * c;
            const float lx = ox + g->height * sy * s, ly = oy + g->height * sy * c;
            const float xs[4] = {ox - e, rx - e, bx + e, lx + e}, ys[4] = {oy - e, ry - e, by + e, ly + e};
            EmitGlyph(*g, xs, ys, word);
        }
        x += g->shift * sx * (rotated ? c : 1.0f);
        if (rotated) y -= g->shift * sx * s;
    }
}

// Spreads the four corner colours over the whole line instead of over each glyph, and hands the
// quads to the general draw calls rather than to EmitGlyph. The colours are in corner order,
// clockwise from top left.
void CFontWF::DrawLineColour(float x, float y, std::u16string_view text, float sx, float sy, float angle, bool rotated,
                             const uint32_t colours[4], float alpha) const {
    const float width = float(TextWidth(text));
    const float th = angle * kPi / 180.0f, c = rotated ? std::cos(th) : 1.0f, s = rotated ? std::sin(th) : 0.0f;
    const CSprite* sprite = m_sprite >= 0 ? Sprite_Get(m_sprite) : nullptr;
    if (m_sprite >= 0 && sprite == nullptr) return;
    const STexturePageEntry* entry = m_entry != kNoTexturePageEntry ? TexturePage_Get(m_entry) : nullptr;
    float done = 0;
    for (char16_t ch : text) {
        const SFontGlyph* g = ch != 0 ? FindGlyph(ch) : nullptr;
        if (g == nullptr) continue;
        const float t0 = width > 0 ? done / width : 0, t1 = width > 0 ? (done + g->shift) / width : 0;
        const uint32_t tl = Colour_Merge(colours[0], colours[1], t0), tr = Colour_Merge(colours[0], colours[1], t1);
        const uint32_t br = Colour_Merge(colours[3], colours[2], t1), bl = Colour_Merge(colours[3], colours[2], t0);
        const float ox = x + g->offset * sx * c, oy = y - g->offset * sx * s;
        if (sprite != nullptr) {
            if (ch != u' ')
                sprite->DrawGeneral(g->width, 0, 0, float(sprite->width), float(sprite->height), ox, oy, sx, sy,
                                    rotated ? angle : 0.0f, tl, tr, br, bl, alpha);
        } else {
            // These calls take the angle in radians, while the sprite call above takes degrees.
            const float radians = rotated ? th : 0.0f;
            if (entry != nullptr)
                GR_TPE_DrawGeneral(entry, g->x, g->y, g->width, g->height, ox, oy, sx, sy, radians, tl, tr, br, bl,
                                   alpha);
            else if (m_texture >= 0)
                GR_Texture_DrawGeneral(m_texture, g->x, g->y, g->width, g->height, ox, oy, sx, sy, radians, tl, tr, br,
                                       bl, alpha);
        }
        x += g->shift * sx * c;
        y -= g->shift * sx * s;
        done += g->shift;
    }
}

void CFontWF::DrawString(float x, float y, std::u16string_view text, uint32_t colour, float alpha) const {
    DrawLine(x, y, text, m_xscale, m_yscale, 0.0f, colour, alpha);
}

// The given scales replace the font's own; they are not multiplied by them.
void CFontWF::DrawStringTransformed(float x, float y, std::u16string_view text, float xscale, float yscale, float angle,
                                    uint32_t colour, float alpha) const {
    DrawLine(x, y, text, xscale, yscale, angle, colour, alpha);
}

void CFontWF::DrawStringColour(float x, float y, std::u16string_view text, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) const {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    DrawLineColour(x, y, text, m_xscale, m_yscale, 0.0f, false, colours, alpha);
}

// The turned path is used whatever the angle, without DrawLine's 0.001 degree threshold; at 0 the
// cosine is 1 and the sine 0, so the line stays level.
void CFontWF::DrawStringTransformedColour(float x, float y, std::u16string_view text, float xscale, float yscale,
                                          float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                          float alpha) const {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    DrawLineColour(x, y, text, xscale, yscale, angle, true, colours, alpha);
}
