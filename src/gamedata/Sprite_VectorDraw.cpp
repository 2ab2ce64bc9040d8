// Drawing vector sprites: each display object's sub-shapes go to the vertex
// batch as triangle lists (solid, gradient or bitmap fills, and outlines),
// with an anti-aliased fringe built from the stored edges and offsets;
// clipping layers count into the stencil buffer, and the objects they clip
// draw only where every active layer has drawn.
#include <algorithm>
#include <cmath>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Vector.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Shader_Main.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"

// Draws one frame of a vector sprite as batched triangles. DrawVector builds the placement matrix
// and colour arrays, then walks the frame's objects in stored order; DrawVectorObject resolves
// each one's styles into an SPiece, and DrawPiece transforms the points and writes the vertices.
// Transformed points share one static scratch, so pieces must be drawn one after another.
// DrawVector saves the sampler, stencil and write states it changes and restores them at the end,
// so code between the two must not return early.
SVectorAntiAlias g_VectorAntiAlias;

namespace {

// Device values of the stencil and comparison states.
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;

struct SXY {
    float x, y;
};

SXY Apply(const SMatrix& m, float x, float y) {
    return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}
// Leaves the translation out because fringe offsets are directions: adding it would shift the
// outer points a second time.
SXY ApplyLinear(const SMatrix& m, float x, float y) { return {x * m.m[0] + y * m.m[4], x * m.m[1] + y * m.m[5]}; }

SMatrix Product(const SMatrix& a, const SMatrix& b) {
    SMatrix out;
    Matrix_Multiply(&out, &a, &b);
    return out;
}

uint32_t Channel(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 255)); }

// Channel order of the colour arrays: red, green, blue, alpha.
int32_t ArgbChannel(uint32_t argb, int c) {
    static constexpr int kShift[4] = {16, 8, 0, 24};
    return int32_t((argb >> kShift[c]) & 0xFF);
}
uint32_t PackArgb(const uint32_t c[4]) { return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2]; }

// A solid fill's or outline's vertex colour.
uint32_t SolidColour(uint32_t style, const int32_t draw[4], const int32_t multiply[4], const int32_t add[4]) {
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) {
        // The shifts divide by 256, not 255: a style and draw value of 255 give 65025 >> 8 = 254.
        // The clamp comes after the add: 254 with multiply 128 gives 127, and an add of 200 makes
        // 327, stored as 255.
        const int64_t tinted = (int64_t(ArgbChannel(style, i)) * draw[i]) >> 8;
        c[i] = Channel(((tinted * multiply[i]) >> 8) + add[i]);
    }
    return PackArgb(c);
}

// A textured fill's vertex colour (the texture carries the fill's colours).
uint32_t TextureColour(const int32_t draw[4], const int32_t multiply[4], const int32_t add[4]) {
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = Channel(int64_t(uint32_t(int64_t(draw[i]) * multiply[i]) >> 8) + add[i]);
    return PackArgb(c);
}

// Transformed points of one sub-shape, sized from the data and reused.
struct SScratch {
    std::vector<SXY> inner, outer;
};
SScratch& Scratch() {
    static SScratch s;
    return s;
}

// One fill or outline to draw: its points, triangles, fringe, colours,
// texture and texture-coordinate mapping.
struct SPiece {
    const std::vector<SVectorPoint>* points;
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* edges;
    const std::vector<SVectorPoint>* offsets;
    uint32_t inner, fringe;
    CDeviceTexture* texture;
    int layout;       // 16 untextured, 24 textured
    bool mapped;      // texture coordinates from the mapping below
    SMatrix mapping;  // local point to texture coordinates
};

// The layout must be the one the block was allocated with, since it decides the vertex stride; i
// counts vertices, not bytes.
void Emit(uint8_t* base, int layout, size_t i, SXY p, float z, uint32_t colour, SXY uv) {
    if (layout == 16) {
        reinterpret_cast<SVertexPC*>(base)[i] = SVertexPC{p.x, p.y, z, colour};
    } else {
        reinterpret_cast<SVertexPCT*>(base)[i] = SVertexPCT{p.x, p.y, z, colour, uv.x, uv.y};
    }
}

