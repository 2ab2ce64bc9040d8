// Loading a stream's contents from a file in the save or bundle area.
#include <cstring>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

void CStream::LoadFromFile(const char* name, int64_t offset) {
    if (name == nullptr) return;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(name, &size);
    if (bytes == nullptr) return;  // in neither area: the old data stays

    if (offset < 0) offset = 0;
    const int64_t total = static_cast<int64_t>(size);
    int64_t count = offset < total ? total - offset : 0;
    if (count > kStreamMaxSize) count = kStreamMaxSize;
    uint8_t* block = nullptr;
    if (count > 0) {
        block = static_cast<uint8_t*>(MEM_ALLOC_RAW(static_cast<size_t>(count)));
        std::memcpy(block, bytes + offset, static_cast<size_t>(count));
    }
    MEM_FREE(bytes);
    TakeBlock(block, count);
}
