// The object table: lookups by index and name, run-time additions and
// removals, the preparation of the events, and the registration with the
// game-data loader.
#include "world/objects/Object_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "script/VM_Bytecode.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/run/Game.h"

namespace {

// Table order is the order of a hash of 512 buckets keyed by index, nodes
// appended at the tail: bucket by bucket, indices ascending within a bucket.
constexpr int kTableBuckets = 512;

SObjectTable& Table() { return Game().objectTable; }

// Before an object is freed: its instances leave its lists and its
// ancestors' and lose it as their object (also with an object change
// pending), the objects it is the parent of lose their parent pointer, and
// the per-event lists and collision pairs forget it.
void Detach(CObjectType* object, bool children) {
    while (object->OwnInstances().count > 0) {
        CGameInstance* i = object->OwnInstances().items[0];
        object->RemoveInstance(i);
        i->ForgetObject(object);
        if (i->PreviousObject() == object) i->SetPreviousObject(nullptr);
    }
    for (int k = 0; k < Game().objectChanges.count; ++k) {
        CGameInstance* i = Game().objectChanges.items[k];
        i->ForgetObject(object);
        if (i->PreviousObject() == object) i->SetPreviousObject(nullptr);
    }
    if (children)
        for (CObjectType* o : Table().objects)
            if (o != nullptr && o->m_pParent == object) Object_LoseParent(o);
    Object_ForgetInEventLists(object->m_index);
}

// The object leaves the table at once; its events (and their code, which
// may be running: object_delete from the object's own event) are freed
// only by Object_FreeRetired.
void Free(size_t index) {
    CObjectType* object = Table().objects[index];
    if (object == nullptr) return;
    Object_EventsChanged();
    Table().byNameValid = false;
    Table().objects[index] = nullptr;
    Detach(object, true);
    Table().retired.push_back(object);
}

}  // namespace

int Object_TableBuckets() { return kTableBuckets; }

int Object_Count() { return int(Table().objects.size()); }

CObjectType* Object_Get(int index) {
    const std::vector<CObjectType*>& objects = Table().objects;
    return index >= 0 && size_t(index) < objects.size() ? objects[size_t(index)] : nullptr;
}

bool Object_Exists(int index) { return Object_Get(index) != nullptr; }

SInstanceTally& Object_InstanceTally(CObjectType* object) {
    bool made = false;
    SInstanceTally& tally = object->m_Instances.Tally(&made);
    std::vector<int32_t>& tallied = Table().tallied;
    if (made) {
        Table().tallyVisits += uint64_t(object->m_Instances.count);
        if (std::find(tallied.begin(), tallied.end(), object->m_index) == tallied.end())
            tallied.push_back(object->m_index);
    }
    return tally;
}

void Object_InstanceActivityChanged(const CGameInstance* instance, bool wasActive) {
    const bool active = instance->IsActive();
    if (active == wasActive) return;
    if (instance->i_list != nullptr) instance->i_list->ActivityChanged(active);
    std::vector<int32_t>& tallied = Table().tallied;
    size_t kept = 0;
    for (int32_t index : tallied) {
        CObjectType* object = Object_Get(index);
        if (object == nullptr || object->m_Instances.tally == nullptr) continue;
        object->m_Instances.ActivityChanged(instance, active);
        tallied[kept++] = index;
    }
    tallied.resize(kept);
}

const char* Object_GetName(int index) {
    const CObjectType* object = Object_Get(index);
    if (object == nullptr) return "<undefined>";
    return object->GetName() != nullptr ? object->GetName() : "";
}

int Object_Find(const char* name) {
    if (name == nullptr) return -1;
    if (!Table().byNameValid) {
        Table().byName.clear();
        Object_ForEachInTableOrder([](CObjectType* o) {
            if (o->GetName() != nullptr) Table().byName.emplace(o->GetName(), o->m_index);
        });
        Table().byNameValid = true;
    }
    const auto it = Table().byName.find(name);
    return it != Table().byName.end() ? it->second : -1;
}

