#include "foundation/Block_Pool.h"

#include <cstdlib>

#include "foundation/MemoryManager.h"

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

CBlockPool::CBlockPool(size_t size, size_t perSlab)
    : m_size(((size < sizeof(SFree) ? sizeof(SFree) : size) + 7) & ~size_t(7)), m_perSlab(perSlab < 1 ? 1 : perSlab) {}

CBlockPool::~CBlockPool() {
    for (unsigned char* slab : m_slabs) {
        POOL_UNPOISON(slab, m_size * m_perSlab);
        std::free(slab);
    }
}

void* CBlockPool::Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_free == nullptr) AddSlab();
    SFree* block = m_free;
    POOL_UNPOISON(block, m_size);
    m_free = block->next;
    ++m_live;
    return block;
}

void CBlockPool::Give(void* p) {
    if (p == nullptr) return;
    std::lock_guard<std::mutex> hold(m_lock);
    auto* block = static_cast<SFree*>(p);
    block->next = m_free;
    m_free = block;
    POOL_POISON(block, m_size);
    if (--m_live == 0) ReleaseSlabs();
}

size_t CBlockPool::Live() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_live;
}

size_t CBlockPool::Slabs() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_slabs.size();
}

void CBlockPool::AddSlab() {
    auto* slab = static_cast<unsigned char*>(std::malloc(m_size * m_perSlab));
    if (slab == nullptr) MemoryManager::OutOfMemory();
    m_slabs.push_back(slab);
    Thread(slab);
}

// The slab's blocks go on the free list in address order, so that they are
// handed out in that order.
void CBlockPool::Thread(unsigned char* slab) {
    POOL_UNPOISON(slab, m_size * m_perSlab);
    for (size_t k = m_perSlab; k-- > 0;) {
        auto* block = reinterpret_cast<SFree*>(slab + k * m_size);
        block->next = m_free;
        m_free = block;
    }
    POOL_POISON(slab, m_size * m_perSlab);
}

// Every block is free: the first slab stays (a program taking and freeing
// one block at a time does not fetch a slab each time), the rest go.
void CBlockPool::ReleaseSlabs() {
    for (size_t s = 1; s < m_slabs.size(); ++s) {
        POOL_UNPOISON(m_slabs[s], m_size * m_perSlab);
        std::free(m_slabs[s]);
    }
    m_slabs.resize(1);
    m_slabs.shrink_to_fit();
    m_free = nullptr;
    Thread(m_slabs[0]);
}
