#include "foundation/CRC32.h"

#include <cstring>

namespace {
// The table of the standard reflected CRC-32 (polynomial 0xEDB88320), built
// at compile time so every thread can use it from the start.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
            entry[i] = c;
        }
    }
};
constexpr CrcTable g_crcTable;
}  // namespace

uint32_t CRC32_Buffer(const void* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ g_crcTable.entry[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return CRC32_Buffer(text, std::strlen(text));
}
