// The object table: lookups by index and name, run-time additions and
// removals, the preparation of the events, and the registration with the
// game-data loader.
#include "world/objects/Object_Main.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/objects/Object_EventLists.h"
#include "world/instances/World_Instances.h"

uint32_t g_ObjectDebugFlags = 0;

namespace {

// One slot per object index (null where the index is empty). Table order is
// the order of a hash of 512 buckets keyed by index, nodes appended at the
// tail: bucket by bucket, indices ascending within a bucket.
constexpr int kTableBuckets = 512;
std::vector<CObjectType*> g_objects;

// Before an object is freed: its instances leave its lists and its
// ancestors' and lose it as their object (also with an object change
// pending), the objects it is the parent of lose their parent pointer, and
// the per-event lists and collision pairs forget it.
void Detach(CObjectType* object, bool children) {
    while (object->m_OwnInstances.count > 0) {
        CGameInstance* i = object->m_OwnInstances.items[0];
        object->RemoveInstance(i);
        if (i->i_object == object) i->i_object = nullptr;
        if (i->PreviousObject() == object) i->SetPreviousObject(nullptr);
    }
    for (int k = 0; k < g_InstanceChangeArray.count; ++k) {
        CGameInstance* i = g_InstanceChangeArray.items[k];
        if (i->i_object == object) i->i_object = nullptr;
        if (i->PreviousObject() == object) i->SetPreviousObject(nullptr);
    }
    if (children)
        for (CObjectType* o : g_objects)
            if (o != nullptr && o->m_pParent == object) o->m_pParent = nullptr;
    Object_ForgetInEventLists(object->m_index);
}

// Name to the first object of that name in table order, made when first
// asked for after a change of the table or of a name (the keys are the
// objects' own texts).
std::unordered_map<std::string_view, int> g_byName;
bool g_byNameValid = false;

void Free(size_t index) {
    CObjectType* object = g_objects[index];
    if (object == nullptr) return;
    g_byNameValid = false;
    g_objects[index] = nullptr;
    Detach(object, true);
    delete object;
}

}  // namespace

int Object_TableBuckets() { return kTableBuckets; }

int Object_Count() { return int(g_objects.size()); }

CObjectType* Object_Get(int index) {
    return index >= 0 && size_t(index) < g_objects.size() ? g_objects[size_t(index)] : nullptr;
}

bool Object_Exists(int index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int index) {
    const CObjectType* object = Object_Get(index);
    if (object == nullptr) return "<undefined>";
    return object->GetName() != nullptr ? object->GetName() : "";
}

int Object_Find(const char* name) {
    if (name == nullptr) return -1;
    if (!g_byNameValid) {
        g_byName.clear();
        Object_ForEachInTableOrder([](CObjectType* o) {
            if (o->GetName() != nullptr) g_byName.emplace(o->GetName(), o->m_index);
        });
        g_byNameValid = true;
    }
    const auto it = g_byName.find(name);
    return it != g_byName.end() ? it->second : -1;
}

void Object_NamesChanged() { g_byNameValid = false; }

void Object_SetCount(int count) {
    if (count < 0) count = 0;
    for (size_t i = size_t(count); i < g_objects.size(); ++i) Free(i);
    g_objects.resize(size_t(count), nullptr);
}

void Object_Register(CObjectType* object) {
    if (object == nullptr || object->m_index < 0) return;
    const size_t index = size_t(object->m_index);
    if (index >= g_objects.size()) g_objects.resize(index + 1, nullptr);
    if (g_objects[index] != object) Free(index);
    g_objects[index] = object;
    g_byNameValid = false;
}

void Object_Unregister(CObjectType* object) {
    if (object == nullptr) return;
    if (Object_Get(object->m_index) == object) g_objects[size_t(object->m_index)] = nullptr;
    g_byNameValid = false;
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

void Object_LinkParents() {
    Object_ForEachInTableOrder([](CObjectType* o) {
        if (o->m_parentIndex >= 0 && o->m_parentIndex <= 99999)
            if (CObjectType* parent = Object_Get(o->m_parentIndex)) o->m_pParent = parent;
    });
}

bool Object_Prepare() {
    DebugConsole->Output("Preparing %d objects:\n", Object_Count());
    bool ok = true;
    const SEventGlobals saved = g_CurrentEvent;
    Object_ForEachInTableOrder([&](CObjectType* o) {
        if (!ok) return;
        DebugConsole->Output("\tObjects %d: %s\n", o->m_index, Object_GetName(o->m_index));
        g_CurrentEvent.object = o->m_index;
        for (int type = 0; type < kEventTypeCount && ok; ++type) {
            const SObjectEvents& list = o->m_events[type];
            for (int32_t subtype = 0; subtype < list.count && ok; ++subtype) {
                CEvent* event = list.events[subtype];
                if (event == nullptr || !event->IsPresent()) continue;
                g_CurrentEvent.type = type;
                g_CurrentEvent.number = subtype;
                ok = event->Compile();
            }
        }
    });
    g_CurrentEvent = saved;
    if (!ok) return false;
    Object_LinkParents();
    return true;
}

void Object_ClearInstanceLists() {
    for (CObjectType* o : g_objects) {
        if (o == nullptr) continue;
        o->m_OwnInstances.Clear();
        o->m_Instances.Clear();
    }
}

void Object_Shutdown() {
    // Every object goes: no parent pointer needs mending.
    for (CObjectType* o : g_objects)
        if (o != nullptr) Detach(o, false);
    for (CObjectType* o : g_objects) delete o;
    g_objects.clear();
    g_byName.clear();
    g_byNameValid = false;
    g_ObjectDebugFlags = 0;
}

void Object_Init() { Object_Shutdown(); }

void Object_Install() {
    GameData_SetChunkReader(ChunkId("OBJT"), Object_Load);
    GameData_SetReset(RESET_OBJECTS, Object_Init);
    GameData_SetPrepare(PREPARE_OBJECTS, Object_Prepare);
}
