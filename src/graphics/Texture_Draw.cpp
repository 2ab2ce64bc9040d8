// Textured quads by texture id and by texture-page entry.
#include "graphics/Texture_Draw.h"

#include <algorithm>
#include <cmath>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_State.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"

namespace {

// Texture drawing switches.
struct STextureDrawPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::TextureDraw;
    // Off until a caller sets it through the reference that GR_CornerIdEnabled returns. The
    // drawers that honour it read it at the moment they write a quad, so a change applies to later
    // quads and not to those already written.
    bool cornerIds = false;
};

}  // namespace

bool& GR_CornerIdEnabled() { return GR_Part<STextureDrawPart>().cornerIds; }
TService<ITexturePageEntries> g_TexturePageEntries;

namespace {

// A quad's corners top-left, top-right, bottom-right, bottom-left.
struct SQuad {
    // Index i means the same corner in all three arrays, and WriteQuad gives its texture
    // coordinates in that order too, so the order can't change in one place alone.
    float x[4], y[4];
    uint32_t colour[4];
};

// Places the rectangle (left, top)-(right, bottom), relative to the anchor,
// turned by the angle unless it is below the threshold.
void Place(SQuad& q, float x, float y, float left, float top, float right, float bottom, float angle, float threshold) {
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) q.x[i] = x + dx[i], q.y[i] = y + dy[i];
        return;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        q.x[i] = x + dx[i] * c + dy[i] * s;
        q.y[i] = y - dx[i] * s + dy[i] * c;
    }
}

void OneColour(SQuad& q, uint32_t colour) { std::fill(q.colour, q.colour + 4, colour); }

void WriteQuad(SVertexPCT* v, const SQuad& q, float u0, float v0, float u1, float v1, bool cornerIds) {
    // Bit 16 is the lowest of red and bit 0 the lowest of blue, so corner 2 sets red only and
    // corner 3 sets both.
    static constexpr uint32_t kIdBits[4] = {0x000000u, 0x000001u, 0x010000u, 0x010001u};
    const float u[4] = {u0, u1, u1, u0}, w[4] = {v0, v0, v1, v1};
    const float z = GR_3D().depth;
    SVertexPCT corner[4];
    for (int i = 0; i < 4; ++i) {
        uint32_t c = q.colour[i];
        // Both bits are cleared before the number goes in, or a colour that already had them set
        // would give a wrong corner. White 0xFFFFFFFF at corner 1 becomes 0xFFFEFFFF.
        if (cornerIds) c = (c & ~0x010001u) | kIdBits[i];
        corner[i] = SVertexPCT{q.x[i], q.y[i], z, c, u[i], w[i]};
    }
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal from top-left to bottom-right. The
    // destination must have room for six vertices.
    v[0] = corner[0], v[1] = corner[1], v[2] = corner[2], v[3] = corner[2], v[4] = corner[3], v[5] = corner[0];
}

// Reserves one quad as six vertices of 24 bytes: three position floats, the colour and two texture
// coordinates. The entry is read without a test, so callers must have ruled out null.
void Emit(const STextureEntry* t, const SQuad& q, float u0, float v0, float u1, float v1, bool cornerIds) {
    WriteQuad(static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t->texture, 24, 6)), q, u0, v0, u1, v1,
              cornerIds);
}

// Only the alpha of the current draw colour is used, so drawers without a colour argument fade
// with it but are not tinted. An alpha of 128 gives 0x80FFFFFF.
uint32_t White() { return uint32_t(GR_DrawColour().alpha) << 24 | 0xFFFFFFu; }

// An entry on a page that could not be decoded (a valid id with no device
// texture) draws nothing.
const STextureEntry* TextureOf(const STexturePageEntry* e) {
    const STextureEntry* t = e != nullptr ? GR_Texture_GetEntry(e->texture) : nullptr;
    return t != nullptr && t->texture != nullptr ? t : nullptr;
}

// The source rectangle of an entry as texture coordinates.
struct SSource {
    float u0, v0, u1, v1;
};
SSource SourceOf(const STexturePageEntry* e, const STextureEntry* t, float dx = 0, float dy = 0, float w = -1,
                 float h = -1) {
    // A negative size, the default, stands for the entry's full width or height, while zero stays
    // zero. With x = 64, width 32 and a texelWidth of 1/256, u runs from 0.25 to 0.375.
    if (w < 0) w = e->width;
    if (h < 0) h = e->height;
    const float x = e->x + dx, y = e->y + dy;
    return SSource{x * t->texelWidth, y * t->texelHeight, (x + w) * t->texelWidth, (y + h) * t->texelHeight};
}

