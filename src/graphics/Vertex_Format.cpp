// The vertex-format table.
#include "graphics/Vertex_Format.h"

#include <vector>

#include "graphics/Batch_Main.h"
#include "graphics/Graphics_State.h"
#include "platform/d3d/D3D9.h"

namespace {

// The table of vertex formats and the one the builtins are building.
struct SVertexFormats final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::VertexFormats;
    std::vector<CVertexFormat*> table;
    SVertexFormatBuilder builder;
};
SVertexFormats& Formats() { return GR_Part<SVertexFormats>(); }

}  // namespace

SVertexFormatBuilder& GR_VertexFormatBuilder() { return Formats().builder; }

// A type not listed has size 0, so it would add no bytes to the stride.
int VertexElement_Size(int type) {
    switch (type) {
        case eVertexType_Float1: return 4;
        case eVertexType_Float2: return 8;
        case eVertexType_Float3: return 12;
        case eVertexType_Float4: return 16;
        case eVertexType_Colour:
        case eVertexType_UByte4: return 4;
        default: return 0;
    }
}

CVertexFormat::~CVertexFormat() {
    if (declaration != nullptr) declaration->Release();
}

// The stride so far is the new element's offset: Float3, Colour and Float2 land at 0, 12 and 16
// and leave a stride of 24. Elements past the maximum are dropped silently.
void CVertexFormat::AddElement(int type, int usage, uint32_t bit) {
    if (count >= kVertexFormatMaxElements) return;
    offsets[count] = stride;
    types[count] = type;
    usages[count] = usage;
    bits[count] = bit;
    ++count;
    mask |= bit;
    stride += VertexElement_Size(type);
}

// Lends pointers into this object instead of copying, so the view is good only while the format
// lives. The declaration is passed by address, so one made later is seen through it too.
void CVertexFormat::View(SVertexFormatView* out) {
    out->itemCount = count;
    out->types = types;
    out->usages = usages;
    out->offsets = offsets;
    out->stride = stride;
    out->declaration = &declaration;
}

CVertexFormat* VertexFormat_Get(int id) {
    // An id without the marker bit, such as 0, names no format; this is why vertex buffers can use
    // 0 for none.
    if (!(id & kVertexFormatIdBit) || id < 0) return nullptr;
    const size_t index = size_t(id & ~kVertexFormatIdBit);
    return index < Formats().table.size() ? Formats().table[index] : nullptr;
}

// The table takes ownership of the format and puts it in the lowest empty slot, so the id of a
// deleted format can come back.
int VertexFormat_Register(CVertexFormat* format) {
    size_t index = 0;
    while (index < Formats().table.size() && Formats().table[index] != nullptr) ++index;
    if (index == Formats().table.size()) Formats().table.push_back(nullptr);
    Formats().table[index] = format;
    format->id = int(index) | kVertexFormatIdBit;
    return format->id;
}

bool VertexFormat_Delete(int id) {
    CVertexFormat* format = VertexFormat_Get(id);
    if (format == nullptr) return false;
    // This call takes the id, so it runs while the id still finds the format.
    GR_VertexFormat_ReleaseDeclaration(id);
    Formats().table[size_t(id & ~kVertexFormatIdBit)] = nullptr;
    delete format;
    return true;
}

void VertexFormat_Reset() {
    for (CVertexFormat*& format : Formats().table) {
        // Slots are nulled but kept, ready for VertexFormat_Register to fill again.
        delete format;
        format = nullptr;
    }
    // A format still being built is not in the table, so the loop above does not reach it.
    delete GR_VertexFormatBuilder().format;
    GR_VertexFormatBuilder() = SVertexFormatBuilder{};
}

void VertexFormat_FreeAll() {
    VertexFormat_Reset();
    // Drops the emptied slots as well, which VertexFormat_Reset leaves standing.
    Formats().table = std::vector<CVertexFormat*>{};
}

bool VertexFormat_LookUp(int id, SVertexFormatView* out) {
    CVertexFormat* format = VertexFormat_Get(id);
    if (format == nullptr) return false;
    format->View(out);
    return true;
}
