// The buffer table: game code and other subsystems (saved games, networking,
// the debugger link, audio, vertex buffers) name buffers by small integer
// ids, each an index into this table. A free id is an empty slot; the table
// grows to 32 slots, then doubles, and never shrinks.
//
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// The table's slots and their count; written only by the functions below.
namespace BufferTable_Detail {
struct SBufferTable {
    IBuffer** slots = nullptr;
    int32_t capacity = 0;
};
extern SBufferTable g_table;
}  // namespace BufferTable_Detail

// The buffer of the id, or null when the id is outside the table or free.
// In line: every buffer builtin starts here.
inline IBuffer* Buffer_Get(int32_t id) {
    const BufferTable_Detail::SBufferTable& table = BufferTable_Detail::g_table;
    return id >= 0 && id < table.capacity ? table.slots[id] : nullptr;
}
// The lowest free id, growing the table when none is free.
int32_t Buffer_AllocIndex();
// Stores the buffer in the lowest free id and answers it.
int32_t Buffer_Register(IBuffer* buffer);
// True for the kinds fixed, grow, wrap, fast and vbuffer (0 to 4).
bool Buffer_KindValid(int64_t kind);
// A new buffer of the size, kind and alignment in the lowest free id: a
// Buffer_Fast for kind 3, a Buffer_Standard for the others. A kind that
// Buffer_KindValid refuses leaves the slot empty (the caller reports it);
// the id is answered either way.
int32_t Buffer_Create(int64_t size, int64_t kind, int alignment);
// Destroys the buffer of the id and empties its slot; an id outside the
// table or a free one is ignored.
void Buffer_Delete(int32_t id);
// The number of slots (free or not).
int32_t Buffer_TableCapacity();
// Destroys every buffer and frees the table (shut-down and tests).
void Buffer_Table_Reset();
