// Saving a buffer range to a file in the save area and loading a file into
// a buffer.
#include "foundation/Buffer.h"

// The file areas are not linked in yet: nothing is saved or loaded.
bool IBuffer::Save(const char* fileName, int64_t offset, int64_t size) { return false; }

bool IBuffer::Load(const char* fileName, int64_t sourceOffset, int64_t count, int64_t destOffset) { return false; }
