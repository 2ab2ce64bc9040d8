// Instances, object types, the current room and the pending instance lists
// as the script engine reads them (variable access through an object index,
// `all` or an instance id). The world subsystem extends these types and
// keeps the tables; the lookups below are its services.
#pragma once

#include <cstdint>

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

class CGameRoom {
public:
    CGameInstance* m_pFirstActive = nullptr;  // the active-instance list
};

// The room being run; null before the first room.
extern CGameRoom* Run_Room;

// Instances whose object changed this step (instance_change), and instances
// waiting to be activated; both applied after each stage of a step.
extern SInstanceArray g_InstanceChangeArray;
extern SInstanceArray g_InstanceActivateArray;

// The object type of an object index, null when missing.
CObjectType* Object_FindByIndex(int objectIndex);

// The instance of an id, null for a negative or unknown id.
CGameInstance* Instance_FindById(int id);

// Table maintenance: entering and leaving the object table and the
// instance-id table.
void Object_Register(CObjectType* object);
void Object_Unregister(CObjectType* object);
void Instance_Register(CGameInstance* instance);
void Instance_Unregister(CGameInstance* instance);
