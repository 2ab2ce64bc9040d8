// The table of images built into the program.
#include "foundation/BuiltinImage.h"

namespace {

const uint8_t* g_imageTable = nullptr;
size_t g_imageTableSize = 0;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void BuiltinImage_SetTable(const uint8_t* table, size_t tableSize) {
    g_imageTable = table;
    g_imageTableSize = table != nullptr ? tableSize : 0;
}

int BuiltinImage_Count() {
    if (g_imageTable == nullptr || g_imageTableSize < 4) return 0;
    const uint64_t count = ReadU32(g_imageTable);
    const uint64_t fit = (g_imageTableSize - 4) / 8;
    return static_cast<int>(count < fit ? count : fit);
}

const uint8_t* BuiltinImage_GetData(int index, size_t* size) {
    if (index < 0 || index >= BuiltinImage_Count()) return nullptr;
    const uint8_t* entry = g_imageTable + 4 + 8 * static_cast<size_t>(index);
    const uint64_t length = ReadU32(entry);
    const uint64_t offset = ReadU32(entry + 4);
    if (offset > g_imageTableSize || length > g_imageTableSize - offset) return nullptr;
    if (size != nullptr) *size = static_cast<size_t>(length);
    return g_imageTable + offset;
}
