// The object table and the instance-id table, and the pending instance lists.
#include "world/World_Instances.h"

#include <unordered_map>

CGameRoom* Run_Room = nullptr;
SInstanceArray g_InstanceChangeArray;
SInstanceArray g_InstanceActivateArray;

namespace {
// Built at first use, so registrations made during static initialisation of another source file
// find a constructed table.
std::unordered_map<int, CObjectType*>& Objects() {
    static std::unordered_map<int, CObjectType*> table;
    return table;
}
std::unordered_map<int, CGameInstance*>& Instances() {
    static std::unordered_map<int, CGameInstance*> table;
    return table;
}
}  // namespace

namespace {

class CWorldAccess : public IWorldAccess {
public:
    CGameRoom* Room() override { return Run_Room; }
    CObjectType* FindObject(int objectIndex) override {
        // find, unlike operator[], adds no null entry for an unknown index.
        const auto it = Objects().find(objectIndex);
        return it != Objects().end() ? it->second : nullptr;
    }
    CGameInstance* FindInstance(int id) override {
        // Instance_Register keeps negative ids out, so such a lookup cannot hit.
        if (id < 0) return nullptr;
        const auto it = Instances().find(id);
        return it != Instances().end() ? it->second : nullptr;
    }
    const SInstanceArray& ChangedInstances() override { return g_InstanceChangeArray; }
    const SInstanceArray& PendingActivations() override { return g_InstanceActivateArray; }
};
CWorldAccess g_access;

}  // namespace

IWorldAccess* World_Access() { return &g_access; }

void World_InstallAccess() { g_WorldAccess.Install(&g_access); }

void Object_Register(CObjectType* object) {
    // A second object with the same index takes over the entry.
    if (object != nullptr) Objects()[object->m_index] = object;
}

void Object_Unregister(CObjectType* object) {
    if (object == nullptr) return;
    const auto it = Objects().find(object->m_index);
    if (it != Objects().end() && it->second == object) Objects().erase(it);
}

void Instance_Register(CGameInstance* instance) {
    // A later instance with the same id takes over the entry, as the copies made by
    // CGameRoom::CopyInstances do.
    if (instance != nullptr && instance->i_id >= 0) Instances()[instance->i_id] = instance;
}

void Instance_Unregister(CGameInstance* instance) {
    if (instance == nullptr) return;
    const auto it = Instances().find(instance->i_id);
    // Erases the entry just when it still points at this instance. After a room copy the id
    // belongs to the copy, and freeing the original must not remove it.
    if (it != Instances().end() && it->second == instance) Instances().erase(it);
}
