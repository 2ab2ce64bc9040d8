/*
 * Merges contact reports into one record per fixture pair and hands the records back last first. A
 * vector holds the records and a hash map gives each pair's position in it; removing only from the
 * end keeps those positions valid.
 */
#include "physics/Physics_Contacts.h"

#include "foundation/Console.h"

void SPhysicsContact::AddManifold(const b2Manifold& manifold, const b2WorldManifold& worldManifold) {
    if (count >= kPhysicsContactManifolds) {
        DebugConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    manifolds[count] = manifold;
    world[count] = worldManifold;
    ++count;
}

void CPhysicsContactStack::Record(SFixtureLink* a, SFixtureLink* b, CGameInstance* instanceA, CGameInstance* instanceB,
                                  const b2Manifold& manifold, const b2WorldManifold& worldManifold) {
    // The key ignores order, so reports of (a, b) and (b, a) reach the same record.
    const Key key = PairKey(a, b);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_records[found->second].AddManifold(manifold, worldManifold);
        return;
    }
    SPhysicsContact& record = m_records.emplace_back();
    record.count = 1;
    record.fixtureA = a;
    record.fixtureB = b;
    record.instanceA = instanceA;
    record.instanceB = instanceB;
    record.manifolds[0] = manifold;
    record.world[0] = worldManifold;
    m_index.emplace(key, m_records.size() - 1);
}

bool CPhysicsContactStack::Pop(SPhysicsContact* out) {
    if (m_records.empty()) return false;
    SPhysicsContact& last = m_records.back();
    const auto found = m_index.find(PairKey(last.fixtureA, last.fixtureB));
    // A record cleared of a fixture has no index entry left; the position test keeps an entry that
    // belongs to another record.
    if (found != m_index.end() && found->second == m_records.size() - 1) m_index.erase(found);
    *out = last;
    m_records.pop_back();
    return true;
}

void CPhysicsContactStack::ClearFixture(const SFixtureLink* link) {
    for (size_t i = 0; i < m_records.size(); ++i) {
        SPhysicsContact& c = m_records[i];
        if (c.fixtureA != link && c.fixtureB != link) continue;
        // The entry must go before the pointers are nulled, since the key is built from them. The
        // record itself stays, so later positions do not shift.
        const auto found = m_index.find(PairKey(c.fixtureA, c.fixtureB));
        if (found != m_index.end() && found->second == i) m_index.erase(found);
        if (c.fixtureA == link) c.fixtureA = nullptr;
        if (c.fixtureB == link) c.fixtureB = nullptr;
    }
}