// Queues the fringe first, a quad along each stored edge, then the body, which uses the same inner
// points so that no gap opens between them. The width is in local units, as PixelWidth gives them.
void DrawPiece(const SPiece& piece, const SMatrix& m, bool fringe, float width) {
    const std::vector<SVectorPoint>& points = *piece.points;
    SScratch& s = Scratch();
    s.inner.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) s.inner[i] = Apply(m, points[i].x, points[i].y);
    // Offsets are looked up by point index, so a list shorter than the points means no fringe, and
    // the body still draws with a hard edge.
    const bool withFringe = fringe && !piece.edges->empty() && piece.offsets->size() >= points.size();
    const float z = GR_3D().depth;
    auto uv = [&](float x, float y) { return piece.mapped ? Apply(piece.mapping, x, y) : SXY{0, 0}; };
    if (withFringe) {
        const std::vector<SVectorPoint>& offsets = *piece.offsets;
        s.outer.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const SXY d = ApplyLinear(m, offsets[i].x * width, offsets[i].y * width);
            s.outer[i] = {s.inner[i].x + d.x, s.inner[i].y + d.y};
        }
        const std::vector<uint16_t>& edges = *piece.edges;
        // Dividing first drops an odd trailing index: 5 indices make 2 edges and 12 vertices, the
        // number the loop below writes.
        const size_t count = edges.size() / 2 * 6;
        auto* v =
            static_cast<uint8_t*>(GR_Batch_AllocVerts(ePrim_TriangleList, piece.texture, piece.layout, int(count)));
        size_t n = 0;
        for (size_t e = 0; e + 1 < edges.size(); e += 2) {
            const size_t i = edges[e], j = edges[e + 1];
            const SXY ui = uv(points[i].x, points[i].y), uj = uv(points[j].x, points[j].y);
            // The outer coordinates come from the displaced local points, so a gradient or bitmap
            // runs on into the fringe instead of repeating the edge's own coordinates.
            const SXY oi = uv(points[i].x + offsets[i].x * width, points[i].y + offsets[i].y * width);
            const SXY oj = uv(points[j].x + offsets[j].x * width, points[j].y + offsets[j].y * width);
            Emit(v, piece.layout, n++, s.inner[i], z, piece.inner, ui);
            Emit(v, piece.layout, n++, s.inner[j], z, piece.inner, uj);
            Emit(v, piece.layout, n++, s.outer[i], z, piece.fringe, oi);
            Emit(v, piece.layout, n++, s.outer[i], z, piece.fringe, oi);
            Emit(v, piece.layout, n++, s.inner[j], z, piece.inner, uj);
            Emit(v, piece.layout, n++, s.outer[j], z, piece.fringe, oj);
        }
    }
    const std::vector<uint16_t>& triangles = *piece.triangles;
    const size_t count = triangles.size() / 3 * 3;
    if (count == 0) return;
    auto* v = static_cast<uint8_t*>(GR_Batch_AllocVerts(ePrim_TriangleList, piece.texture, piece.layout, int(count)));
    for (size_t k = 0; k < count; ++k) {
        const size_t i = triangles[k];
        Emit(v, piece.layout, k, s.inner[i], z, piece.inner, uv(points[i].x, points[i].y));
    }
}

// Null stands for a negative id or a missing entry; a textured fill is then skipped, and a solid
// one falls back to untextured vertices.
CDeviceTexture* DeviceTexture(int id) {
    const STextureEntry* e = id >= 0 ? GR_Texture_GetEntry(id) : nullptr;
    return e != nullptr ? e->texture : nullptr;
}

// Solid pieces draw untextured, or with the white texture under a shader.
void SetSolid(SPiece& piece) {
    const int white = GR_GraphicsDevice().whiteTexture;
    CDeviceTexture* texture = Shader_Wanted() != nullptr ? DeviceTexture(white) : nullptr;
    piece.texture = texture;
    piece.layout = texture != nullptr ? 24 : 16;
    piece.mapped = false;
}

