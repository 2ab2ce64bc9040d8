// The world's implementation of the script engine's access.
#include "world/instances/World_Instances.h"

#include "world/instances/Instance_Table.h"
#include "world/objects/Object_Main.h"

namespace {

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
    CInstance* FindInstance(int id) override { return Instance_Find(id); }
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
        return list != nullptr && position >= 0 && position < list->count ? list->items[position] : nullptr;
    }
};
CWorldAccess g_access;

}  // namespace

IWorldAccess* World_Access() { return &g_access; }

void World_InstallAccess() { g_WorldAccess.Install(World_Access()); }
