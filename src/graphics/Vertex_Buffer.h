// Vertex buffers that game code fills in a vertex format of its own, element
// by element, and submits for drawing; a frozen buffer lives in a static
// device buffer. The index in the buffer table is the buffer's id.
//
// Main thread only.
#pragma once

#include <cstdint>

class CDeviceTexture;
class CDeviceVertexBuffer;
class CVertexFormat;

// The largest CPU block a vertex buffer may have.
constexpr int64_t kVertexBufferMaxBytes = int64_t(1) << 30;

// What all the vertex buffers together may hold: live buffers, and bytes of
// their CPU blocks.
struct SVertexBufferLimits {
    int count;
    int64_t bytes;
};
constexpr SVertexBufferLimits kVertexBufferLimits{65536, int64_t(1) << 30};

class CVertexBuffer {
public:
    ~CVertexBuffer();

    // Makes room for `bytes` more bytes after the used ones: the first time
    // a block of the size asked for at creation (or more), later growing it
    // by half its size plus one vertex at a time; false when the block would
    // pass kVertexBufferMaxBytes or the blocks of all buffers their limit.
    bool Reserve(int64_t bytes);

    uint8_t* data = nullptr;  // CPU block (memory manager), made at the first write
    int capacity = 0;         // bytes of the block
    int requested = 0;        // bytes asked for at creation
    int used = 0;             // bytes
    int elementsPerVertex = 0;
    int elementsWritten = 0;   // of the current vertex (unchecked writers)
    uint32_t writtenMask = 0;  // of the current vertex (checked writers)
    int vertexCount = 0;
    bool frozen = false;
    int buildingFormat = 0;  // format id between vertex_begin and vertex_end, else 0
    int buildingStride = 0;
    int format = 0;                         // format id after vertex_end, else 0
    CDeviceVertexBuffer* device = nullptr;  // once frozen
};

// A new buffer that will have a zeroed CPU block of the size once written;
// its id, or -1 when as many buffers as the limit allows are alive.
int VertexBuffer_Create(int size);
// The size a buffer reports: its block's, or the one asked for before the block is made.
int VertexBuffer_Size(const CVertexBuffer* buffer);
// The limits in force; tests lend others and put the old ones back.
SVertexBufferLimits VertexBuffer_Limits();
void VertexBuffer_SetLimits(const SVertexBufferLimits& limits);
// Live buffers and the bytes of their blocks.
int VertexBuffer_Count();
// Whether a creation refused for the count of buffers is to be told: true
// for the first refusal after start or after a buffer was freed, so that a
// game creating buffers every frame past the bound gets one line, not one
// per call.
bool VertexBuffer_TellCountRefusal();
int64_t VertexBuffer_Bytes();
// The buffer of an id, or null.
CVertexBuffer* VertexBuffer_Get(int64_t id);
// Frees the buffer of the id; false when there is none.
bool VertexBuffer_Delete(int64_t id);
// Starts filling the buffer in the format (used bytes, vertices and the
// current vertex reset).
void VertexBuffer_Begin(CVertexBuffer* buffer, const CVertexFormat* format);
// Ends filling: the building format becomes the buffer's format.
void VertexBuffer_End(CVertexBuffer* buffer);
// Copies the vertices into a static device buffer; false (and the buffer
// stays as it was) when none can be made. The CPU copy is kept, so that the
// device buffer can be made again after the device is shut down.
bool VertexBuffer_Freeze(CVertexBuffer* buffer);
// Draws an ended buffer's vertices as the primitive kind with the texture
// (null: none): a frozen one from its device buffer, any other through the
// vertex batch.
void VertexBuffer_Submit(CVertexBuffer* buffer, int kind, CDeviceTexture* texture);
// Device shut-down: the device buffers go, the buffers stay.
void VertexBuffer_ReleaseDeviceBuffers();
// Frees every buffer and the table (program end, and tests).
void VertexBuffer_FreeAll();
