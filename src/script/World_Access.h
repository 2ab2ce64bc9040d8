// The world as the script engine sees it: instances, object types, the
// current room and the pending instance lists (variable access through an
// object index, `all` or an instance id, and with-loops). This is the only
// part of the world the engine knows. The world subsystem extends these
// types, keeps the tables and installs its implementation of IWorldAccess at
// start-up; the null implementation has no room, objects or instances.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "script/World_Room.h"

class CVariableList;

class CGameInstance {
public:
    int32_t i_id = 0;
    int32_t i_objectIndex = -1;
    bool i_marked = false;       // marked for destruction
    bool i_deactivated = false;
    CVariableList* m_pVariables = nullptr;   // the instance's own variables
    CGameInstance* m_pNextActive = nullptr;  // next in the room's active-instance list

    // Neither marked for destruction nor deactivated.
    bool IsActive() const { return !i_marked && !i_deactivated; }
};

// A growable array of instance pointers with a count.
struct SInstanceArray {
    CGameInstance** items = nullptr;
    int count = 0;
    int capacity = 0;

    void Add(CGameInstance* instance);
    // Appends the instance unless it is already there.
    void AddUnique(CGameInstance* instance);
    // Removes every entry of the instance, keeping the order of the rest.
    void Remove(CGameInstance* instance);
    void Clear();
};

class CObjectType {
public:
    int32_t m_index = -1;
    // The instances of this object and of all its child objects, oldest first.
    SInstanceArray m_Instances;
};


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
    return room != nullptr ? room->m_pFirstActive : nullptr;
}
