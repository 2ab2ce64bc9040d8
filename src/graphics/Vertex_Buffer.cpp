// The vertex-buffer table, freezing and submission.
#include "graphics/Vertex_Buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Graphics_State.h"
#include "graphics/Vertex_Format.h"

namespace {

// Keeps game-filled vertex buffers in a table of slots and draws them through the batch or from a
// device buffer. A buffer is created empty, gets its CPU block from Reserve, is filled between
// VertexBuffer_Begin and VertexBuffer_End, and can then be frozen or submitted. The table's count
// and byte total are shared by all buffers and checked against the limits, so creation, growth and
// deletion must keep them in step. The CPU block outlives freezing, which lets a device buffer be
// rebuilt after the device was shut down.
struct SVertexBufferTable final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::VertexBuffers;
    std::vector<CVertexBuffer*> slots;
    size_t firstFree = 0;  // no slot below it is free
    int count = 0;
    int64_t bytes = 0;  // of the live buffers' blocks
    SVertexBufferLimits limits = kVertexBufferLimits;
    bool countRefusalTold = false;  // since the last buffer was freed
};
SVertexBufferTable& Buffers() { return GR_Part<SVertexBufferTable>(); }

}  // namespace

// Leaves the table's count and bytes alone; VertexBuffer_Delete corrects them, and
// VertexBuffer_FreeAll resets them as a whole.
CVertexBuffer::~CVertexBuffer() {
    if (device != nullptr) {
        device->Release();
        delete device;
    }
    MEM_FREE(data);
}

bool CVertexBuffer::Reserve(int64_t bytes) {
    // Summed in 64 bits, so a large request cannot wrap around and pass the checks below.
    const int64_t needed = int64_t(used) + bytes;
    if (needed <= capacity) return true;
    if (needed > kVertexBufferMaxBytes) return false;
    int64_t size = std::max<int64_t>(requested, needed);
    if (data != nullptr) {
        // A block of 1000 bytes with a stride of 20 grows to 1000 + 500 + 20 = 1520, which keeps
        // reallocations rare while elements arrive one at a time.
        const int64_t grown =
            std::min(int64_t(capacity) + capacity / 2 + std::max(buildingStride, 0), kVertexBufferMaxBytes);
        // One large write can need more than the usual growth; needed has already been checked
        // against the maximum.
        size = std::max(grown, needed);
    }
    // Only the increase counts, as the present capacity is already in the total. A refusal leaves
    // the block and its contents as they were.
    if (Buffers().bytes + (size - capacity) > Buffers().limits.bytes) return false;
    auto* block = static_cast<uint8_t*>(MEM_REALLOC(data, size_t(size)));
    // Zeroes just the new tail, which on the first call is the whole block because capacity is 0.
    std::memset(block + capacity, 0, size_t(size - capacity));
    // Must come before capacity is updated, since the increase is measured from the old value.
    Buffers().bytes += size - capacity;
    data = block;
    capacity = int(size);
    return true;
}

int VertexBuffer_Create(int size) {
    SVertexBufferTable& t = Buffers();
    if (t.count >= t.limits.count) return -1;
    auto* buffer = new CVertexBuffer();
    buffer->requested = std::max(size, 0);
    if (t.slots.empty()) t.slots.resize(32, nullptr);
    // Starts at firstFree, as no slot below it is free. When the last slot was the latest one
    // taken, firstFree equals the table size and the search is empty.
    auto slot = std::find(t.slots.begin() + ptrdiff_t(std::min(t.firstFree, t.slots.size())), t.slots.end(), nullptr);
    if (slot == t.slots.end()) {
        const size_t old = t.slots.size();
        // A full table doubles, from 32 to 64 for instance, and the new buffer takes the first
        // added slot, here 32.
        t.slots.resize(old * 2, nullptr);
        slot = t.slots.begin() + ptrdiff_t(old);
    }
    *slot = buffer;
    ++t.count;
    // Slots below the one found were all taken, so the next search can begin just after it.
    t.firstFree = size_t(slot - t.slots.begin()) + 1;
    return int(slot - t.slots.begin());
}

