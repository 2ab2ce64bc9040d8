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

class CVertexBuffer {
public:
    ~CVertexBuffer();

    // Makes room for `bytes` more bytes after the used ones, growing the
    // block by half its size plus one vertex at a time; false when the
    // block would pass kVertexBufferMaxBytes.
    bool Reserve(int64_t bytes);

    uint8_t* data = nullptr;  // CPU block (memory manager)
    int capacity = 0;         // bytes
    int used = 0;             // bytes
    int elementsPerVertex = 0;
    int elementsWritten = 0;   // of the current vertex (unchecked writers)
    uint32_t writtenMask = 0;  // of the current vertex (checked writers)
    int vertexCount = 0;
    bool frozen = false;
    int buildingFormat = 0;  // format id between vertex_begin and vertex_end, else 0
    int buildingStride = 0;
    int format = 0;          // format id after vertex_end, else 0
    CDeviceVertexBuffer* device = nullptr;  // once frozen
};

// A new buffer with a zeroed CPU block of the size; its id.
int VertexBuffer_Create(int size);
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
