// The world as the script engine sees it: instances by id, the current
// room's instances and the instances of an object type, with the pending
// lists (variable access through an object index, `all` or an instance id,
// and with-loops). This is the only part of the world the engine knows. The
// world installs its implementation of IWorldAccess at start-up; the null
// implementation has no room, objects or instances.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "script/Script_Instance.h"

// The instance sets the engine walks by position.
enum EInstanceSet : uint8_t {
    INSTANCES_OF_OBJECT,    // the object's instances and those of its children, oldest first
    INSTANCES_CHANGED,      // whose object changed this step (instance_change)
    INSTANCES_TO_ACTIVATE,  // waiting to be activated
};

class IWorldAccess {
public:
    virtual ~IWorldAccess() = default;
    // The instance of an id, null for a negative or unknown id.
    virtual CInstance* FindInstance(int id) { return nullptr; }
    // The current room's active list: its first instance after null, else
    // the one after the given instance; null at the end or without a room.
    virtual CInstance* ActiveAfter(CInstance* instance) { return nullptr; }
    // The size of a set and its entry at a position (null outside it). The
    // object index chooses the object for INSTANCES_OF_OBJECT (an unknown
    // object has none) and is ignored by the pending sets, which hold
    // instances of any object.
    virtual int InstanceCount(EInstanceSet set, int objectIndex) { return 0; }
    virtual CInstance* InstanceAt(EInstanceSet set, int objectIndex, int position) { return nullptr; }
};
extern TService<IWorldAccess> g_WorldAccess;

inline CInstance* Instance_FindById(int id) { return g_WorldAccess->FindInstance(id); }
// The head of the current room's active-instance list; null without a room.
inline CInstance* Room_ActiveList() { return g_WorldAccess->ActiveAfter(nullptr); }
