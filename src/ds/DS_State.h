// The state of the ds_* containers, owned by this layer: the six id pools,
// where reports go, the precision of value comparisons and the containers
// waiting to be destroyed when the outermost operation naming them ends.
// Shared by the layer's own files only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ds/DS_Pools.h"
#include "foundation/MemoryManager.h"

// One pool: slot n holds the container of id n, or null while id n is free.
// The slot array never shrinks and the count never decreases.
template <typename T>
class CDSPool {
public:
    T* Get(int32_t id) const { return id >= 0 && id < m_count ? m_slots[id] : nullptr; }
    bool InRange(int32_t id) const { return id >= 0 && id < m_count; }

    // The lowest free id, else the next new one. Every id below the hint is
    // in use, so the scan starts there.
    int32_t NextIndex() {
        while (m_freeHint < m_count && m_slots[m_freeHint] != nullptr) ++m_freeHint;
        return m_freeHint;
    }

    int32_t Register(T* container) {
        const int32_t id = NextIndex();
        if (id == m_count) {
            if (m_count >= m_capacity) {
                // 16 more ids at first, then doubling, so that creating n
                // containers copies the slot array O(log n) times.
                const int32_t grown = std::max(m_count + 16, 2 * m_capacity);
                MemoryManager::ReallocInPlaceT(m_slots, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__);
                m_capacity = grown;
            }
            ++m_count;
        }
        m_slots[id] = container;
        return id;
    }

    T* Detach(int32_t id) {
        T* c = Get(id);
        if (c != nullptr) {
            m_slots[id] = nullptr;
            if (id < m_freeHint) m_freeHint = id;
        }
        return c;
    }

    bool Destroy(int32_t id) {
        T* c = Detach(id);  // the id is free before the destructor runs
        if (c == nullptr) return false;
        delete c;
        return true;
    }

    // Destroys every container and forgets every id: the next one is 0 again.
    void Reset() {
        for (int32_t id = 0; id < m_count; ++id) Destroy(id);
        MEM_FREE(m_slots);
        m_slots = nullptr;
        m_capacity = m_count = m_freeHint = 0;
    }

    T* const* Slots(int32_t* count) const {
        if (count != nullptr) *count = m_count;
        return m_slots;
    }

private:
    int32_t m_capacity = 0;
    T** m_slots = nullptr;
    int32_t m_count = 0;
    int32_t m_freeHint = 0;
};

// Containers named by marked values, waiting to be destroyed once the
// outermost operation that named them ends. Each one was taken out of its
// pool when it was queued, so nothing can queue it twice.
struct SDSPendingDestroy {
    CDS_List* list;
    CDS_Map* map;
};

struct SDSState {
    CDSPool<CDS_Stack> stacks;
    CDSPool<CDS_Queue> queues;
    CDSPool<CDS_List> lists;
    CDSPool<CDS_Map> maps;
    CDSPool<CDS_Priority> priorities;
    CDSPool<CDS_Grid> grids;
    DSErrorReporter reporter = nullptr;  // null: the runtime error reporter
    double epsilon = 1e-8;
    std::vector<SDSPendingDestroy> pending;
    int scopeDepth = 0;
};

// The one state of the containers: game code and every subsystem reach the
// containers by id alone, through free functions with no place to pass it.
extern SDSState g_DSState;