// The local distance that covers one screen pixel at this transform.
float PixelWidth(const SMatrix& m) {
    SMatrix world, view, projection;
    GR_D3D_GetMatrix(eMatrix_World, &world);
    GR_D3D_GetMatrix(eMatrix_View, &view);
    GR_D3D_GetMatrix(eMatrix_Projection, &projection);
    const SMatrix full = Product(Product(Product(m, world), view), projection);
    const float z = GR_3D().depth;
    SXY p[3];
    const float local[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        const float x = local[k][0], y = local[k][1];
        const float* f = full.m;
        const float X = x * f[0] + y * f[4] + z * f[8] + f[12], Y = x * f[1] + y * f[5] + z * f[9] + f[13];
        const float W = x * f[3] + y * f[7] + z * f[11] + f[15];
        const float w = W != 0 ? W : 1.0f;
        p[k] = {X / w * float(GR_View().viewportWidth), Y / w * float(GR_View().viewportHeight)};
    }
    const float d1 = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y), d2 = std::hypot(p[2].x - p[0].x, p[2].y - p[0].y);
    // Clip space is 2 units wide, so multiplying by the viewport size doubled the distances, and
    // the half undoes that. The longer of the two unit steps decides, so uneven scaling does not
    // widen the fringe along the stretched axis. With 20 local units to a pixel, a step measures
    // 0.1, the length is 0.05 and the result 20.
    const float length = std::max(d1, d2) * 0.5f;
    return length > 0 ? 1.0f / length : 1.0f;
}

struct SSavedStates {
    int32_t addressU, addressV, ref, enable, func, pass, colourWrite, zWrite;
};

}  // namespace

// The same routine paints an object and counts a clipping layer; the states set by the caller
// decide which. Equal arguments must emit equal geometry, or a layer's decrement would not cancel
// its increment.
void CSprite::DrawVectorObject(const SVectorObject& object, const SMatrix& transform, const SMatrix& gradient,
                               const int32_t draw[4], const int32_t fringeDraw[4], bool fringe) const {
    if (!object.visible || object.item < 0 || size_t(object.item) >= vector->items.size()) return;
    const SVectorItem& item = vector->items[size_t(object.item)];
    if (item.kind != eVectorItem_Shape) return;
    const SMatrix m = Product(object.matrix, transform);
    // Measured with the object's own matrix, so the fringe keeps its screen width however the
    // object is scaled; without a fringe the matrix reads are spared.
    const float width = fringe ? g_VectorAntiAlias.level * PixelWidth(m) : 0.0f;
    for (const SVectorStyleGroup& group : item.groups)
        for (const SVectorSubShape& sub : group.subShapes) {
            const SVectorFillStyle* style = sub.fillStyle >= 0 && size_t(sub.fillStyle) < group.fills.size()
                                                ? group.fills[size_t(sub.fillStyle)].get()
                                                : nullptr;
            if (style != nullptr && !sub.fillTriangles.empty()) {
                SPiece piece{&sub.fillPoints,
                             &sub.fillTriangles,
                             &sub.fillFringeEdges,
                             &sub.fillFringeOffsets,
                             0,
                             0,
                             nullptr,
                             16,
                             false,
                             SMatrix{}};
                bool drawn = true;
                if (style->kind == eVectorFill_Solid) {
                    piece.inner = SolidColour(style->colour, draw, object.multiply, object.add);
                    // fringeDraw has alpha 0, so the rim's alpha is what fringeAdd contributes;
                    // with no add it fades to fully transparent.
                    piece.fringe = SolidColour(style->colour, fringeDraw, object.multiply, object.fringeAdd);
                    SetSolid(piece);
                } else {
                    piece.inner = TextureColour(draw, object.multiply, object.add);
                    piece.fringe = TextureColour(fringeDraw, object.multiply, object.fringeAdd);
                    piece.layout = 24;
                    piece.mapped = true;
                    // 1 clamps and 0 repeats. Gradients clamp, so points beyond the ramp keep its
                    // end colour.
                    int32_t address = 1;
                    if (style->kind == eVectorFill_Gradient) {
                        piece.texture = DeviceTexture(style->rampTexture);
                        piece.mapping = Product(style->matrix, gradient);
                    } else {
                        const SVectorItem* bitmap =
                            style->bitmapItem >= 0 ? &vector->items[size_t(style->bitmapItem)] : nullptr;
                        piece.texture = bitmap != nullptr ? DeviceTexture(bitmap->texture) : nullptr;
                        if (piece.texture != nullptr) {
                            SMatrix scale;
                            // The fill matrix yields bitmap pixels, and this brings them to 0..1:
                            // pixel 32 of a 64 wide bitmap becomes 0.5.
                            Matrix_Scaling(&scale, 1.0f / float(bitmap->width), 1.0f / float(bitmap->height), 1.0f);
                            piece.mapping = Product(style->matrix, scale);
                        }
                        address = style->bitmapFillKind == 0 || style->bitmapFillKind == 2 ? 0 : 1;
                    }
                    drawn = piece.texture != nullptr;
                    if (drawn) {
                        GR_RenderStates().SetSamplerState(0, eSS_AddressU, address);
                        GR_RenderStates().SetSamplerState(0, eSS_AddressV, address);
                    }
                }
                if (drawn) DrawPiece(piece, m, fringe, width);
            }
            if (sub.lineStyle >= 0 && size_t(sub.lineStyle) < group.lineColours.size() && !sub.lineTriangles.empty()) {
                const uint32_t colour = group.lineColours[size_t(sub.lineStyle)];
                SPiece piece{&sub.linePoints,
                             &sub.lineTriangles,
                             &sub.lineFringeEdges,
                             &sub.lineFringeOffsets,
                             SolidColour(colour, draw, object.multiply, object.add),
                             SolidColour(colour, fringeDraw, object.multiply, object.fringeAdd),
                             nullptr,
                             16,
                             false,
                             SMatrix{}};
                SetSolid(piece);
                DrawPiece(piece, m, fringe, width);
            }
        }
}

