// The per-event object lists and the collision pairs.
#include "world/objects/Object_EventLists.h"

#include <unordered_set>

#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/run/Game.h"

namespace {

// Builds the lookup tables in Game().eventLists that spare the step stages a search through the
// objects. A build empties every list, asks each object through FindEvent, so that inherited
// events count, and then collects the collision pairs. The getters hand out references to these
// same vectors, so a caller's view changes with a rebuild or when an object is forgotten.
SEventLists& Lists() { return Game().eventLists; }

// The highest subtype listed per type (-1: no lists); draw goes up to the
// last of its stages (77, post-draw).
constexpr int kListBound[kEventTypeCount] = {0, 0, 12, 16, -1, 255, 128, 128, 77, 255, 255, -1};

void Fill(int type, int subtype) {
    std::vector<int32_t>& list = Lists().lists[type][subtype];
    list.clear();
    for (int i = 0; i < Object_Count(); ++i)
        if (const CObjectType* o = Object_Get(i); o != nullptr && o->FindEvent(type, subtype) != nullptr)
            list.push_back(i);
}

// Whether the object or an ancestor has any collision event at all.
bool HasCollisionEvents(const CObjectType* object) {
    return Object_WalkChain(object, [](const CObjectType* o) { return o->m_events[EVENT_COLLISION].count > 0; });
}

}  // namespace

const std::vector<int32_t>& Object_EventList(int type, int subtype) {
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventListSubtypes) return Lists().none;
    return Lists().lists[type][subtype];
}

const std::vector<SCollisionPair>& Object_CollisionPairs() { return Lists().pairs; }

void Object_BuildEventLists() {
    Object_EventsChanged();
    for (int type = 0; type < kEventTypeCount; ++type) {
        // Clears the subtypes beyond the type's bound as well, which Fill does not visit.
        for (std::vector<int32_t>& list : Lists().lists[type]) list.clear();
        for (int subtype = 0; subtype <= kListBound[type]; ++subtype) Fill(type, subtype);
    }
    Lists().pairs.clear();
    std::unordered_set<uint64_t> listed;  // (lower index, higher index)
    const int count = Object_Count();
    for (int i = 0; i < count; ++i) {
        CObjectType* o = Object_Get(i);
        // Skips the inner loop, one lookup per object index, for objects whose chain has no
        // collision list.
        if (o == nullptr || !HasCollisionEvents(o)) continue;
        for (int j = 0; j < count; ++j) {
            if (o->FindEvent(EVENT_COLLISION, j) == nullptr) continue;
            // The smaller index goes in the upper half, so 5 with 2 and 2 with 5 give the same
            // key. The pair itself keeps the order found: first is the object that has the event.
            const uint64_t key = uint64_t(uint32_t(i < j ? i : j)) << 32 | uint32_t(i < j ? j : i);
            if (listed.insert(key).second) Lists().pairs.push_back({i, j, o, Object_Get(j)});
        }
    }
}

void Object_ForgetInEventLists(int index) {
    Object_EventsChanged();
    for (auto& type : Lists().lists)
        for (std::vector<int32_t>& list : type) std::erase(list, index);
    std::erase_if(Lists().pairs, [&](const SCollisionPair& p) { return p.first == index || p.second == index; });
}

void Object_FreeEventLists() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto& type : Lists().lists)
        for (std::vector<int32_t>& list : type) std::vector<int32_t>().swap(list);
    std::vector<SCollisionPair>().swap(Lists().pairs);
}
