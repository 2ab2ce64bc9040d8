// The allocator of the program's raw blocks (strings, arrays, tables, buffers).
// Every block carries a small guarded header so the manager can tell its own
// blocks from foreign ones, report their size and keep running statistics.
// A block may have several holders (Share): freeing it drops one holder, and
// the last one frees it; growing a block that others hold gives the grower a
// copy of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct SMemoryBlockHeader {
    uint32_t holders;  // 1 for a block that one holder has; changed atomically
    uint32_t unused[3];
    // The guard words sit right in front of the block, where a foreign heap
    // block has its allocator's own bookkeeping.
    uint32_t size;        // requested size in the low 31 bits; bit 31 reserved
    uint32_t guard1;      // 0xDEADC0DE
    uint32_t guard2;      // 0xBAADB00B
    uint32_t textLength;  // a text block's length when known (see SetTextLength), else 0
};

namespace MemoryManager {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;

void* Alloc(size_t size, const char* file, int line, bool clear);
void Free(void* p);
void* Realloc(void* p, size_t newSize, const char* file, int line);
void* ReallocInPlace(void** pp, size_t newSize, const char* file, int line);
size_t GetSize(const void* p);  // the size asked for
bool IsAllocated(const void* p);
// A text block may record the length of its text, so that appending to it
// needs no measuring: 0 means "not recorded" (every new block). Whoever
// rewrites a recorded text in place records its new length (or 0).
void SetTextLength(void* p, size_t length);
// Adds a holder to a block of the manager (safe across threads); answers p.
void* Share(void* p);
// More than one holder has the block: it must not be changed in place.
bool IsShared(const void* p);
[[noreturn]] void OutOfMemory();

// Running statistics: sum of the sizes of live blocks, and their number
// (counted per thread, summed when asked).
int64_t BytesInUse();
int64_t BlocksInUse();
// How far this thread's count of bytes rose above its level at the last
// ResetThreadPeak, at its highest since: the peak a piece of work on this
// thread reached in the manager's blocks (tests measure with it).
int64_t ThreadPeakBytes();
void ResetThreadPeak();

// Installs the out-of-memory handler for `new`; done before main by a static
// initialiser, callable again (idempotent).
void InstallHandlers();

// Typed convenience wrapper used throughout the code base.
template <typename T>
inline T* ReallocInPlaceT(T*& p, size_t newSize, const char* file, int line) {
    void* v = p;
    p = static_cast<T*>(ReallocInPlace(&v, newSize, file, line));
    return p;
}

// An allocator of the manager's blocks for standard containers whose
// storage should be counted with the rest (large pictures).
template <typename T>
struct TAllocator {
    using value_type = T;
    TAllocator() = default;
    template <typename U>
    TAllocator(const TAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(Alloc(n * sizeof(T), __FILE__, __LINE__, false)); }
    void deallocate(T* p, size_t) { Free(p); }
    template <typename U>
    bool operator==(const TAllocator<U>&) const {
        return true;
    }
};

}  // namespace MemoryManager

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_ALLOC_RAW(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
