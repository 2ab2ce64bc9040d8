// The world as the script engine sees it: instances, object types, the
// current room and the pending instance lists (variable access through an
// object index, `all` or an instance id, and with-loops). This is the only
// part of the world the engine knows. The records are declared in
// World_Instance.h, World_Object.h and World_Room.h; the world defines their
// operations, keeps the tables and installs its implementation of
// IWorldAccess at start-up; the null implementation has no room, objects or
// instances.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "script/World_Instance.h"
#include "script/World_Object.h"
#include "script/World_Room.h"

class IWorldAccess {
public:
    virtual ~IWorldAccess() = default;
    // The room being run; null before the first room.
    virtual CGameRoom* Room() { return nullptr; }
    // The object type of an object index, null when missing.
    virtual CObjectType* FindObject(int objectIndex) { return nullptr; }
    // The instance of an id, null for a negative or unknown id.
    virtual CGameInstance* FindInstance(int id) { return nullptr; }
    // Instances whose object changed this step (instance_change), and
    // instances waiting to be activated; both applied after each stage of a step.
    virtual const SInstanceArray& ChangedInstances() { return s_noInstances; }
    virtual const SInstanceArray& PendingActivations() { return s_noInstances; }

private:
    static inline const SInstanceArray s_noInstances{};
};
extern TService<IWorldAccess> g_WorldAccess;

inline CObjectType* Object_FindByIndex(int objectIndex) { return g_WorldAccess->FindObject(objectIndex); }
inline CGameInstance* Instance_FindById(int id) { return g_WorldAccess->FindInstance(id); }
// The head of the current room's active-instance list; null without a room.
inline CGameInstance* Room_ActiveList() {
    CGameRoom* room = g_WorldAccess->Room();
    return room != nullptr ? room->m_Active.first : nullptr;
}
