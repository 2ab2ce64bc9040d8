// The table of images built into the program.
#include "foundation/BuiltinImage.h"

namespace {

// The table the program installs at start-up and its size in bytes.
struct SImageTable {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};
SImageTable g_table;

// Reading byte by byte works at any alignment and on any host byte order.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void BuiltinImage_SetTable(const uint8_t* table, size_t tableSize) {
    // Only the pointer is kept, so the table must outlive its use here.
    g_table.bytes = table;
    g_table.size = table != nullptr ? tableSize : 0;
}

int BuiltinImage_Count() {
    if (g_table.bytes == nullptr || g_table.size < 4) return 0;
    const uint64_t count = ReadU32(g_table.bytes);
    const uint64_t fit = (g_table.size - 4) / 8;
    // The stated count is limited to the entries that fit: a 20-byte table holds at most (20 - 4)
    // / 8 = 2, even if it claims 5.
    return static_cast<int>(count < fit ? count : fit);
}

const uint8_t* BuiltinImage_GetData(int index, size_t* size) {
    if (index < 0 || index >= BuiltinImage_Count()) return nullptr;
    const uint8_t* entry = g_table.bytes + 4 + 8 * static_cast<size_t>(index);
    const uint64_t length = ReadU32(entry);
    const uint64_t offset = ReadU32(entry + 4);
    // The offset is tested first, since the unsigned subtraction would wrap otherwise. In 100
    // bytes, offset 90 allows a length of 10, not 11.
    if (offset > g_table.size || length > g_table.size - offset) return nullptr;
    if (size != nullptr) *size = static_cast<size_t>(length);
    return g_table.bytes + offset;
}
