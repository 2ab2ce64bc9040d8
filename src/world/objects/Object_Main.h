// The object table: every object type of the game by index, filled from the
// OBJT chunk and grown by object_add; lookups, the preparation of the
// objects' events and the instance lists of every object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamedata/GameData_View.h"
#include "world/objects/World_Object.h"

// A handler found along an object's parent chain (Event_FindHandler): it
// holds while its generation is the table's.
struct SHandlerEntry {
    int32_t object = -1, type = -1, subtype = -1;
    int32_t foundIn = -1;     // where the handler was found, -1 for none
    CEvent* event = nullptr;  // null: the object has no handler for it
    uint64_t generation = 0;
};

// The game's object table (CGame::objectTable).
struct SObjectTable {
    // One slot per object index (null where the index is empty).
    std::vector<CObjectType*> objects;
    // Name to the first object of that name in table order, made when first
    // asked for after a change of the table or of a name (the keys are the
    // objects' own texts).
    std::unordered_map<std::string_view, int> byName;
    bool byNameValid = false;
    // Bit 31 of object sprite words, gathered for the debug overlay.
    uint32_t debugFlags = 0;
    // Objects deleted while code may still be running in their events:
    // out of the table, freed by Object_FreeRetired.
    std::vector<CObjectType*> retired;
    // The objects whose with-children list keeps a tally (SInstanceTally,
    // World_Instance.h); an index whose object is gone or keeps none is
    // dropped when next met.
    std::vector<int32_t> tallied;
    // The list entries the counting and finding of an object's active
    // instances have looked at, for tests that count work.
    uint64_t tallyVisits = 0;
    // The handlers last found, by object, type and subtype (a small table,
    // one place per key); any change of the objects, their parents or their
    // events moves the generation on (Object_EventsChanged), which drops
    // every entry.
    std::array<SHandlerEntry, 64> handlers{};
    uint64_t handlerGeneration = 1;
};

// An object, a parent or an event was added, changed or taken away: the
// handlers found so far are looked up again, here and by the machine (the
// run forms' value moves on).
void Object_EventsChanged();

// Empties the table (before the OBJT chunk is read).
void Object_Init();
// OBJT: reads every entry. False (failure recorded in the view) when the
// chunk is damaged.
bool Object_Load(CDataView& view, const SChunk& chunk);
// Resolves every parent pointer.
void Object_LinkParents();
// Compiles every event (games with source); false at the first failure.
bool Object_Prepare();

// The number of index slots (some may be empty).
int Object_Count();
bool Object_Exists(int index);
// "<undefined>" when the object does not exist.
const char* Object_GetName(int index);
// The first object of exactly that name in table order, -1 when none.
int Object_Find(const char* name);
// An object's name has changed (Object_Find looks again).
void Object_NamesChanged();
// The object of an index, null when none.
CObjectType* Object_Get(int index);
// The tally of the object's with-children list (kept from now on), for
// counting and finding its active instances without walking the list.
SInstanceTally& Object_InstanceTally(CObjectType* object);
// The instance was active (neither marked nor deactivated) or not before a
// change of its flags: the room list and every tallied list that hold it
// follow. Every write of i_marked or i_deactivated of an instance in a room
// list goes through here.
void Object_InstanceActivityChanged(const CGameInstance* instance, bool wasActive);
// Visits the objects in table order (the order of the table's 512 buckets).
template <typename Visit>
void Object_ForEachInTableOrder(Visit visit);

// A new empty object "__newobject<index>" at the next index; its index.
int Object_Add();
// Takes the object out of the table; it is freed by the next
// Object_FreeRetired, once no code of its events can be running.
void Object_Delete(int index);
// Frees the objects deleted since the last call (at the start of a frame's
// steps, and when the table is emptied).
void Object_FreeRetired();
// Gives the object another parent (-1 none; the caller has checked that it
// exists and closes no loop): the instances of the object and of its
// descendants move to the with-children lists of the new ancestors.
void Object_SetParent(CObjectType* object, int32_t parent);
// The object's parent is going away: the instances of the object and of its
// descendants leave the with-children lists of its former ancestors, and it
// keeps the parent index the game gave it.
void Object_LoseParent(CObjectType* object);

// Sets the number of index slots (new slots empty; objects beyond it freed).
void Object_SetCount(int count);
// Enters an object under its index, the table taking it (the count grows to
// cover it), and takes one out without freeing it.
void Object_Register(CObjectType* object);
void Object_Unregister(CObjectType* object);

// Empties both instance lists of every object (before a saved game's rooms
// are read).
void Object_ClearInstanceLists();
// Frees the table and every object.
void Object_Shutdown();

// Registers the OBJT reader, the object reset and Object_Prepare with the
// game-data loader.
void Object_Install();

// Calls visit for the object and then each ancestor by parent index, nearest
// first, until visit answers true (then true) or the chain ends (false). A
// loop of parents ends after as many steps as there are objects.
template <typename Visit>
bool Object_WalkChain(const CObjectType* object, Visit visit);

// ---- implementation ----
template <typename Visit>
bool Object_WalkChain(const CObjectType* object, Visit visit) {
    int steps = Object_Count() + 1;
    while (object != nullptr && steps-- > 0) {
        if (visit(object)) return true;
        object = object->m_parentIndex >= 0 ? Object_Get(object->m_parentIndex) : nullptr;
    }
    return false;
}

int Object_TableBuckets();
template <typename Visit>
void Object_ForEachInTableOrder(Visit visit) {
    const int count = Object_Count();
    const int buckets = Object_TableBuckets();
    for (int b = 0; b < buckets && b < count; ++b)
        for (int i = b; i < count; i += buckets)
            if (CObjectType* object = Object_Get(i)) visit(object);
}

// Takes the instances out of their objects' lists as RemoveInstance does,
// walking each list once.
void Object_RemoveInstances(std::vector<CGameInstance*> instances);

// Takes instances that are about to be freed out of their objects' lists
// (also those of a pending object change), walking each list once, and
// clears their object links so that freeing them searches no list again.
void Object_ForgetInstances(const std::vector<CGameInstance*>& instances,
                            const std::function<bool(const CGameInstance*)>& leaving);
