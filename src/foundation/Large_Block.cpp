#include "foundation/Large_Block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "platform/os/OS_Memory.h"

namespace {

bool IsMapped(size_t bytes) { return bytes >= kLargeBlockBytes; }

// The mapping's length for a block of `bytes`: whole pages.
size_t Pages(size_t bytes) {
    const size_t page = OS_PageSize();
    if (bytes > SIZE_MAX - page) MemoryManager::OutOfMemory();
    return (bytes + page - 1) / page * page;
}

void* Map(size_t bytes) {
    void* block = OS_MapPages(Pages(bytes));
    if (block == nullptr) MemoryManager::OutOfMemory();
    return block;
}

void* HeapBlock(size_t bytes) {
    void* block = std::calloc(1, bytes);
    if (block == nullptr) MemoryManager::OutOfMemory();
    return block;
}

}  // namespace

void* LargeBlock_Alloc(size_t bytes) {
    if (bytes == 0) return nullptr;
    // A fresh anonymous mapping reads zero.
    return IsMapped(bytes) ? Map(bytes) : HeapBlock(bytes);
}

void LargeBlock_Free(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (IsMapped(bytes))
        OS_UnmapPages(block, Pages(bytes));
    else
        std::free(block);
}

void* LargeBlock_Resize(void* block, size_t oldBytes, size_t newBytes) {
    if (block == nullptr || oldBytes == 0) {
        LargeBlock_Free(block, oldBytes);
        return LargeBlock_Alloc(newBytes);
    }
    if (newBytes == 0) {
        LargeBlock_Free(block, oldBytes);
        return nullptr;
    }
    if (IsMapped(oldBytes) && IsMapped(newBytes)) {
        const size_t from = Pages(oldBytes), to = Pages(newBytes);
        if (to != from) {
            // Pages added at the end of an anonymous mapping read zero.
            block = OS_RemapPages(block, from, to);
            if (block == nullptr) MemoryManager::OutOfMemory();
        }
        // What a shrink leaves in the last page was written before: cleared,
        // so that growing again reads zero there.
        if (newBytes < oldBytes) std::memset(static_cast<char*>(block) + newBytes, 0, to - newBytes);
        return block;
    }
    if (!IsMapped(oldBytes) && !IsMapped(newBytes)) {
        void* moved = std::realloc(block, newBytes);
        if (moved == nullptr) MemoryManager::OutOfMemory();
        if (newBytes > oldBytes) std::memset(static_cast<char*>(moved) + oldBytes, 0, newBytes - oldBytes);
        return moved;
    }
    // From the heap to a mapping or back.
    void* moved = LargeBlock_Alloc(newBytes);
    std::memcpy(moved, block, oldBytes < newBytes ? oldBytes : newBytes);
    LargeBlock_Free(block, oldBytes);
    return moved;
}