void CSprite::DrawVector(int frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha) const {
    if (!vector || vector->items.empty() || vector->frames.empty()) return;
    const int count = int(vector->frames.size());
    // Wraps in both directions: with 4 frames, 9 gives 1, and -1 leaves a remainder of -1 that
    // becomes 3.
    int f = frame % count;
    if (f < 0) f += count;
    CRenderStateCache& rs = GR_RenderStates();
    const SSavedStates saved{rs.GetSamplerState(0, eSS_AddressU),      rs.GetSamplerState(0, eSS_AddressV),
                             rs.GetRenderState(eRS_StencilRef),        rs.GetRenderState(eRS_StencilEnable),
                             rs.GetRenderState(eRS_StencilFunc),       rs.GetRenderState(eRS_StencilPass),
                             rs.GetRenderState(eRS_ColourWriteEnable), rs.GetRenderState(eRS_ZWriteEnable)};

    const uint32_t device = Colour_MakeARGB(colour, alpha);
    const int32_t draw[4] = {int32_t((device >> 16) & 0xFF), int32_t((device >> 8) & 0xFF), int32_t(device & 0xFF),
                             int32_t(device >> 24)};
    const int32_t fringeDraw[4] = {draw[0], draw[1], draw[2], 0};

    SMatrix a, b, transform, gradient;
    // The origin is in pixels and the points are in twentieths, so an origin of 8 becomes a shift
    // of -160. A point at 200 then lands on 40, and the 0.05 scale puts it 2 pixels from x.
    // Scaling comes before rotation, so it acts along the sprite's own axes.
    Matrix_Translation(&a, -xo / 0.05f, -yo / 0.05f, 0);
    Matrix_Scaling(&b, 0.05f * xscale, 0.05f * yscale, 1);
    transform = Product(a, b);
    Matrix_RotationZ(&a, angle);
    transform = Product(transform, a);
    Matrix_Translation(&a, x, y, 0);
    transform = Product(transform, a);
    // Maps gradient space to texture coordinates: -16384 becomes 0, 0 becomes 0.5 and 16384
    // becomes 1.
    Matrix_Scaling(&a, 1.0f / 32768.0f, 1.0f / 32768.0f, 1);
    Matrix_Translation(&b, 0.5f, 0.5f, 0);
    gradient = Product(a, b);

    const bool aa = g_VectorAntiAlias.on;
    // A clipping layer is drawn twice: counting up into the stencil before
    // the objects it clips, and counting down again when it ends.
    auto countWith = [&](int32_t pass) {
        // Covered pixels count even outside an enclosing layer; there the total falls short of the
        // number of layers, so nothing shows. Colour and depth writes are off, so the layer marks
        // the stencil alone.
        rs.SetRenderState(eRS_StencilFunc, kCompareAlways);
        rs.SetRenderState(eRS_StencilPass, pass);
        rs.SetRenderState(eRS_ColourWriteEnable, 0);
        rs.SetRenderState(eRS_ZWriteEnable, 0);
    };
    auto drawInside = [&](size_t layers) {
        // With two layers active, a pixel passes when both have counted it and it holds 2, which
        // relies on the stencil being 0 beforehand. The write masks return to the caller's values.
        rs.SetRenderState(eRS_StencilRef, int32_t(layers));
        rs.SetRenderState(eRS_StencilFunc, kCompareEqual);
        rs.SetRenderState(eRS_StencilPass, kStencilKeep);
        rs.SetRenderState(eRS_ColourWriteEnable, saved.colourWrite);
        rs.SetRenderState(eRS_ZWriteEnable, saved.zWrite);
    };
    std::vector<const SVectorObject*> layers;
    for (const SVectorObject& object : vector->frames[size_t(f)].objects) {
        // Closes the layers this object lies beyond: a layer with clipDepth 5 still clips depth 5
        // and ends at depth 6. A closed layer is not reopened, so the clipping relies on objects
        // stored by rising depth.
        for (size_t i = 0; i < layers.size();) {
            if (layers[i]->clipDepth >= object.depth) {
                ++i;
                continue;
            }
            countWith(kStencilDecrement);
            DrawVectorObject(*layers[i], transform, gradient, draw, fringeDraw, false);
            // The next layer moves into slot i, so i stays; the stencil reference must then drop
            // to the new count.
            layers.erase(layers.begin() + std::ptrdiff_t(i));
            drawInside(layers.size());
        }
        const bool clips = object.clipDepth > 0;
        if (clips) {
            // Pushed before drawing, so that the empty test below leaves the stencil on and the
            // reference set afterwards includes this layer.
            layers.push_back(&object);
            rs.SetRenderState(eRS_StencilEnable, 1);
            countWith(kStencilIncrement);
        }
        if (layers.empty()) rs.SetRenderState(eRS_StencilEnable, 0);
        // A clipping layer gets no fringe: it would widen the mask, and the decrement passes draw
        // without one.
        DrawVectorObject(object, transform, gradient, draw, fringeDraw, !clips && aa);
        if (clips) drawInside(layers.size());
    }
    // Layers that reach to the end of the frame are still counted in; taking them out returns the
    // stencil to its earlier values for whatever draws next.
    for (const SVectorObject* layer : layers) {
        countWith(kStencilDecrement);
        DrawVectorObject(*layer, transform, gradient, draw, fringeDraw, false);
    }

    rs.SetSamplerState(0, eSS_AddressU, saved.addressU);
    rs.SetSamplerState(0, eSS_AddressV, saved.addressV);
    rs.SetRenderState(eRS_StencilRef, saved.ref);
    rs.SetRenderState(eRS_StencilEnable, saved.enable);
    rs.SetRenderState(eRS_StencilFunc, saved.func);
    rs.SetRenderState(eRS_StencilPass, saved.pass);
    rs.SetRenderState(eRS_ColourWriteEnable, saved.colourWrite);
    rs.SetRenderState(eRS_ZWriteEnable, saved.zWrite);
}

