// The vertex batch: every drawer asks for room for its vertices here and
// writes them in place into a locked device vertex buffer; consecutive
// requests of the same kind, texture and layout share one draw call. With a
// shader whose pixel constants ride on the vertices (Shader_CarriedRegisters),
// the batch writes the constants' values of each request beside its
// vertices, so that a change of those constants does not end the batch.
#pragma once

#include <cstdint>

class CDeviceTexture;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;

enum EPrimitiveKind : int {
    ePrim_PointList = 1,
    ePrim_LineList = 2,
    ePrim_LineStrip = 3,
    ePrim_TriangleList = 4,
    ePrim_TriangleStrip = 5,
    ePrim_TriangleFan = 6,
};

struct SVertexPC {  // 16 bytes
    float x, y, z;
    uint32_t colour;  // DeviceColour 0xAARRGGBB
};
struct SVertexPCT {  // 24 bytes
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct SVertexPNCT {  // 36 bytes
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVertexPC) == 16 && sizeof(SVertexPCT) == 24 && sizeof(SVertexPNCT) == 36);

constexpr int kVertexFormatIdBit = 0x1000000;

// One device vertex buffer: a pool buffer of the batch or a buffer of the
// vertex-buffer builtins.
class CDeviceVertexBuffer {
public:
    enum : uint32_t { kLocked = 1, kDynamic = 2, kUsedThisFrame = 4 };

    // flags: 2 asks for a dynamic buffer. Raises the fatal error when no
    // buffer can be made.
    static CDeviceVertexBuffer* Create(int format, int capacity, uint32_t flags);
    void Update(const void* bytes, int byteCount);
    void Unlock();
    void Release();
    bool IsReady() const { return true; }

    CDeviceVertexBuffer* prev = nullptr;
    CDeviceVertexBuffer* next = nullptr;
    uint32_t flags = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    int format = 0;  // an FVF or a vertex-format id
    int stride = 0;
    int batchStart = 0;
    int used = 0;
    int capacity = 0;
    uint8_t* lockPointer = nullptr;
    uint64_t frameStamp = 0;
    // A pool buffer's carried shader constants: for each of its vertices,
    // the values of the pixel shader's registers it is drawn with (when the
    // shader takes them from the vertices), at index x 16 x registers.
    IDirect3DVertexBuffer9* carried = nullptr;
    int carriedRoom = 0;        // the registers a vertex it was made for
    uint64_t carriedFrame = 0;  // the frame it was last locked in
    uint32_t carriedRead = 0;   // bytes up to which that frame's draws read it
};

// Returns room for `count` vertices of the layout (a vertex size 16, 24 or 36
// or a vertex-format id) for a primitive kind and a texture (null for none).
void* GR_Batch_AllocVerts(int kind, CDeviceTexture* texture, int layout, int count);
void GR_Batch_ReturnVerts(int n);
void GraphicsFlush();
void GR_Batch_EndFrame();
void GR_Batch_FreeAll();
// A device texture is being freed: the batch forgets it.
void GR_Batch_ForgetTexture(CDeviceTexture* texture);
// A shader switch waits for the next draw (true) or no longer waits: while
// one waits, the next request for room applies it before starting its batch.
void GR_Batch_SetShaderSwitchPending(bool pending);
// Closes the open batch without drawing more (after drawing outside it).
void GR_Batch_Close();
// The shader registers the open batch's vertices carry (0: none, or no batch open).
int GR_Batch_CarriedRegisters();
constexpr int GR_Batch_MaxTiledVertices() { return 65536; }

void GR_VertexBuffer_Draw(int kind, int vertexCount, CDeviceTexture* texture, CDeviceVertexBuffer* buffer);
bool GR_VertexFormat_CreateDeclaration(int format);
void GR_VertexFormat_ReleaseDeclaration(int format);

// What the batch needs of a custom vertex format (the formats themselves are
// kept by the vertex-format table, VertexFormat_LookUp).
struct SVertexFormatView {
    int itemCount = 0;
    const int* types = nullptr;    // per item
    const int* usages = nullptr;   // per item
    const int* offsets = nullptr;  // per item, bytes
    int stride = 0;
    IDirect3DVertexDeclaration9** declaration = nullptr;  // where the format keeps it
};

// The stride of an FVF or a vertex-format id (0 for an unknown id).
int GR_Batch_StrideOf(int format);

struct SBatchStats {
    int buffersCreated = 0;
    int64_t bytesCreated = 0;
    int drawCalls = 0;  // read and reset each frame by the debug overlay
};
SBatchStats& GR_BatchStats();

// The pool and batch state, for tests and the debug overlay.
struct SBatchPool {
    CDeviceVertexBuffer* head = nullptr;
    CDeviceVertexBuffer* tail = nullptr;
    uint64_t frameCounter = 10;
    int minimumCapacity = 16384;
};
SBatchPool& GR_BatchPool();
