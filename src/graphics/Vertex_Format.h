// Vertex formats that game code describes: an ordered list of typed elements
// with usages. A finished format takes the first empty slot of the format
// table; its id is the slot index with kVertexFormatIdBit set.
//
// Main thread only.
#pragma once

#include <cstdint>

class IDirect3DVertexDeclaration9;
struct SVertexFormatView;

enum EVertexElementType : int {
    eVertexType_Float1 = 1,
    eVertexType_Float2 = 2,
    eVertexType_Float3 = 3,
    eVertexType_Float4 = 4,
    eVertexType_Colour = 5,
    eVertexType_UByte4 = 6,
};

enum EVertexUsage : int {
    eVertexUsage_Position = 1,
    eVertexUsage_Colour = 2,
    eVertexUsage_Normal = 3,
    eVertexUsage_TexCoord = 4,
    eVertexUsage_Last = 14,
};

constexpr int kVertexFormatMaxElements = 32;

// The byte size of an element type (0 for an unknown one).
int VertexElement_Size(int type);

class CVertexFormat {
public:
    ~CVertexFormat();

    // Appends an element after the others; its usage bit is `bit`.
    void AddElement(int type, int usage, uint32_t bit);
    // The view the device layer reads.
    void View(SVertexFormatView* out);

    int id = 0;
    int count = 0;
    int offsets[kVertexFormatMaxElements] = {};
    int types[kVertexFormatMaxElements] = {};
    int usages[kVertexFormatMaxElements] = {};
    uint32_t bits[kVertexFormatMaxElements] = {};
    uint32_t mask = 0;
    int stride = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// The format of an id: bit 24 set and the rest a used slot of the table.
CVertexFormat* VertexFormat_Get(int id);
// Stores a finished format in the first empty slot (else a new one) and
// gives it its id.
int VertexFormat_Register(CVertexFormat* format);
// The device layer's view of the format of an id; false when none.
bool VertexFormat_LookUp(int id, SVertexFormatView* out);
// Releases the declaration and frees the format of the id; false when none.
bool VertexFormat_Delete(int id);
// Game end: frees every format and forgets one under construction.
void VertexFormat_Reset();
// Program end: the same, and the table itself.
void VertexFormat_FreeAll();

// The format under construction and the bit its next element takes (1 for
// the first, 0 after the 32nd).
struct SVertexFormatBuilder {
    CVertexFormat* format = nullptr;
    uint32_t nextBit = 1;
};
SVertexFormatBuilder& GR_VertexFormatBuilder();
