// The buffer table.
#include "foundation/Buffer_Table.h"

#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"

namespace BufferTable_Detail {
SBufferTable g_table;
}  // namespace BufferTable_Detail

using BufferTable_Detail::g_table;

// The id is not reserved: until the caller fills the slot, another call answers the same one.
int32_t Buffer_AllocIndex() {
    for (int32_t id = 0; id < g_table.capacity; ++id)
        if (g_table.slots[id] == nullptr) return id;
    const int32_t first = g_table.capacity;
    const int32_t grown = g_table.capacity == 0 ? 32 : g_table.capacity * 2;
    // Later scans take the added slots as free, so they have to come back null from this call. The
    // first of them is the old capacity: a full table of 32 answers id 32 and becomes 64.
    MemoryManager::ReallocInPlaceT(g_table.slots, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__);
    g_table.capacity = grown;
    return first;
}

int32_t Buffer_Register(IBuffer* buffer) {
    const int32_t id = Buffer_AllocIndex();
    g_table.slots[id] = buffer;
    return id;
}

bool Buffer_KindValid(int64_t kind) { return kind >= eBuffer_Fixed && kind <= eBuffer_VBuffer; }

int32_t Buffer_Create(int64_t size, int64_t kind, int alignment) {
    const int32_t id = Buffer_AllocIndex();
    if (!Buffer_KindValid(kind)) return id;
    const auto k = static_cast<uint32_t>(kind);
    if (k == eBuffer_Fast)
        g_table.slots[id] = new Buffer_Fast(size, k, alignment);
    else
        g_table.slots[id] = new Buffer_Standard(size, k, alignment);
    return id;
}

void Buffer_Delete(int32_t id) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return;
    // The slot is emptied before the destructor runs, so a lookup of the id during destruction
    // finds null.
    g_table.slots[id] = nullptr;
    delete buffer;
}

int32_t Buffer_TableCapacity() { return g_table.capacity; }

void Buffer_Table_Reset() {
    // Buffers go before the slots that name them; capacity 0 then lets the table grow afresh.
    for (int32_t id = 0; id < g_table.capacity; ++id) Buffer_Delete(id);
    MEM_FREE(g_table.slots);
    g_table.slots = nullptr;
    g_table.capacity = 0;
}