int VertexBuffer_Size(const CVertexBuffer* buffer) { return std::max(buffer->capacity, buffer->requested); }
SVertexBufferLimits VertexBuffer_Limits() { return Buffers().limits; }
void VertexBuffer_SetLimits(const SVertexBufferLimits& limits) { Buffers().limits = limits; }
int VertexBuffer_Count() { return Buffers().count; }

bool VertexBuffer_TellCountRefusal() {
    if (Buffers().countRefusalTold) return false;
    Buffers().countRefusalTold = true;
    return true;
}
int64_t VertexBuffer_Bytes() { return Buffers().bytes; }

CVertexBuffer* VertexBuffer_Get(int64_t id) {
    // Null covers both an id outside the table and a slot whose buffer was deleted.
    return id >= 0 && uint64_t(id) < Buffers().slots.size() ? Buffers().slots[size_t(id)] : nullptr;
}

bool VertexBuffer_Delete(int64_t id) {
    CVertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return false;
    Buffers().slots[size_t(id)] = nullptr;
    // Lowering the mark keeps its rule true and makes low ids come back first: with firstFree at
    // 10, deleting id 3 sets it to 3, and the next buffer gets id 3.
    Buffers().firstFree = std::min(Buffers().firstFree, size_t(id));
    --Buffers().count;
    // The capacity has to be read before the buffer is deleted.
    Buffers().bytes -= buffer->capacity;
    Buffers().countRefusalTold = false;
    delete buffer;
    return true;
}

// The block and its capacity are kept, so refilling a buffer writes over memory it already has.
// Its earlier format stays in force until VertexBuffer_End.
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
    // Ending without a begin leaves the earlier format in place.
    if (buffer->buildingFormat != 0) buffer->format = buffer->buildingFormat;
    buffer->buildingFormat = 0;
}

namespace {

// The format the buffer was ended with, or null (never ended, or deleted since).
const CVertexFormat* FormatOf(const CVertexBuffer* buffer) {
    // Looked up by id at each use rather than kept as a pointer, so a deleted format shows up as
    // null.
    const CVertexFormat* format = VertexFormat_Get(buffer->format);
    return format != nullptr && format->stride > 0 ? format : nullptr;
}

// The vertices the CPU block holds whole in the format.
int VerticesHeld(const CVertexBuffer* buffer, const CVertexFormat* format) {
    // With 100 bytes used and a stride of 24, at most 100 / 24 = 4 vertices count, even if
    // vertexCount says 5; this keeps copies within the written bytes.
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
    // The new device buffer is made before the old one is released, so a failure leaves the old
    // one usable.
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
        // A frozen buffer loses its device buffer in VertexBuffer_ReleaseDeviceBuffers; the first
        // submit afterwards builds it again from the CPU copy.
        if (buffer->device == nullptr && !VertexBuffer_Freeze(buffer)) return;
        GR_VertexBuffer_Draw(kind, count, texture, buffer->device);
        return;
    }
    void* room = GR_Batch_AllocVerts(kind, texture, format->id, count);
    // The batch gets its own copy, so the buffer may be refilled or deleted once this returns.
    std::memcpy(room, buffer->data, size_t(count) * size_t(format->stride));
}

void VertexBuffer_ReleaseDeviceBuffers() {
    for (CVertexBuffer* buffer : Buffers().slots) {
        if (buffer == nullptr || buffer->device == nullptr) continue;
        buffer->device->Release();
        delete buffer->device;
        // The frozen flag stays set, and the null pointer is what tells VertexBuffer_Submit to
        // freeze again.
        buffer->device = nullptr;
    }
}

void VertexBuffer_FreeAll() {
    for (CVertexBuffer* buffer : Buffers().slots) delete buffer;
    // Limits are carried over the reset, so ones that were set by a caller stay in force.
    const SVertexBufferLimits limits = Buffers().limits;
    Buffers() = SVertexBufferTable{};
    Buffers().limits = limits;
}
