// Saving a buffer range to a file in the save area and loading a file into
// a buffer.
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

bool IBuffer::Save(const char* fileName, int64_t offset, int64_t size) {
    if (fileName == nullptr) return false;
    uint8_t* block = nullptr;
    int64_t count = 0;
    GetBytes(&block, &count, offset, size);
    static const uint8_t kNothing = 0;
    const bool ok = LoadSave_WriteSaveFile(fileName, block ? block : &kNothing, static_cast<size_t>(count));
    MEM_FREE(block);
    return ok;
}

bool IBuffer::Load(const char* fileName, int64_t sourceOffset, int64_t count, int64_t destOffset) {
    if (fileName == nullptr) return false;
    // Buffers load local files only; downloads have their own asynchronous path.
    if (std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0) return false;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(fileName, &size);
    if (bytes == nullptr) return false;
    SetBytes(bytes, static_cast<int64_t>(size), sourceOffset, count, destOffset);
    MEM_FREE(bytes);
    return true;
}
