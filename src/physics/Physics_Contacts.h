// The contact records of one world update: one record per pair of our
// fixtures, each holding up to 8 library manifolds (one per report). A
// report of a pair that already has a record adds to it (found through an
// index, the same record a search from the first record finds); records are
// taken back last first.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "physics/Physics_Object.h"

class CGameInstance;

constexpr int kPhysicsContactManifolds = 8;

struct SPhysicsContact {
    int count = 0;
    SFixtureLink* fixtureA = nullptr;
    SFixtureLink* fixtureB = nullptr;
    CGameInstance* instanceA = nullptr;
    CGameInstance* instanceB = nullptr;
    b2Manifold manifolds[kPhysicsContactManifolds];
    b2WorldManifold world[kPhysicsContactManifolds];
    // Appends a report; past 8 it is dropped with a warning on the debug console.
    void AddManifold(const b2Manifold& manifold, const b2WorldManifold& worldManifold);
};

class CPhysicsContactStack {
public:
    CPhysicsContactStack() { m_records.reserve(10); }
    void Record(SFixtureLink* a, SFixtureLink* b, CGameInstance* instanceA, CGameInstance* instanceB,
                const b2Manifold& manifold, const b2WorldManifold& worldManifold);
    // The last record, removed; false when there is none.
    bool Pop(SPhysicsContact* out);
    // Every record naming the fixture forgets it (and is no longer found for
    // later reports of its pair).
    void ClearFixture(const SFixtureLink* link);
    size_t Size() const { return m_records.size(); }
    const SPhysicsContact& At(size_t i) const { return m_records[i]; }

private:
    using Key = std::pair<const SFixtureLink*, const SFixtureLink*>;
    struct SKeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
        }
    };
    static Key PairKey(const SFixtureLink* a, const SFixtureLink* b) { return a < b ? Key(a, b) : Key(b, a); }
    std::vector<SPhysicsContact> m_records;
    std::unordered_map<Key, size_t, SKeyHash> m_index;
};
