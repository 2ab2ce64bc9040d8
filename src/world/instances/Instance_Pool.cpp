// The instance pool: records are carved from blocks of many records, so that
// a record costs its size and no more, and records made one after another
// lie next to one another in memory (the passes over the active list then
// read memory in order). Freed records go on a free list and are used again;
// the blocks but one are returned when the last record is freed.
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/MemoryManager.h"
#include "script/World_Instance.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WF_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(WF_POOL_ASAN)
#define WF_POOL_ASAN 1
#endif

#ifdef WF_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kRecordSize = (sizeof(CGameInstance) + alignof(CGameInstance) - 1) & ~(alignof(CGameInstance) - 1);
constexpr size_t kRecordsPerBlock = 256;

struct SFree {
    SFree* next;
};
static_assert(kRecordSize >= sizeof(SFree));

struct SInstancePool {
    std::mutex lock;
    std::vector<void*> blocks;
    SFree* free = nullptr;
    size_t live = 0;

    void* Take() {
        std::lock_guard<std::mutex> hold(lock);
        if (free == nullptr) AddBlock();
        SFree* record = free;
        POOL_UNPOISON(record, kRecordSize);
        free = record->next;
        ++live;
        return record;
    }

    void Give(void* p) {
        std::lock_guard<std::mutex> hold(lock);
        auto* record = static_cast<SFree*>(p);
        record->next = free;
        free = record;
        POOL_POISON(record, kRecordSize);
        if (--live == 0) ReleaseBlocks();
    }

    // A block's records go on the free list in address order, so that they
    // are handed out in that order.
    void AddBlock() {
        auto* block = static_cast<unsigned char*>(std::malloc(kRecordSize * kRecordsPerBlock));
        if (block == nullptr) MemoryManager::OutOfMemory();
        blocks.push_back(block);
        Thread(block);
    }

    void Thread(unsigned char* block) {
        POOL_UNPOISON(block, kRecordSize * kRecordsPerBlock);
        for (size_t k = kRecordsPerBlock; k-- > 0;) {
            auto* record = reinterpret_cast<SFree*>(block + k * kRecordSize);
            record->next = free;
            free = record;
        }
        POOL_POISON(block, kRecordSize * kRecordsPerBlock);
    }

    // Every record is free: all blocks but the first go back to the heap
    // (the first stays, so that a game making and freeing one instance at a
    // time does not fetch a block each time).
    void ReleaseBlocks() {
        for (size_t b = 1; b < blocks.size(); ++b) {
            POOL_UNPOISON(blocks[b], kRecordSize * kRecordsPerBlock);
            std::free(blocks[b]);
        }
        blocks.resize(1);
        blocks.shrink_to_fit();
        free = nullptr;
        Thread(static_cast<unsigned char*>(blocks[0]));
    }
};

SInstancePool& Pool() {
    // Never destroyed: records may be freed by other static destructors.
    static SInstancePool* pool = new SInstancePool();
    return *pool;
}

}  // namespace

void* CGameInstance::operator new(size_t size) {
    if (size != sizeof(CGameInstance)) return ::operator new(size);
    return Pool().Take();
}

void CGameInstance::operator delete(void* record, size_t size) {
    if (record == nullptr) return;
    if (size != sizeof(CGameInstance)) return ::operator delete(record);
    Pool().Give(record);
}
