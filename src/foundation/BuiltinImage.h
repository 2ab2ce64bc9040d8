// The table of images built into the program.
#pragma once

#include <cstddef>
#include <cstdint>

// Records the table of images built into the program: u32 count, then per
// image u32 size and u32 offset from the table's start (little-endian).
// Entries that do not fit in `tableSize` bytes are treated as absent.
void BuiltinImage_SetTable(const uint8_t* table, size_t tableSize);
// The number of images in the recorded table (0 when none).
int BuiltinImage_Count();
// The bytes of image `index` and their count, or null when there is no
// such image.
const uint8_t* BuiltinImage_GetData(int index, size_t* size);
