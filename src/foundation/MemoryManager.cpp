#include "foundation/MemoryManager.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Console.h"
#include "platform/os/OS_MessageBox.h"

namespace MemoryManager {
namespace {

constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
// Sizes must fit the 31-bit size word of the header.
constexpr size_t kMaxBlock = kSizeMask;

std::atomic<int64_t> g_bytesInUse{0};
std::atomic<int64_t> g_blocksInUse{0};

SMemoryBlockHeader* HeaderOf(const void* p) {
    return reinterpret_cast<SMemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                                 sizeof(SMemoryBlockHeader));
}

void NewHandler() { OutOfMemory(); }

struct HandlerInstaller {
    HandlerInstaller() { InstallHandlers(); }
} g_installer;

}  // namespace

void InstallHandlers() { std::set_new_handler(NewHandler); }

void* Alloc(size_t size, const char* file, int line, bool clear) {
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    if (size > kMaxBlock) OutOfMemory();
    const size_t total = size + sizeof(SMemoryBlockHeader);
    void* raw = clear ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) OutOfMemory();
    auto* h = static_cast<SMemoryBlockHeader*>(raw);
    h->size = static_cast<uint32_t>(size) & kSizeMask;
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->reserved = 0;
    g_bytesInUse.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    g_blocksInUse.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

// Reads the two words in front of any pointer; for a foreign pointer that is
// the C heap's own bookkeeping (or a sanitizer's red zone), never unmapped.
__attribute__((no_sanitize_address)) bool IsAllocated(const void* p) {
    if (p == nullptr) return false;
    // Guard words must be readable: a manager block always has its header
    // directly in front; foreign heap blocks have allocator metadata there.
    const SMemoryBlockHeader* h = HeaderOf(p);
    return h->guard1 == kGuard1 && h->guard2 == kGuard2;
}

void Free(void* p) {
    if (p == nullptr) return;
    if (!IsAllocated(p)) {
        std::free(p);
        return;
    }
    SMemoryBlockHeader* h = HeaderOf(p);
    const uint32_t size = h->size & kSizeMask;
    g_bytesInUse.fetch_sub(size, std::memory_order_relaxed);
    g_blocksInUse.fetch_sub(1, std::memory_order_relaxed);
    h->guard1 = 0;  // a stale pointer no longer passes the guard test
    h->guard2 = 0;
    std::free(h);
}

size_t GetSize(const void* p) {
    if (p == nullptr) return 0;
    return HeaderOf(p)->size & kSizeMask;
}

void* Realloc(void* p, size_t newSize, const char* file, int line) {
    if (p == nullptr) return Alloc(newSize, file, line, true);
    if (!IsAllocated(p)) {
        std::fprintf(stderr, "MemoryManager::Realloc of a foreign pointer (%s:%d)\n", file ? file : "?", line);
        std::abort();
    }
    const size_t oldSize = GetSize(p);
    if (oldSize >= newSize) return p;  // blocks never shrink
    void* q = Alloc(newSize, file, line, true);
    std::memcpy(q, p, oldSize);
    Free(p);
    return q;
}

void* ReallocInPlace(void** pp, size_t newSize, const char* file, int line) {
    *pp = Realloc(*pp, newSize, file, line);
    return *pp;
}

void DumpMemory() {
    const int64_t bytes = g_bytesInUse.load(std::memory_order_relaxed);
    DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes),
                         static_cast<unsigned long>(static_cast<uint32_t>(bytes)));
}

void OutOfMemory() {
    // Nothing here may allocate through the manager.
    OS_ShowMessageBox("Out of Memory!", "Fatal Memory Error", OS_MB_OK | OS_MB_TOPMOST);
    std::exit(-1);
}

int64_t BytesInUse() { return g_bytesInUse.load(std::memory_order_relaxed); }
int64_t BlocksInUse() { return g_blocksInUse.load(std::memory_order_relaxed); }

}  // namespace MemoryManager
