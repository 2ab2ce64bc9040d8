// Drawing backgrounds through the graphics layer's textured quads: from the
// texture-page entry when the picture has one, else from its own texture.
#include "gamedata/Background_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Texture_Draw.h"

namespace {
// Draws one picture in five ways, each a thin step into the graphics layer. Four of the methods
// look up the texture-page entry at the moment of the call and use the picture's own texture id
// when there is none; stretched drawing only works out scales and goes through DrawExt. The object
// is not changed, and the graphics layer's result is handed back as it comes.
constexpr float kPi = 3.1415927410125732f;
// Callers give degrees and the graphics calls take radians: 90 becomes 90 * 3.14159 / 180, about
// 1.5708.
float Radians(float degrees) { return degrees * kPi / 180.0f; }
}  // namespace

bool CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
    if (const STexturePageEntry* e = TexturePage_Get(m_entry))
        return GR_TPE_DrawExt(e, 0, 0, x, y, xscale, yscale, Radians(angle), colour, alpha);
    return GR_Texture_DrawExt(m_texture, 0, 0, x, y, xscale, yscale, Radians(angle), colour, alpha);
}

// There is no angle parameter here, so both branches pass a rotation of 0.
bool CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const {
    if (const STexturePageEntry* e = TexturePage_Get(m_entry))
        return GR_TPE_DrawPart(e, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return GR_Texture_DrawPart(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const {
    if (const STexturePageEntry* e = TexturePage_Get(m_entry))
        return GR_TPE_DrawGeneral(e, left, top, width, height, x, y, xscale, yscale, Radians(angle), c1, c2, c3, c4,
                                  alpha);
    return GR_Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, Radians(angle), c1, c2, c3,
                                  c4, alpha);
}

bool CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const {
    // The stored size is the divisor below, so a picture of size 0 x 0 must stop here. A zero or
    // negative target is refused too, so this method cannot mirror.
    if (m_width <= 0 || m_height <= 0 || width <= 0 || height <= 0) return false;
    // A picture 64 wide drawn at width 128 gets an xscale of 2.
    return DrawExt(x, y, width / float(m_width), height / float(m_height), 0, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
    if (const STexturePageEntry* e = TexturePage_Get(m_entry))
        return GR_TPE_DrawTiled(e, 0, 0, x, y, xscale, yscale, tileX, tileY, areaLeft, areaTop, areaWidth, areaHeight,
                                colour, alpha);
    return GR_Texture_DrawTiled(m_texture, 0, 0, x, y, xscale, yscale, tileX, tileY, areaLeft, areaTop, areaWidth,
                                areaHeight, colour, alpha);
}
