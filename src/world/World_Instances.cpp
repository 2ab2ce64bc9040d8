// The object table and the instance-id table, and the pending instance lists.
#include "world/World_Instances.h"

#include <unordered_map>

#include "foundation/MemoryManager.h"

CGameRoom* Run_Room = nullptr;
SInstanceArray g_InstanceChangeArray;
SInstanceArray g_InstanceActivateArray;

namespace {
std::unordered_map<int, CObjectType*>& Objects() {
    static std::unordered_map<int, CObjectType*> table;
    return table;
}
std::unordered_map<int, CGameInstance*>& Instances() {
    static std::unordered_map<int, CGameInstance*> table;
    return table;
}
}  // namespace

void SInstanceArray::Add(CGameInstance* instance) {
    if (count == capacity) {
        capacity = capacity == 0 ? 16 : capacity * 2;
        items = static_cast<CGameInstance**>(MEM_REALLOC(items, sizeof(CGameInstance*) * static_cast<size_t>(capacity)));
    }
    items[count++] = instance;
}

void SInstanceArray::AddUnique(CGameInstance* instance) {
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return;
    Add(instance);
}

void SInstanceArray::Remove(CGameInstance* instance) {
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

void SInstanceArray::Clear() {
    MEM_FREE(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

CObjectType* Object_FindByIndex(int objectIndex) {
    const auto it = Objects().find(objectIndex);
    return it != Objects().end() ? it->second : nullptr;
}

CGameInstance* Instance_FindById(int id) {
    if (id < 0) return nullptr;
    const auto it = Instances().find(id);
    return it != Instances().end() ? it->second : nullptr;
}

void Object_Register(CObjectType* object) {
    if (object != nullptr) Objects()[object->m_index] = object;
}

void Object_Unregister(CObjectType* object) {
    if (object == nullptr) return;
    const auto it = Objects().find(object->m_index);
    if (it != Objects().end() && it->second == object) Objects().erase(it);
}

void Instance_Register(CGameInstance* instance) {
    if (instance != nullptr && instance->i_id >= 0) Instances()[instance->i_id] = instance;
}

void Instance_Unregister(CGameInstance* instance) {
    if (instance == nullptr) return;
    const auto it = Instances().find(instance->i_id);
    if (it != Instances().end() && it->second == instance) Instances().erase(it);
}
