// Pages of memory from the kernel, making memory resident ahead of its use, and
// the heap's thresholds, over mmap, madvise and mallopt.
#include "platform/os/OS_Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // kernels from 5.14 know it; older ones refuse it harmlessly
#endif

void OS_SetHeapThresholds(int trimBytes, int mapBytes) {
    mallopt(M_TRIM_THRESHOLD, trimBytes);
    mallopt(M_MMAP_THRESHOLD, mapBytes);
}

size_t OS_PageSize() {
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? size_t(size) : size_t(4096);
    }();
    return page;
}

void* OS_MapPages(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void OS_UnmapPages(void* p, size_t bytes) {
    if (p != nullptr) munmap(p, bytes);
}

void* OS_RemapPages(void* p, size_t oldBytes, size_t newBytes) {
    void* block = mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE);
    return block == MAP_FAILED ? nullptr : block;
}

void OS_PrefaultWrite(void* p, size_t bytes) {
    if (p == nullptr || bytes == 0) return;
    const uintptr_t page = OS_PageSize();
    // Only the whole pages inside the range: the ones it shares at its ends
    // may lie next to memory that is not ours to touch.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void OS_ReadyHeapFor(size_t bytes) {
    constexpr size_t kSlack = 64 << 10;  // the allocator's alignment and bookkeeping
    void* block = std::malloc(bytes + kSlack);
    if (block == nullptr) return;
    OS_PrefaultWrite(block, bytes + kSlack);
    std::free(block);
}