void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, float areaLeft, float areaTop,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    // A negative scale mirrors the tile, which moves its origin: width 32, origin 8 and scale -1
    // give -8, then 24 from the left edge.
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    auto positive = [](float a, float b) {
        if (!(b > 0)) return a;
        // The floor brings negative distances into the range too: -10 with a tile of 32 gives 22.
        const float q = a / b;
        return float((q - std::floor(q)) * b);
    };
    float dx = positive(x - areaLeft - ox, tw), dy = positive(y - areaTop - oy, th);
    // Steps back one tile so that the first starts on or before the area's edge: 8 becomes -24
    // with a tile of 32.
    if (dx > 0) dx -= tw;
    if (dy > 0) dy -= th;
    if (!(tw > 0) || !(th > 0)) return;
    // An area of more tiles than this draws nothing (a tiny scale would
    // otherwise draw for ever).
    const float columnsF = std::ceil(areaWidth / tw) + 1, rowsF = std::ceil(areaHeight / th) + 1;
    // Tested as floats before the conversion to int, which is undefined for huge values; a NaN
    // fails the comparison and returns too.
    if (!(columnsF * rowsF <= float(GR_Batch_MaxTiledVertices()))) return;
    // The extra tile makes up for the step back: an area of 100 with tiles of 32 takes 5, which
    // from -24 reach 136.
    const int columns = int(columnsF), rows = int(rowsF);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            DrawVector(frame, float(xOrigin), float(yOrigin), ox + areaLeft + dx + float(j) * tw,
                       oy + areaTop + dy + float(i) * th, xscale, yscale, 0, colour, alpha);
}