void Object_NamesChanged() { Table().byNameValid = false; }

void Object_SetCount(int count) {
    if (count < 0) count = 0;
    for (size_t i = size_t(count); i < Table().objects.size(); ++i) Free(i);
    Table().objects.resize(size_t(count), nullptr);
}

void Object_Register(CObjectType* object) {
    if (object == nullptr || object->m_index < 0) return;
    const size_t index = size_t(object->m_index);
    if (index >= Table().objects.size()) Table().objects.resize(index + 1, nullptr);
    if (Table().objects[index] != object) Free(index);
    Table().objects[index] = object;
    Table().byNameValid = false;
    Object_EventsChanged();
}

void Object_Unregister(CObjectType* object) {
    if (object == nullptr) return;
    if (Object_Get(object->m_index) == object) Table().objects[size_t(object->m_index)] = nullptr;
    Table().byNameValid = false;
    Object_EventsChanged();
}

int Object_Add() {
    const int index = Object_Count();
    CObjectType* object = new CObjectType(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    object->SetName(name);
    Object_Register(object);
    return index;
}

void Object_Delete(int index) {
    if (Object_Exists(index)) Free(size_t(index));
}

void Object_EventsChanged() {
    ++Table().handlerGeneration;
    // What the machine keeps of the handlers found (event_inherited's call
    // entries) holds under the run forms' value.
    VM_FormsChanged();
}

void Object_FreeRetired() {
    Object_EventsChanged();
    for (CObjectType* o : Table().retired) delete o;
    Table().retired.clear();
}

void Object_LinkParents() {
    Object_EventsChanged();
    Object_ForEachInTableOrder([](CObjectType* o) {
        if (o->m_parentIndex >= 0 && o->m_parentIndex <= 99999)
            if (CObjectType* parent = Object_Get(o->m_parentIndex)) {
                parent->KeepOwnListApart();
                o->m_pParent = parent;
            }
    });
}

bool Object_Prepare() {
    DebugConsole->Output("Preparing %d objects:\n", Object_Count());
    bool ok = true;
    const SEventGlobals saved = Game().event;
    Object_ForEachInTableOrder([&](CObjectType* o) {
        if (!ok) return;
        DebugConsole->Output("\tObjects %d: %s\n", o->m_index, Object_GetName(o->m_index));
        Game().event.object = o->m_index;
        for (int type = 0; type < kEventTypeCount && ok; ++type) {
            const SObjectEvents& list = o->m_events[type];
            for (int32_t subtype = 0; subtype < list.count && ok; ++subtype) {
                CEvent* event = list.events[subtype];
                if (event == nullptr || !event->IsPresent()) continue;
                Game().event.type = type;
                Game().event.number = subtype;
                ok = event->Compile();
            }
        }
    });
    Game().event = saved;
    if (!ok) return false;
    Object_LinkParents();
    return true;
}

void Object_ClearInstanceLists() {
    for (CObjectType* o : Table().objects) {
        if (o == nullptr) continue;
        o->ClearInstanceLists();
    }
}

void Object_Shutdown() {
    // Every object goes: no parent pointer needs mending.
    for (CObjectType* o : Table().objects)
        if (o != nullptr) Detach(o, false);
    for (CObjectType* o : Table().objects) delete o;
    Table().objects.clear();
    Object_FreeRetired();  // the handlers found go too
    Table().byName.clear();
    Table().byNameValid = false;
    Table().debugFlags = 0;
    Table().tallied.clear();
}

void Object_Init() { Object_Shutdown(); }

void Object_Install() {
    GameData_SetChunkReader(ChunkId("OBJT"), Object_Load);
    GameData_SetReset(RESET_OBJECTS, Object_Init);
    GameData_SetPrepare(PREPARE_OBJECTS, Object_Prepare);
}
