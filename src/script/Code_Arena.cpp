// The compiler's scratch memory (see Code_Arena.h).
#include "script/Code_Arena.h"

#include <cstdlib>
#include <utility>

#include "foundation/MemoryManager.h"
#include "script/Code_Compile_Shared.h"

// A block's header; its data follows it.
struct alignas(16) CCodeArena::SBlock {
    SBlock* next;
    size_t size;  // bytes of data
    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

constexpr size_t kFirstBlock = 64 << 10;
constexpr size_t kLargestGrowth = 1 << 20;

}  // namespace

void Code_FreeArenaBlock(void* block) { std::free(block); }

// The largest block of the last arena that ended (on any thread) is where the
// next arena starts; a block above the largest growth is not kept.

CCodeArena::CCodeArena() {
    if (auto* spare = static_cast<SBlock*>(Code_CompileShared().arenaBlock.Take())) {
        m_blocks = spare;
        m_blocks->next = nullptr;
        m_next = m_blocks->Data();
        m_end = m_blocks->Data() + m_blocks->size;
    }
}

CCodeArena::~CCodeArena() {
    auto* keep = static_cast<SBlock*>(Code_CompileShared().arenaBlock.Take());
    for (SBlock* b = m_blocks; b != nullptr;) {
        SBlock* next = b->next;
        if (b->size <= kLargestGrowth && (keep == nullptr || b->size > keep->size)) std::swap(keep, b);
        std::free(b);
        b = next;
    }
    Code_CompileShared().arenaBlock.Give(keep);
}

void* CCodeArena::AllocSlow(size_t size) {
    size_t want = m_blocks == nullptr ? kFirstBlock : m_blocks->size * 2;
    if (want > kLargestGrowth) want = kLargestGrowth;
    if (want < size) want = size;
    auto* block = static_cast<SBlock*>(std::malloc(sizeof(SBlock) + want));
    if (block == nullptr) MemoryManager::OutOfMemory();
    block->next = m_blocks;
    block->size = want;
    m_blocks = block;
    m_next = block->Data() + size;
    m_end = block->Data() + want;
    return block->Data();
}
