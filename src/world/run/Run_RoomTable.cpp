// The run loop's run-time copies of the rooms: made from the room
// definitions with their instances, the instances of a kept room leaving
// and rejoining the world, and creation code.
#include "world/rooms/Room_Table.h"

#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/Instance_Table.h"
#include "world/objects/World_Object.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"
#include "world/run/Game.h"

CGameRoom* RoomTable_Create(int index) {
    CGameRoom* definition = Room_Get(index);
    if (definition == nullptr) return nullptr;
    auto* room = new CGameRoom();
    room->Assign(*definition, true);
    return room;
}

void RoomTable_Rejoin(CGameRoom* room) {
    for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next) {
        if (CObjectType* object = i->Object()) object->AddInstance(i);
        Instance_Register(i);
    }
    // The deactivated ones stay out of their objects' lists.
    for (CGameInstance* i = room->m_Deactivated.first; i != nullptr; i = i->i_next) Instance_Register(i);
}

void RoomTable_Keep(CGameRoom* room) {
    for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next) {
        if (i->i_marked || i->i_deactivated || i->i_persistent) continue;
        if (CObjectType* object = i->Object()) object->RemoveInstance(i);
        Instance_Unregister(i);
    }
    // The deactivated ones (out of their objects' lists already) leave the id
    // table too: while the room is away nothing reaches them, nor activates
    // one by its id from another room.
    for (CGameInstance* i = room->m_Deactivated.first; i != nullptr; i = i->i_next) Instance_Unregister(i);
}

void RoomTable_RunCreatedInstances(CGameRoom* room) {
    // The list is taken first: a create event may enter another room.
    const std::vector<int32_t> pending = std::move(room->m_pendingCreation);
    room->m_pendingCreation.clear();
    for (const int32_t id : pending) {
        CGameInstance* instance = Instance_Find(id);
        if (instance == nullptr) continue;
        if (instance->i_carriedover) {
            instance->i_carriedover = false;
            continue;
        }
        if (instance->i_marked) continue;
        PerformEvent(instance, instance, instance->i_objindex, EVENT_CREATE, 0);
        instance->i_created = true;
        if (instance->CreationCode() != nullptr && !instance->i_marked) {
            SValue result = SValue_Real(0);
            Code_ExecuteAndReport(instance, instance, instance->CreationCode(), &result);
            SValue_Free(&result);
        }
    }
}

bool RoomTable_RunCreationCode(CGameRoom* room) {
    if (!room->m_code) return false;
    // A stand-in instance at (0, 0) with id 0 and object 0 runs it; it
    // has its own variables but is in no object's lists.
    CGameInstance self(0, 0, 0, 0, false);
    SValue result = SValue_Real(0);
    Code_ExecuteAndReport(&self, &self, room->m_code.get(), &result);
    SValue_Free(&result);
    // A change the code made to it (its depth, its object) concerns it
    // alone: it leaves the pending changes as it goes.
    for (SInstanceArray* pending : Game().PendingChanges()) pending->Remove(&self);
    return true;
}
