// The instance-id table: an open-addressed hash table (ids and instances in
// two arrays, linear probing, entries moved back when one is taken out), so
// that finding an instance stays fast however many ids a run has made and an
// entry costs twelve bytes. The game owns one (CGame::instanceIds).
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

class CGameInstance;

class CInstanceIdTable {
public:
    static constexpr int32_t kNoId = INT32_MIN;

    CGameInstance* Find(int32_t id) const {
        if (m_count == 0) return nullptr;
        for (uint32_t i = Home(id);; i = (i + 1) & m_mask) {
            if (m_ids[i] == id) return m_instances[i];
            if (m_ids[i] == kNoId) return nullptr;
        }
    }

    void Put(int32_t id, CGameInstance* instance) {
        if (id == kNoId) return;
        if ((m_count + 1) * 4 > Capacity() * 3) Grow();
        uint32_t i = Home(id);
        while (m_ids[i] != kNoId && m_ids[i] != id) i = (i + 1) & m_mask;
        if (m_ids[i] == kNoId) ++m_count;
        m_ids[i] = id;
        m_instances[i] = instance;
    }

    // Takes the id out when it maps to `only` (any instance for null);
    // answers the instance it mapped to.
    CGameInstance* Take(int32_t id, const CGameInstance* only) {
        if (m_count == 0 || id == kNoId) return nullptr;
        uint32_t i = Home(id);
        while (m_ids[i] != id) {
            if (m_ids[i] == kNoId) return nullptr;
            i = (i + 1) & m_mask;
        }
        CGameInstance* instance = m_instances[i];
        if (only != nullptr && instance != only) return nullptr;
        // Moves back the entries after the hole that may not lie past it.
        for (uint32_t j = (i + 1) & m_mask; m_ids[j] != kNoId; j = (j + 1) & m_mask) {
            const uint32_t home = Home(m_ids[j]);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_ids[i] = m_ids[j];
                m_instances[i] = m_instances[j];
                i = j;
            }
        }
        m_ids[i] = kNoId;
        m_instances[i] = nullptr;
        --m_count;
        return instance;
    }

    std::vector<CGameInstance*> All() const {
        std::vector<CGameInstance*> all;
        all.reserve(m_count);
        for (size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] != kNoId) all.push_back(m_instances[i]);
        return all;
    }

    void Clear() {
        m_ids.clear();
        m_ids.shrink_to_fit();
        m_instances.clear();
        m_instances.shrink_to_fit();
        m_count = 0;
        m_mask = 0;
        m_shift = 32;
    }

    int Count() const { return int(m_count); }

private:
    size_t Capacity() const { return m_ids.size(); }
    // Fibonacci hashing: consecutive ids spread over the whole table.
    uint32_t Home(int32_t id) const { return uint32_t((uint64_t(uint32_t(id)) * 2654435769u) & 0xFFFFFFFFu) >> m_shift; }

    void Grow() {
        std::vector<int32_t> ids;
        std::vector<CGameInstance*> instances;
        ids.swap(m_ids);
        instances.swap(m_instances);
        const size_t capacity = ids.empty() ? 16 : ids.size() * 2;
        m_ids.assign(capacity, kNoId);
        m_instances.assign(capacity, nullptr);
        m_mask = uint32_t(capacity - 1);
        m_shift = 32 - uint32_t(__builtin_ctzll(capacity));
        m_count = 0;
        for (size_t k = 0; k < ids.size(); ++k)
            if (ids[k] != kNoId) Put(ids[k], instances[k]);
    }

    std::vector<int32_t> m_ids;
    std::vector<CGameInstance*> m_instances;
    size_t m_count = 0;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
};
