#include "foundation/MemoryManager.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/Console.h"
#include "platform/os/OS_Memory.h"
#include "platform/os/OS_MessageBox.h"

namespace MemoryManager {
namespace {

constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
// Sizes must fit the 31-bit size word of the header.
constexpr size_t kMaxBlock = kSizeMask;

// The C library keeps freed memory up to this much at the top of its heap,
// and serves blocks up to this size from the heap rather than from fresh
// mappings: compiles, arrays and strings that grow and shrink again reuse
// their memory instead of returning it to the kernel and faulting it in anew.
constexpr int kTrimThreshold = 128 << 20;
constexpr int kMapThreshold = 32 << 20;

// The running statistics, kept per thread so that counting costs nothing
// shared: each thread adds to its own counts with plain (relaxed) stores,
// and a reader sums them all. A block freed on another thread than its
// allocation makes one count go below zero and the other above: the sums
// stay right. The counts of a thread that ends stay in its record, which the
// next new thread takes over.
struct SThreadCounts {
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> blocks{0};
    int64_t peak = 0;  // the most `bytes` held since the thread last reset it
    int64_t base = 0;  // `bytes` at that reset
    SThreadCounts* next = nullptr;
    bool inUse = false;
    bool shared = false;  // the late counts: added to atomically
};

// Every thread's record and the lock that guards the list. Made on first use
// and never freed, so that it outlives every static destructor (blocks are
// freed then too); records are never freed either.
struct SCountRegistry {
    std::mutex lock;
    SThreadCounts* all = nullptr;
    // Counts of threads past their end whose thread storage is being torn
    // down: shared, so counted with atomic additions (rare).
    SThreadCounts late;
    SCountRegistry() { late.shared = true; }
};

SCountRegistry& Registry() {
    static SCountRegistry* registry = new SCountRegistry();
    return *registry;
}

std::mutex& RegistryLock() { return Registry().lock; }

thread_local SThreadCounts* t_counts = nullptr;
thread_local bool t_ended = false;

SThreadCounts* Acquire();

// Hands the thread's record back when the thread ends.
struct SThreadEnd {
    ~SThreadEnd() {
        std::lock_guard<std::mutex> hold(RegistryLock());
        if (t_counts != nullptr) t_counts->inUse = false;
        t_counts = nullptr;
        t_ended = true;
    }
};

__attribute__((noinline)) SThreadCounts* Acquire() {
    if (t_ended) return &Registry().late;
    static thread_local SThreadEnd end;  // registers the hand-back at thread end
    (void)end;
    std::lock_guard<std::mutex> hold(RegistryLock());
    SThreadCounts* c = Registry().all;
    while (c != nullptr && c->inUse) c = c->next;
    if (c == nullptr) {
        c = new SThreadCounts();
        c->next = Registry().all;
        Registry().all = c;
    }
    c->inUse = true;
    t_counts = c;
    return c;
}

inline void Count(int64_t bytes, int64_t blocks) {
    SThreadCounts* c = t_counts;
    if (c == nullptr) [[unlikely]]
        c = Acquire();
    if (c->shared) [[unlikely]] {
        c->bytes.fetch_add(bytes, std::memory_order_relaxed);
        c->blocks.fetch_add(blocks, std::memory_order_relaxed);
        return;
    }
    const int64_t now = c->bytes.load(std::memory_order_relaxed) + bytes;
    c->bytes.store(now, std::memory_order_relaxed);
    c->blocks.store(c->blocks.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
    if (now > c->peak) c->peak = now;
}

int64_t Sum(std::atomic<int64_t> SThreadCounts::*field) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    int64_t total = (Registry().late.*field).load(std::memory_order_relaxed);
    for (const SThreadCounts* c = Registry().all; c != nullptr; c = c->next)
        total += (c->*field).load(std::memory_order_relaxed);
    return total;
}

SMemoryBlockHeader* HeaderOf(const void* p) {
    return reinterpret_cast<SMemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                                 sizeof(SMemoryBlockHeader));
}

void NewHandler() { OutOfMemory(); }

// The handlers go in before main, as the program's statics are made.
__attribute__((constructor)) void InstallHandlersAtStart() { InstallHandlers(); }

}  // namespace

void InstallHandlers() {
    std::set_new_handler(NewHandler);
    OS_SetHeapThresholds(kTrimThreshold, kMapThreshold);
}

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
    h->textLength = 0;
    // A text's index number and position hint (builtins/text/Text_Position.cpp,
    // value/SValue_Text.h).
    std::memset(&h->unused[0], 0, 12);
    h->holders = 1;
    Count(static_cast<int64_t>(size), 1);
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
    // A sole holder frees at once; otherwise the last of the holders does.
    std::atomic_ref<uint32_t> holders(h->holders);
    if (holders.load(std::memory_order_acquire) != 1 && holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const uint32_t size = h->size & kSizeMask;
    Count(-static_cast<int64_t>(size), -1);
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
    if (newSize > kMaxBlock) OutOfMemory();
    if (IsShared(p)) {
        // The other holders keep the block as it is; the grower gets a copy.
        void* copy = Alloc(newSize, file, line, true);
        std::memcpy(copy, p, oldSize);
        HeaderOf(copy)->textLength = HeaderOf(p)->textLength;
        Free(p);
        return copy;
    }
    // The C library grows the block in place where it can; only the new tail
    // is cleared.
    auto* h = static_cast<SMemoryBlockHeader*>(std::realloc(HeaderOf(p), newSize + sizeof(SMemoryBlockHeader)));
    if (h == nullptr) OutOfMemory();
    h->size = static_cast<uint32_t>(newSize) & kSizeMask;
    Count(static_cast<int64_t>(newSize - oldSize), 0);
    auto* block = reinterpret_cast<uint8_t*>(h + 1);
    std::memset(block + oldSize, 0, newSize - oldSize);
    return block;
}

void* ReallocInPlace(void** pp, size_t newSize, const char* file, int line) {
    *pp = Realloc(*pp, newSize, file, line);
    return *pp;
}

void* Share(void* p) {
    if (p != nullptr) std::atomic_ref<uint32_t>(HeaderOf(p)->holders).fetch_add(1, std::memory_order_relaxed);
    return p;
}

bool IsShared(const void* p) {
    return p != nullptr && std::atomic_ref<uint32_t>(HeaderOf(p)->holders).load(std::memory_order_acquire) != 1;
}

void SetTextLength(void* p, size_t length) {
    SMemoryBlockHeader* h = HeaderOf(p);
    h->textLength = static_cast<uint32_t>(length);
    // A text changed in place forgets its index and its position hint.
    std::memset(&h->unused[0], 0, 12);
}

void OutOfMemory() {
    // Nothing here may allocate through the manager.
    OS_ShowMessageBox("Out of Memory!", "Fatal Memory Error", OS_MB_OK | OS_MB_TOPMOST);
    std::exit(-1);
}

int64_t BytesInUse() { return Sum(&SThreadCounts::bytes); }

int64_t ThreadPeakBytes() {
    SThreadCounts* c = t_counts != nullptr ? t_counts : Acquire();
    return c->peak - c->base;
}

void ResetThreadPeak() {
    SThreadCounts* c = t_counts != nullptr ? t_counts : Acquire();
    c->peak = c->base = c->bytes.load(std::memory_order_relaxed);
}
int64_t BlocksInUse() { return Sum(&SThreadCounts::blocks); }

}  // namespace MemoryManager
