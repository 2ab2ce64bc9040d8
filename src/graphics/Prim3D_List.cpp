// The 3D primitive list.
#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_State.h"
#include "graphics/Prim3D_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"

namespace {

// Gathers vertices one at a time into a fixed array and passes them on as primitives. Begin
// empties the list and fixes the kind, vertex limit and texture; the vertex calls all funnel into
// Add, which maps texture coordinates and sends a full list early; End sends what is left. The
// state sits in one shared part, so a single primitive is open at a time and a new Begin drops
// vertices not yet sent. Send chooses between a recording target and the vertex batch.
struct SPrim3DList final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Prim3DList;
    SVertexPNCT vertices[kPrim3DMax];
    int count = 0;
    int kind = 0;
    int texture = -1;
    int limit = 0;
    bool hasEntry = false;
    STexturePageEntry entry;
    float pageWidth = 1, pageHeight = 1;
    I3DRecordingTarget* recording = nullptr;
};
SPrim3DList& Prim3D() { return GR_Part<SPrim3DList>(); }

// 1000 is not a multiple of three, so a triangle list stops at 999. An unknown kind gets 0, which
// makes Add try an early send before each vertex.
int LimitOf(int kind) {
    if (kind == ePrim_TriangleList) return kPrim3DMax - 1;  // whole triangles in every send
    return kind >= ePrim_PointList && kind <= ePrim_TriangleFan ? kPrim3DMax : 0;
}

int MinimumCount(int kind) {
    switch (kind) {
        case ePrim_LineList:
        case ePrim_LineStrip: return 2;
        case ePrim_TriangleList:
        case ePrim_TriangleStrip:
        case ePrim_TriangleFan: return 3;
        default: return 1;
    }
}

void Send() {
    SPrim3DList& l = Prim3D();
    if (l.kind < ePrim_PointList || l.kind > ePrim_TriangleFan) return;
    // A recording receives the vertices whatever their count; the minimum below applies to the
    // batch alone.
    if (l.recording != nullptr) {
        l.recording->Add(l.kind, l.vertices, l.count);
        return;
    }
    if (l.count < MinimumCount(l.kind)) return;
    // 36 is the bytes per vertex: nine four-byte values (position, normal, colour, u, v). The copy
    // below uses sizeof(SVertexPNCT), so the two must agree.
    void* room = GR_Batch_AllocVerts(l.kind, GR_Texture_Get(l.texture), 36, l.count);
    std::memcpy(room, l.vertices, sizeof(SVertexPNCT) * size_t(l.count));
}

// The list is full while vertices keep coming: send it and keep what the
// next part of a strip, fan or line strip continues from.
void SendEarly() {
    SPrim3DList& l = Prim3D();
    const int n = l.count;
    SVertexPNCT keep[3];
    int kept = 0;
    if (n > 0) {
        if (l.kind == ePrim_LineStrip) {
            keep[kept++] = l.vertices[n - 1];
        } else if (l.kind == ePrim_TriangleFan && n >= 2) {
            // Each fan triangle uses the first vertex, so it is kept along with the last one on
            // the rim.
            keep[kept++] = l.vertices[0];
            keep[kept++] = l.vertices[n - 1];
        } else if (l.kind == ePrim_TriangleStrip && n >= 2) {
            // Winding alternates along a strip, so the new part must start on the same parity. A
            // strip full at 1000 keeps 998 and 999, and its next triangle is number 998, even like
            // the first of a new strip.
            if (n % 2 == 0) {
                keep[kept++] = l.vertices[n - 2];
            } else {
                keep[kept++] = l.vertices[n - 2];  // degenerate first triangle keeps the winding
                keep[kept++] = l.vertices[n - 2];
            }
            keep[kept++] = l.vertices[n - 1];
        }
    }
    Send();
    std::memcpy(l.vertices, keep, sizeof(SVertexPNCT) * size_t(kept));
    l.count = kept;
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    SPrim3DList& l = Prim3D();
    // This runs only when another vertex arrives, so a list that ends exactly at its limit is sent
    // once, by End, and a continued strip or fan has at least one new triangle.
    if (l.count >= l.limit) SendEarly();
    if (l.count >= kPrim3DMax) return;  // a kind that sends nothing keeps nothing either
    if (l.hasEntry) {
        // Maps 0..1 across the entry's rectangle on its page: with x 64, width 32 and a page 256
        // wide, u 0.5 becomes (64 + 16) / 256 = 0.3125.
        u = (float(l.entry.x) + u * float(l.entry.width)) / l.pageWidth;
        v = (float(l.entry.y) + v * float(l.entry.height)) / l.pageHeight;
    }
    l.vertices[l.count++] = SVertexPNCT{x, y, z, nx, ny, nz, colour, u, v};
}

// A vertex that follows the draw colour has bit 0 cleared; one with its own
// colour has it set (so bit 16 of the device colour), which lets a model's
// recording tell them apart when the draw colour changes.
uint32_t DrawColour() { return GR_DrawColour().colour & ~1u; }
uint32_t OwnColour(uint32_t colour, float alpha) { return GR_ColourToDevice(colour | 1u, GR_AlphaToByte(alpha)); }

}  // namespace

// The target is not owned here and is looked up at each send, so changing it inside a primitive
// would split that primitive between two destinations.
void GR_3D_SetRecordingTarget(I3DRecordingTarget* target) { Prim3D().recording = target; }

// Follows the same lookup order as GR_3D_PrimitiveBegin: an existing texture id wins over an entry
// handle of the same value. Keep the two in step.
int GR_3D_TextureIdOf(int64_t texture) {
    if (texture == -1) return -1;
    if (texture >= 0 && texture <= 0x7FFFFFFF && GR_Texture_Exists(int(texture))) return int(texture);
    const STexturePageEntry* e = g_TexturePageEntries->Find(texture);
    return e != nullptr ? e->texture : -1;
}

void GR_3D_PrimitiveBegin(int kind, int64_t texture) {
    SPrim3DList& l = Prim3D();
    l.count = 0;
    l.kind = kind;
    l.limit = LimitOf(kind);
    // Cleared before the lookups, so either early return for an unmatched value leaves the
    // primitive untextured with coordinates unmapped.
    l.hasEntry = false;
    l.texture = -1;
    if (texture == -1) return;
    // The range test comes before the narrowing cast; otherwise 0x100000005 would be cut down to
    // texture 5.
    if (texture >= 0 && texture <= 0x7FFFFFFF && GR_Texture_Exists(int(texture))) {
        l.texture = int(texture);
        return;
    }
    const STexturePageEntry* e = g_TexturePageEntries->Find(texture);
    if (e == nullptr) return;
    l.entry = *e;
    l.hasEntry = true;
    l.texture = e->texture;
    const CDeviceTexture* t = GR_Texture_Get(e->texture);
    // Without a device texture the size falls back to 1, so Add still has a divisor.
    l.pageWidth = t != nullptr ? float(t->Width()) : 1.0f;
    l.pageHeight = t != nullptr ? float(t->Height()) : 1.0f;
}

void GR_3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }

void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, OwnColour(colour, alpha), 0, 0);
}

void GR_3D_VertexTexture(float x, float y, float z, float u, float v) { Add(x, y, z, 0, 0, 0, DrawColour(), u, v); }

void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, OwnColour(colour, alpha), u, v);
}

void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Add(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}

void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, OwnColour(colour, alpha), 0, 0);
}

void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Add(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, OwnColour(colour, alpha), u, v);
}

void GR_3D_PrimitiveEnd() { Send(); }
