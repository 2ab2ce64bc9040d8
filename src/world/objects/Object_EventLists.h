// The tables the step stages use to find quickly which objects react to an
// event: per event type and subtype the indices of the objects that have it
// (own or inherited), and the object pairs that have collision events.
// Rebuilt at every game start and after object_set_parent and
// object_event_clear.
#pragma once

#include <cstdint>
#include <vector>

#include "world/objects/World_Object.h"

constexpr int kEventListSubtypes = 256;

// The objects, in index order, that react to (type, subtype); empty outside
// the listed ranges (create and destroy only subtype 0; alarms 0-12; steps
// 0-16; draw 0-77; keys 0-255; mouse and other 0-128; collisions and type 11
// none).
const std::vector<int32_t>& Object_EventList(int type, int subtype);

// A pair of objects that have a collision event with each other (either way
// round), each unordered pair once, in the order first found.
struct SCollisionPair {
    int32_t first;
    int32_t second;
    CObjectType* firstObject;  // null when the index names no object
    CObjectType* secondObject;
};
const std::vector<SCollisionPair>& Object_CollisionPairs();

// The game's lists (CGame::eventLists). The lists keep their capacity
// across rebuilds; only their contents go.
struct SEventLists {
    std::vector<int32_t> lists[kEventTypeCount][kEventListSubtypes];
    std::vector<SCollisionPair> pairs;
    const std::vector<int32_t> none{};  // what a type or subtype outside the lists has
};

void Object_BuildEventLists();
// Drops an object index from every list and every pair naming it (the
// object is being freed).
void Object_ForgetInEventLists(int index);
void Object_FreeEventLists();
