// A pool of equal-sized blocks carved from large slabs: a block costs its
// size and no header, and blocks taken one after another lie one after
// another. Freed blocks go on a free list and are used again; when the last
// block is freed every slab but one goes back to the heap. Safe across
// threads. Under the address sanitizer free blocks are poisoned, so a use
// after free is still caught.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

class CBlockPool {
public:
    // Blocks of `size` bytes (rounded up to 8, and aligned to 8), `perSlab`
    // to a slab.
    CBlockPool(size_t size, size_t perSlab);
    ~CBlockPool();
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    void* Take();
    void Give(void* block);

    size_t BlockSize() const { return m_size; }
    size_t Live() const;
    size_t Slabs() const;

private:
    struct SFree {
        SFree* next;
    };
    void AddSlab();
    void Thread(unsigned char* slab);
    void ReleaseSlabs();

    const size_t m_size;
    const size_t m_perSlab;
    mutable std::mutex m_lock;
    std::vector<unsigned char*> m_slabs;
    SFree* m_free = nullptr;
    size_t m_live = 0;
};