// A part of a page entry given in its original frame, clipped to the cropped
// image; the anchor moves with what is cut off at the left and top.
struct SClippedPart {
    float x, y, width, height, startX, startY;
};
// Works in unscaled pixels of the original frame; only the movement of the anchor is scaled. For
// xOffset 10, left 4, width 20, xScale 2 and angle 0, six pixels are cut off: the width becomes 14
// and x moves by 12. For left 15 nothing is cut at the left and startX is 5. The resulting size
// can be zero or negative, which the caller has to test.
SClippedPart ClipPart(const STexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle) {
    SClippedPart p{x, y, width, height, 0, 0};
    const float c = std::cos(angle), s = std::sin(angle);
    if (e->xOffset > left) {
        const float d = e->xOffset - left;
        p.width -= d;
        // The movement is cut to whole pixels, towards zero, so the anchor keeps whatever fraction
        // it came with.
        p.x += float(int(d * c * xScale));
        p.y += float(int(-(d * s * yScale)));
    } else {
        p.startX = left - e->xOffset;
    }
    if (e->yOffset > top) {
        const float d = e->yOffset - top;
        p.height -= d;
        p.x += float(int(d * s * xScale));
        p.y += float(int(d * c * yScale));
    } else {
        p.startY = top - e->yOffset;
    }
    // Never past the cropped image: what lies beyond it on the page belongs
    // to other images.
    p.width = std::min(p.width, float(e->cropWidth) - p.startX);
    p.height = std::min(p.height, float(e->cropHeight) - p.startY);
    return p;
}

bool DrawPartOf(const STexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                float xScale, float yScale, float angle, const uint32_t colours[4], float threshold) {
    const STextureEntry* t = TextureOf(e);
    if (t == nullptr) return false;
    const SClippedPart p = ClipPart(e, left, top, width, height, x, y, xScale, yScale, angle);
    // Must come before SourceOf, which would take a negative size as a request for the whole
    // image. The answer is true because the entry itself was good, though no quad is written.
    if (p.width <= 0 || p.height <= 0) return true;  // the part lies outside the cropped image
    SQuad q;
    // The rectangle starts at (0, 0), so the part turns about its own top-left corner.
    Place(q, p.x, p.y, 0, 0, p.width * xScale, p.height * yScale, angle, threshold);
    // The colours go to the corners of what is left after clipping, not to those of the part as it
    // was asked for.
    std::copy(colours, colours + 4, q.colour);
    const SSource s = SourceOf(e, t, p.startX, p.startY, p.width, p.height);
    Emit(t, q, s.u0, s.v0, s.u1, s.v1, GR_CornerIdEnabled());
    return true;
}

// Unlike DrawPartOf it does no clipping: a part that runs past the texture is passed on with
// coordinates beyond the texture's own range. Corner numbers are never written here, whatever the
// switch says.
bool DrawTexturePart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, const uint32_t colours[4], float threshold) {
    const STextureEntry* t = GR_Texture_GetEntry(id);
    if (t == nullptr) return false;
    SQuad q;
    Place(q, x, y, 0, 0, width * xScale, height * yScale, angle, threshold);
    std::copy(colours, colours + 4, q.colour);
    Emit(t, q, left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth,
         (top + height) * t->texelHeight, false);
    return true;
}

void FourColours(uint32_t out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    out[0] = Colour_MakeARGB(c1, alpha);
    out[1] = Colour_MakeARGB(c2, alpha);
    out[2] = Colour_MakeARGB(c3, alpha);
    out[3] = Colour_MakeARGB(c4, alpha);
}

}  // namespace

bool GR_Texture_Draw(int id, float x, float y) {
    const STextureEntry* t = GR_Texture_GetEntry(id);
    if (t == nullptr) return false;
    SQuad q;
    Place(q, x, y, 0, 0, t->width, t->height, 0, 1);
    OneColour(q, White());
    Emit(t, q, 0, 0, t->width * t->texelWidth, t->height * t->texelHeight, GR_CornerIdEnabled());
    return true;
}

bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                        uint32_t colour, float alpha) {
    const STextureEntry* t = GR_Texture_GetEntry(id);
    if (t == nullptr) return false;
    float w = t->width, h = t->height, tw = t->texelWidth, th = t->texelHeight;
    // An entry without a size is drawn as an 8 by 8 square, and 8 * 0.125 = 1 makes it span the
    // full coordinate range.
    if (w == 0 || h == 0) w = h = 8, tw = th = 0.125f;
    SQuad q;
    // The origin is the point that lands on (x, y) and the centre of the turn. A 32 pixel wide
    // texture with xOrigin 16 and xScale 2 reaches from -32 to 32 around x. A negative scale swaps
    // the edges and so mirrors the image.
    Place(q, x, y, -xOrigin * xScale, -yOrigin * yScale, (w - xOrigin) * xScale, (h - yOrigin) * yScale, angle, 0.001f);
    OneColour(q, Colour_MakeARGB(colour, alpha));
    Emit(t, q, 0, 0, w * tw, h * th, false);
    return true;
}

bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
    const uint32_t c = Colour_MakeARGB(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, colours, 0.001f);
}

bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
    uint32_t colours[4];
    FourColours(colours, c1, c2, c3, c4, alpha);
    // The threshold is ten times that of GR_Texture_DrawPart, so angles under 0.01 radians, about
    // half a degree, are drawn unturned.
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, colours, 0.01f);
}

bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileX, bool tileY, float viewX, float viewY, float viewWidth, float viewHeight,
                          uint32_t colour, float alpha) {
    const STextureEntry* t = GR_Texture_GetEntry(id);
    if (t == nullptr) return false;
    // Tile sizes are cut to whole pixels, so 33 pixels at scale 0.5 give 16, and neighbouring
    // tiles meet exactly.
    const int w = int(t->width * xScale), h = int(t->height * yScale);
    // Besides refusing scales that leave nothing to draw, this keeps zero out of the remainder in
    // first and guarantees that the loops below move forward.
    if (w <= 0 || h <= 0) return false;
    const float left = -xOrigin * xScale, right = w + left, top = -yOrigin * yScale, bottom = h + top;
    const int alphaByte = std::clamp(int(std::lround(alpha * 255.0f)), 0, 255);
    const uint32_t c = GR_ColourToDevice(colour, alphaByte);
    // The first column and row: aligned to (x, y), at or before the view's edge.
    auto first = [](float position, bool tiled, int size, float viewStart) {
        int start = int(std::lround(position));
        if (!tiled) return start;
        // The remainder keeps the sign of the position, so a positive one is moved back by a tile:
        // 100 with size 32 gives 4, then -28, while -5 stays as it is.
        start %= size;
        if (start > 0) start -= size;
        while (start + size < viewStart) start += size;
        return start;
    };
    const int x0 = first(x, tileX, w, viewX), y0 = first(y, tileY, h, viewY);
    const float u1 = t->width * t->texelWidth, v1 = t->height * t->texelHeight;
    // The test against y0 draws the first row in any case, which is also the only one when tileY
    // is off. With y0 = -28, h = 32 and a view from 0 to 100 the rows start at -28, 4, 36 and 68.
    // Columns work the same way.
    for (int row = y0; row == y0 || (tileY && row < viewY + viewHeight); row += h) {
        for (int column = x0; column == x0 || (tileX && column < viewX + viewWidth); column += w) {
            // Each tile is a fan of its own with four vertices, clockwise from the top-left, and
            // carries no corner numbers.
            auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleFan, t->texture, 24, 4));
            const float z = GR_3D().depth;
            v[0] = SVertexPCT{column + left, row + top, z, c, 0, 0};
            v[1] = SVertexPCT{column + right, row + top, z, c, u1, 0};
            v[2] = SVertexPCT{column + right, row + bottom, z, c, u1, v1};
            v[3] = SVertexPCT{column + left, row + bottom, z, c, 0, v1};
        }
    }
    return true;
}

bool GR_TPE_DrawPos(const STexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
    const STextureEntry* t = TextureOf(e);
    if (t == nullptr) return false;
    // The image is stretched over the four given points; the entry's offset inside its original
    // frame plays no part.
    SQuad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}, {}};
    OneColour(q, Colour_MakeARGB(colour, alpha));
    const SSource s = SourceOf(e, t);
    Emit(t, q, s.u0, s.v0, s.u1, s.v1, GR_CornerIdEnabled());
    return true;
}

bool GR_TPE_Draw(const STexturePageEntry* e, float x, float y) {
    const STextureEntry* t = TextureOf(e);
    if (t == nullptr) return false;
    // An empty crop still gives a quad one pixel wide or high.
    const float w = std::max<float>(e->cropWidth, 1), h = std::max<float>(e->cropHeight, 1);
    SQuad q;
    // The offset puts the cropped image back where it sat in its original frame, so (x, y) is the
    // corner of that frame and not of the visible pixels.
    Place(q, x + e->xOffset, y + e->yOffset, 0, 0, w, h, 0, 1);
    OneColour(q, White());
    const SSource s = SourceOf(e, t);
    Emit(t, q, s.u0, s.v0, s.u1, s.v1, GR_CornerIdEnabled());
    return true;
}

