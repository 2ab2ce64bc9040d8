// The tables of particle types and of particle systems: a record per id, a
// null entry for a free id.
#pragma once

#include <memory>
#include <vector>

template <typename T>
using TParticleTable = std::vector<std::unique_ptr<T>>;

// A new record at the first free id, or at a new id at the end; its id.
template <typename T>
int ParticleTable_Add(TParticleTable<T>& table) {
    size_t id = 0;
    while (id < table.size() && table[id] != nullptr) ++id;
    if (id == table.size()) table.emplace_back();
    table[id] = std::make_unique<T>();
    return int(id);
}

// The record of an id, null for an id outside the table or free.
template <typename T>
T* ParticleTable_Get(const TParticleTable<T>& table, int id) {
    return id >= 0 && size_t(id) < table.size() ? table[size_t(id)].get() : nullptr;
}
