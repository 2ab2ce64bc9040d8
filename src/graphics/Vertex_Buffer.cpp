// The vertex-buffer table, freezing and submission.
#include "graphics/Vertex_Buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Vertex_Format.h"

namespace {

std::vector<CVertexBuffer*> g_buffers;

}  // namespace

CVertexBuffer::~CVertexBuffer() {
    if (device != nullptr) {
        device->Release();
        delete device;
    }
    MEM_FREE(data);
}

bool CVertexBuffer::Reserve(int64_t bytes) {
    const int64_t needed = int64_t(used) + bytes;
    if (needed <= capacity) return true;
    if (needed > kVertexBufferMaxBytes) return false;
    const int64_t grown = std::min(int64_t(capacity) + capacity / 2 + std::max(buildingStride, 0), kVertexBufferMaxBytes);
    const int64_t size = std::max(grown, needed);
    auto* block = static_cast<uint8_t*>(MEM_REALLOC(data, size_t(size)));
    std::memset(block + capacity, 0, size_t(size - capacity));
    data = block;
    capacity = int(size);
    return true;
}

int VertexBuffer_Create(int size) {
    auto* buffer = new CVertexBuffer();
    buffer->capacity = std::max(size, 0);
    buffer->data = static_cast<uint8_t*>(MEM_ALLOC(size_t(std::max(size, 1))));
    if (g_buffers.empty()) g_buffers.resize(32, nullptr);
    auto slot = std::find(g_buffers.begin(), g_buffers.end(), nullptr);
    if (slot == g_buffers.end()) {
        const size_t old = g_buffers.size();
        g_buffers.resize(old * 2, nullptr);
        slot = g_buffers.begin() + ptrdiff_t(old);
    }
    *slot = buffer;
    return int(slot - g_buffers.begin());
}

CVertexBuffer* VertexBuffer_Get(int64_t id) {
    return id >= 0 && uint64_t(id) < g_buffers.size() ? g_buffers[size_t(id)] : nullptr;
}

bool VertexBuffer_Delete(int64_t id) {
    CVertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return false;
    g_buffers[size_t(id)] = nullptr;
    delete buffer;
    return true;
}

void VertexBuffer_Begin(CVertexBuffer* buffer, const CVertexFormat* format) {
    buffer->used = 0;
    buffer->vertexCount = 0;
    buffer->elementsWritten = 0;
    buffer->writtenMask = 0;
    buffer->buildingFormat = format->id;
    buffer->buildingStride = format->stride;
    buffer->elementsPerVertex = format->count;
}

void VertexBuffer_End(CVertexBuffer* buffer) {
    if (buffer->buildingFormat != 0) buffer->format = buffer->buildingFormat;
    buffer->buildingFormat = 0;
}

namespace {

// The format the buffer was ended with, or null (never ended, or deleted since).
const CVertexFormat* FormatOf(const CVertexBuffer* buffer) {
    const CVertexFormat* format = VertexFormat_Get(buffer->format);
    return format != nullptr && format->stride > 0 ? format : nullptr;
}

// The vertices the CPU block holds whole in the format.
int VerticesHeld(const CVertexBuffer* buffer, const CVertexFormat* format) {
    return std::min(buffer->vertexCount, buffer->used / format->stride);
}

void EnsureDeclaration(const CVertexFormat* format) {
    if (format->declaration == nullptr) GR_VertexFormat_CreateDeclaration(format->id);
}

}  // namespace

bool VertexBuffer_Freeze(CVertexBuffer* buffer) {
    const CVertexFormat* format = FormatOf(buffer);
    if (format == nullptr || GR_Device() == nullptr) return false;
    const int count = VerticesHeld(buffer, format);
    if (count < 1) return false;
    CDeviceVertexBuffer* device = CDeviceVertexBuffer::Create(format->id, count, 0);
    if (device == nullptr) return false;
    device->Update(buffer->data, count * format->stride);
    if (buffer->device != nullptr) {
        buffer->device->Release();
        delete buffer->device;
    }
    buffer->device = device;
    buffer->frozen = true;
    return true;
}

void VertexBuffer_Submit(CVertexBuffer* buffer, int kind, CDeviceTexture* texture) {
    const CVertexFormat* format = FormatOf(buffer);
    if (format == nullptr || GR_Device() == nullptr) return;
    const int count = VerticesHeld(buffer, format);
    if (count < 1) return;
    EnsureDeclaration(format);
    if (buffer->frozen) {
        if (buffer->device == nullptr && !VertexBuffer_Freeze(buffer)) return;
        GR_VertexBuffer_Draw(kind, count, texture, buffer->device);
        return;
    }
    void* room = GR_Batch_AllocVerts(kind, texture, format->id, count);
    std::memcpy(room, buffer->data, size_t(count) * size_t(format->stride));
}

void VertexBuffer_ReleaseDeviceBuffers() {
    for (CVertexBuffer* buffer : g_buffers) {
        if (buffer == nullptr || buffer->device == nullptr) continue;
        buffer->device->Release();
        delete buffer->device;
        buffer->device = nullptr;
    }
}

void VertexBuffer_FreeAll() {
    for (CVertexBuffer* buffer : g_buffers) delete buffer;
    g_buffers = std::vector<CVertexBuffer*>{};
}