bool GR_TPE_DrawExt(const STexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, uint32_t colour, float alpha) {
    const STextureEntry* t = TextureOf(e);
    if (t == nullptr) return false;
    const float w = std::max<float>(e->cropWidth, 1), h = std::max<float>(e->cropHeight, 1);
    // The origin is measured in the original frame, hence the subtraction from the offset. With
    // xOffset 4, xOrigin 16 and xScale 2 the left edge lies 24 pixels before x.
    const float left = (e->xOffset - xOrigin) * xScale, top = (e->yOffset - yOrigin) * yScale;
    SQuad q;
    Place(q, x, y, left, top, left + w * xScale, top + h * yScale, angle, 0.001f);
    OneColour(q, Colour_MakeARGB(colour, alpha));
    const SSource s = SourceOf(e, t);
    Emit(t, q, s.u0, s.v0, s.u1, s.v1, GR_CornerIdEnabled());
    return true;
}

bool GR_TPE_DrawPart(const STexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    const uint32_t c = Colour_MakeARGB(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    return DrawPartOf(e, left, top, width, height, x, y, xScale, yScale, angle, colours, 0.001f);
}

bool GR_TPE_DrawGeneral(const STexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha) {
    uint32_t colours[4];
    FourColours(colours, c1, c2, c3, c4, alpha);
    return DrawPartOf(e, left, top, width, height, x, y, xScale, yScale, angle, colours, 0.01f);
}

bool GR_TPE_DrawTiled(const STexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool tileX, bool tileY, float, float, float, float, uint32_t colour, float alpha) {
    const STextureEntry* t = TextureOf(e);
    if (xScale < 0.0001f || yScale < 0.0001f || t == nullptr) return false;
    if (!tileX && !tileY) return GR_TPE_DrawExt(e, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    // The step is the original frame, not the cropped image, so the margins that were cropped away
    // remain as gaps between tiles.
    const double sx = double(e->originalWidth) * xScale, sy = double(e->originalHeight) * yScale;
    // Tiles smaller than a pixel would take millions of quads to cover the
    // view and show nothing of their own.
    if ((tileX && sx < 1.0) || (tileY && sy < 1.0)) return false;
    const SViewState& view = GR_View();
    const double viewW = view.regionRight - view.regionLeft, viewH = view.regionBottom - view.regionTop;
    double firstX = x, firstY = y;
    int columns = 1, rows = 1;
    if (tileX) {
        // fmod keeps the sign of its first argument, so taking off one more tile always starts
        // left of the region. With the region at 0 and sx = 32, x = 100 gives -28 and x = -5 gives
        // -37.
        firstX = view.regionLeft + std::fmod(x - view.regionLeft, sx) - sx;
        // The two extra columns make up for a start that can lie almost two tiles before the edge.
        // A view 100 wide with sx = 32 gives 131 / 32 + 2, cut to 6.
        columns = int((viewW + sx - 1) / sx + 2);
    }
    if (tileY) {
        firstY = view.regionTop + std::fmod(y - view.regionTop, sy) - sy;
        rows = int((viewH + sy - 1) / sy + 2);
    }
    // A view region with its edges reversed can bring a count below one. Leaving here also keeps
    // zero out of the division by columns below.
    if (columns < 1 || rows < 1) return true;
    SQuad q;
    OneColour(q, Colour_MakeARGB(colour, alpha));
    const SSource s = SourceOf(e, t);
    const float w = e->cropWidth * xScale, h = e->cropHeight * yScale;
    const int maxQuads = GR_Batch_MaxTiledVertices() / 6;
    // Runs of whole rows that fit in one reservation (a row longer than that
    // is split into runs of its own).
    const int64_t total = int64_t(columns) * rows;
    int64_t done = 0;
    while (done < total) {
        // With room for 100 quads, 30 columns and 10 rows, each run holds 3 rows, so the 300 quads
        // go out as 90, 90, 90 and 30. With 250 columns the runs are 100 quads each and break
        // inside a row. The limit must allow at least one quad, as a run of zero would never
        // advance done.
        const int64_t run =
            std::min<int64_t>(total - done, total <= maxQuads     ? total
                                            : columns <= maxQuads ? int64_t(maxQuads / columns) * columns
                                                                  : maxQuads);
        auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t->texture, 24, int(run * 6)));
        for (int64_t i = 0; i < run; ++i, ++done) {
            // done counts over all runs, so a run picks up at the row and column where the last
            // one stopped.
            const int row = int(done / columns), column = int(done % columns);
            // Each position is worked out from the first tile in double precision and narrowed
            // last, so rounding errors do not add up across the view.
            const float left = float(firstX + column * sx + e->xOffset * xScale);
            const float top = float(firstY + row * sy + e->yOffset * yScale);
            Place(q, left, top, 0, 0, w, h, 0, 1);
            WriteQuad(v + i * 6, q, s.u0, s.v0, s.u1, s.v1, GR_CornerIdEnabled());
        }
    }
    return true;
}
