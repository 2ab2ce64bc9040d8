// The instance-id table: an open-addressed hash table of instance records
// (linear probing, entries moved back when one is taken out), so that finding
// an instance stays fast however many ids a run has made. A slot holds only
// the record: its key is the record's own id, read while probing, so an entry
// costs eight bytes. A registered record therefore keeps its id and stays
// alive until it is taken out (Instance_Unregister before an id changes).
// The slots are a large block (foundation/Large_Block.h): a table grown
// for many instances gives its old slots back to the system. The game owns
// one (CGame::instanceIds, world/run/Game.h); the engine reads the table of
// the game being run in line (Instance_FindById, script/World_Access.h).
// The last record found is kept with its id: code that reaches one
// instance several times in a row (b.x += b.vx; if (b.x > 768) ...) finds it
// again without probing. Every change to the table forgets it, so a kept
// record is always the one a probe would find.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Large_Block.h"
#include "script/Script_Instance.h"

class CInstanceIdTable {
public:
    static constexpr int32_t kNoId = INT32_MIN;

    CInstanceIdTable() = default;
    ~CInstanceIdTable() { Clear(); }
    CInstanceIdTable(const CInstanceIdTable&) = delete;
    CInstanceIdTable& operator=(const CInstanceIdTable&) = delete;

    // The record of an id; null for an unknown one.
    CInstance* Find(int32_t id) const { return id == m_lastId ? m_last : Probe(id); }
    // The same for an id other than kNoId, which no record has: the record
    // kept for it is then never null, and is taken without a test.
    CInstance* FindNamed(int32_t id) const {
        if (id != m_lastId) return Probe(id);
        if (m_last == nullptr) __builtin_unreachable();
        return m_last;
    }

    // Enters the record under its id, replacing the record that had it.
    void Put(CInstance* instance) {
        if (instance == nullptr || instance->i_id == kNoId) return;
        Forget();
        if ((m_count + 1) * 4 > Capacity() * 3) Grow();
        const int32_t id = instance->i_id;
        uint32_t i = Home(id);
        while (m_slots[i] != nullptr && m_slots[i]->i_id != id) i = (i + 1) & m_mask;
        if (m_slots[i] == nullptr) ++m_count;
        m_slots[i] = instance;
    }

    // Takes the id out when it maps to `only` (any instance for null);
    // answers the instance it mapped to.
    CInstance* Take(int32_t id, const CInstance* only) {
        if (m_count == 0 || id == kNoId) return nullptr;
        uint32_t i = Home(id);
        while (m_slots[i] == nullptr || m_slots[i]->i_id != id) {
            if (m_slots[i] == nullptr) return nullptr;
            i = (i + 1) & m_mask;
        }
        CInstance* instance = m_slots[i];
        if (only != nullptr && instance != only) return nullptr;
        Forget();
        // Moves back the entries after the hole that may not lie past it.
        for (uint32_t j = (i + 1) & m_mask; m_slots[j] != nullptr; j = (j + 1) & m_mask) {
            const uint32_t home = Home(m_slots[j]->i_id);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = nullptr;
        --m_count;
        return instance;
    }

    std::vector<CInstance*> All() const {
        std::vector<CInstance*> all;
        all.reserve(m_count);
        for (size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i] != nullptr) all.push_back(m_slots[i]);
        return all;
    }

    void Clear() {
        Forget();
        LargeBlock_Free(m_slots, m_capacity * sizeof(CInstance*));
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
        m_mask = 0;
        m_shift = 32;
    }

    int Count() const { return int(m_count); }

private:
    // Find past the kept record: a search of the slots, the record found kept.
    CInstance* Probe(int32_t id) const {
        if (m_count == 0) return nullptr;
        for (uint32_t i = Home(id);; i = (i + 1) & m_mask) {
            CInstance* at = m_slots[i];
            if (at == nullptr) return nullptr;
            if (at->i_id == id) {
                m_lastId = id;
                m_last = at;
                return at;
            }
        }
    }
    size_t Capacity() const { return m_capacity; }
    // Drops the record Find kept.
    void Forget() {
        m_lastId = kNoId;
        m_last = nullptr;
    }
    // Fibonacci hashing: consecutive ids spread over the whole table.
    uint32_t Home(int32_t id) const {
        return uint32_t((uint64_t(uint32_t(id)) * 2654435769u) & 0xFFFFFFFFu) >> m_shift;
    }

    void Grow() {
        CInstance** const slots = m_slots;
        const size_t old = m_capacity;
        m_capacity = old == 0 ? 16 : old * 2;
        m_slots = static_cast<CInstance**>(LargeBlock_Alloc(m_capacity * sizeof(CInstance*)));
        m_mask = uint32_t(m_capacity - 1);
        m_shift = 32 - uint32_t(__builtin_ctzll(m_capacity));
        m_count = 0;
        for (size_t i = 0; i < old; ++i)
            if (slots[i] != nullptr) Put(slots[i]);
        LargeBlock_Free(slots, old * sizeof(CInstance*));
    }

    CInstance** m_slots = nullptr;  // m_capacity slots, null where free
    size_t m_capacity = 0;
    size_t m_count = 0;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    // The record Find found last and its id; kNoId (which no record has)
    // when none is kept.
    mutable int32_t m_lastId = kNoId;
    mutable CInstance* m_last = nullptr;
};
