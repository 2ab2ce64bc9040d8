// The world's implementation of the script engine's access.
#include "world/instances/World_Instances.h"

#include <algorithm>

#include "script/Variable_Main.h"
#include "world/events/Event_Perform.h"
#include "world/instances/Instance_Table.h"
#include "world/objects/Object_Main.h"

namespace {

// Answers the script engine's questions about instances out of the game being run. Lookups by set
// or object read an object's own list or one of the game's two pending lists afresh on every call,
// so they follow whichever game is current. The event state and the instance ids are instead
// handed over as pointers into one game, so Follow has to run again when another game becomes
// current. World_Access does that before it returns the one shared g_access, and installing goes
// through World_Access too.
const SInstanceArray* InstanceSet(EInstanceSet set, int objectIndex) {
    switch (set) {
        case INSTANCES_OF_OBJECT: {
            const CObjectType* object = Object_Get(objectIndex);
            return object != nullptr ? &object->m_Instances : nullptr;
        }
        case INSTANCES_CHANGED: return &Game().objectChanges;
        case INSTANCES_TO_ACTIVATE: return &Game().activationChanges;
    }
    return nullptr;
}

class CWorldAccess : public IWorldAccess {
public:
    // Addresses are stored, not values: later changes to the game's event, depth or pending room
    // show through without another call, but they go on pointing at this game until the next one.
    void Follow(CGame& game) {
        m_ids = &game.instanceIds;
        m_eventRun = {&game.event, &game.eventDepth, &game.actionRelative, &game.newRoom};
    }
    // Null starts the walk at the head of the room's active list. Inactive instances are not
    // skipped here.
    CInstance* ActiveAfter(CInstance* instance) override {
        if (instance != nullptr) return AsGameInstance(instance)->i_next;
        CGameRoom* room = Game().room;
        return room != nullptr ? room->m_Active.first : nullptr;
    }
    int InstanceCount(EInstanceSet set, int objectIndex) override {
        const SInstanceArray* list = InstanceSet(set, objectIndex);
        return list != nullptr ? list->count : 0;
    }
    CInstance* InstanceAt(EInstanceSet set, int objectIndex, int position) override {
        const SInstanceArray* list = InstanceSet(set, objectIndex);
        // Null means a position out of range or, in a pending list, an entry that is itself null.
        return list != nullptr && position >= 0 && position < list->count ? list->items[position] : nullptr;
    }
    CInstance* FirstOfObject(int objectIndex) override {
        const CObjectType* object = Object_Get(objectIndex);
        if (object == nullptr) return nullptr;
        const SInstanceArray& instances = object->m_Instances;
        for (int k = 0; k < instances.count; ++k)
            if (instances.items[k]->IsActive()) return instances.items[k];
        // An instance may already carry this object index without being in the object's list, so
        // the pending lists are searched as well, but only after the list has given no active
        // instance.
        for (const SInstanceArray* pending : {&Game().objectChanges, &Game().activationChanges}) {
            for (int k = 0; k < pending->count; ++k) {
                CGameInstance* i = pending->items[k];
                if (i != nullptr && i->i_objindex == objectIndex && i->IsActive()) return i;
            }
        }
        return nullptr;
    }
    // Returns the number of instances written, or, when the buffer might be too small, minus the
    // capacity that would do, with nothing written.
    int WithInstances(int scope, CInstance** items, int capacity) override {
        int count = 0;
        auto put = [&](CGameInstance* instance) {
            if (count < capacity) items[count] = instance;
            ++count;
        };
        if (scope == SCOPE_ALL) {
            if (const CGameRoom* room = Game().room) {
                if (room->m_Active.count > capacity) return -room->m_Active.count;
                for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next)
                    if (i->IsActive()) put(i);
            }
            return count;
        }
        const CObjectType* object = Object_Get(scope);
        if (object == nullptr) return 0;
        const SInstanceArray& instances = object->m_Instances;
        // An upper bound, as inactive and repeated entries count too: 5 listed, 2 changed and 1 to
        // activate with room for 6 gives -8, even if fewer would be visited.
        const int bound = instances.count + Game().objectChanges.count + Game().activationChanges.count;
        if (bound > capacity) return -bound;
        for (int k = 0; k < instances.count; ++k)
            if (instances.items[k]->IsActive()) put(instances.items[k]);
        // An instance whose object changed, or that waits to be activated,
        // may be in the object's list already: it is visited once.
        for (const SInstanceArray* pending : {&Game().objectChanges, &Game().activationChanges}) {
            for (int k = 0; k < pending->count; ++k) {
                CGameInstance* i = pending->items[k];
                // Pending entries are ruled out by i_marked, not by IsActive as in the object's
                // list above.
                if (i == nullptr || i->i_marked || i->i_objindex != scope) continue;
                const int written = count < capacity ? count : capacity;
                if (std::find(items, items + written, i) == items + written) put(i);
            }
        }
        return count;
    }
    CCode* FindInherited(CInstance* self, int32_t* foundIn) override {
        return Event_FindInherited(AsGameInstance(self), foundIn);
    }
    CCode* FindHandler(CInstance* self, int32_t type, int32_t number, int32_t* foundIn) override {
        return Event_FindPerformed(AsGameInstance(self), type, number, foundIn);
    }
};
CWorldAccess g_access;

}  // namespace

IWorldAccess* World_Access() {
    World_FollowGame();
    return &g_access;
}

void World_FollowGame() { g_access.Follow(Game()); }

void World_InstallAccess() { g_WorldAccess.Install(World_Access()); }
