// The tables of particle types, of particle systems and of each system's
// emitters: a record per id, a null entry for a free id. A new record takes the lowest free id, else the
// next id at the end. The free ids below the end wait in a heap, so making a
// record costs the same however many the table holds; a table holds at most
// a set number of records at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

template <typename T>
class TParticleTable {
public:
    explicit TParticleTable(size_t most) : m_most(most) {}

    // A new record at the lowest free id, or at a new id at the end; its id.
    // -1 when the table already holds its most records.
    int Add() {
        ++m_visits;
        if (m_live >= m_most || (m_free.empty() && m_records.size() >= size_t(INT32_MAX))) {
            return -1;
        }
        size_t id = m_records.size();
        if (!m_free.empty()) {
            std::pop_heap(m_free.begin(), m_free.end(), std::greater<int>());
            id = size_t(m_free.back());
            m_free.pop_back();
        } else {
            m_records.emplace_back();
        }
        m_records[id] = std::make_unique<T>();
        ++m_live;
        return int(id);
    }

    // The record of an id, null for an id outside the table or free.
    T* Get(int id) const { return id >= 0 && size_t(id) < m_records.size() ? m_records[size_t(id)].get() : nullptr; }

    // Frees an id; nothing for an id outside the table or free.
    void Remove(int id) {
        if (Get(id) == nullptr) return;
        m_records[size_t(id)].reset();
        m_free.push_back(id);
        std::push_heap(m_free.begin(), m_free.end(), std::greater<int>());
        --m_live;
        m_refusalSeen = false;
    }

    // Frees every id and the table's memory.
    void Clear() {
        std::vector<std::unique_ptr<T>>().swap(m_records);
        std::vector<int>().swap(m_free);
        m_live = 0;
        m_refusalSeen = false;
    }

    // The ids below the end (free ones included), and the record at one of
    // them (null when free). A walk from begin() to end() is counted whole in
    // Walked().
    size_t Size() const { return m_records.size(); }
    T* At(size_t id) const { return m_records[id].get(); }
    auto begin() const {
        m_walked += m_records.size();
        return m_records.begin();
    }
    auto end() const { return m_records.end(); }

    size_t Live() const { return m_live; }
    size_t Most() const { return m_most; }
    // Sets the most records at once (tests lower it); the previous value.
    size_t SetMost(size_t most) {
        const size_t previous = m_most;
        m_most = most;
        return previous;
    }
    // Asked after a refusal: true for the first one since the table last
    // freed an id, so that callers report a full table once.
    bool FirstRefusal() {
        if (m_refusalSeen) return false;
        m_refusalSeen = true;
        return true;
    }
    // The ids looked at to place records since the table was made: a
    // measure of the work of Add.
    uint64_t Visits() const { return m_visits; }
    // The ids walked over from begin() since the table was made: a measure
    // of the work of the walks over every record.
    uint64_t Walked() const { return m_walked; }

private:
    std::vector<std::unique_ptr<T>> m_records;
    std::vector<int> m_free;  // a min-heap of the free ids below the end
    size_t m_live = 0;
    size_t m_most;
    bool m_refusalSeen = false;
    uint64_t m_visits = 0;
    mutable uint64_t m_walked = 0;
};
