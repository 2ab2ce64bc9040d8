// The CRC-32 of strings and byte ranges.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC register after the bytes, without the final inversion of the
// standard CRC-32 (so the result is the complement of the usual checksum).
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Buffer(const void* data, size_t length);
