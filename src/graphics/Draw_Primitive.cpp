// The 2D primitive list.
#include "graphics/Draw_Primitive.h"

#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_State.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"
#include "script/Code_Error.h"

namespace {

// Collects the vertices of one primitive in a fixed array and copies them into the vertex batch in
// one go. Begin empties the list and settles the texture, the vertex calls all go through Add, and
// End sends the list if it holds a whole primitive. End leaves the list in place, so Begin has to
// come before each new primitive.
struct SPrimitiveList final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::PrimitiveList;
    SVertexPCT vertices[kPrimitiveListMax];
    int count = 0;
    int kind = ePrim_TriangleList;
    int texture = -1;
    bool hasEntry = false;
    STexturePageEntry entry;
    float pageWidth = 1, pageHeight = 1;
};
SPrimitiveList& List() { return GR_Part<SPrimitiveList>(); }

void Add(float x, float y, uint32_t colour, float u, float v) {
    SPrimitiveList& l = List();
    // Vertices past the 1001st are dropped without a report, which keeps the write inside the
    // array.
    if (l.count >= kPrimitiveListMax) return;
    if (l.hasEntry) {
        // Maps 0..1 across the entry's rectangle on its page: x 64, width 32, page width 256 and u
        // 0.5 give 80 / 256 = 0.3125.
        u = (l.entry.x + u * l.entry.width) / l.pageWidth;
        v = (l.entry.y + v * l.entry.height) / l.pageHeight;
    }
    l.vertices[l.count++] = SVertexPCT{x, y, GR_3D().depth, colour, u, v};
}

}  // namespace

void GR_Prim_Begin(int kind, int64_t texture) {
    SPrimitiveList& l = List();
    l.count = 0;
    l.kind = kind;
    l.hasEntry = false;
    // The range is tested before the value is narrowed to int, so a large handle cannot be cut
    // down to a valid texture id.
    if (texture == -1 || (texture >= 0 && texture <= 0x7FFFFFFF && GR_Texture_Exists(int(texture)))) {
        l.texture = int(texture);
        return;
    }
    const STexturePageEntry* e = texture > 16384 ? g_TexturePageEntries->Find(texture) : nullptr;
    if (e == nullptr) {
        l.texture = -1;
        Code_ReportRuntimeError("Illegal texture supplied.", true);
        return;
    }
    l.entry = *e;
    l.hasEntry = true;
    l.texture = e->texture;
    const CDeviceTexture* t = GR_Texture_Get(e->texture);
    // Without a texture the page counts as 1 by 1, so Add still has a non-zero divisor.
    l.pageWidth = t != nullptr ? float(t->Width()) : 1.0f;
    l.pageHeight = t != nullptr ? float(t->Height()) : 1.0f;
}

void GR_Prim_Vertex(float x, float y) { Add(x, y, GR_DrawColour().colour, 0, 0); }

void GR_Prim_VertexColour(float x, float y, uint32_t colour, float alpha) {
    Add(x, y, GR_ColourToDevice(colour, GR_AlphaToByte(alpha)), 0, 0);
}

void GR_Prim_VertexTexture(float x, float y, float u, float v) { Add(x, y, GR_DrawColour().colour, u, v); }

void GR_Prim_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    Add(x, y, GR_ColourToDevice(colour, GR_AlphaToByte(alpha)), u, v);
}

void GR_Prim_End() {
    const SPrimitiveList& l = List();
    const int n = l.count;
    int primitives;
    switch (l.kind) {
        case ePrim_PointList: primitives = n; break;
        case ePrim_LineList: primitives = n / 2; break;
        case ePrim_LineStrip: primitives = n - 1; break;
        case ePrim_TriangleList: primitives = n / 3; break;
        case ePrim_TriangleStrip:
        case ePrim_TriangleFan: primitives = n - 2; break;
        default: return;
    }
    // Two vertices of a triangle strip give 0 primitives, so nothing is reserved in the batch.
    if (primitives < 1) return;
    // The 24 is the vertex size in bytes and has to agree with SVertexPCT, whose size the copy
    // uses.
    void* room = GR_Batch_AllocVerts(l.kind, GR_Texture_Get(l.texture), 24, n);
    std::memcpy(room, l.vertices, sizeof(SVertexPCT) * size_t(n));
}

int GR_Prim_Count() { return List().count; }
