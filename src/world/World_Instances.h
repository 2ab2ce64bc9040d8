// The object table, the instance-id table, the current room and the pending
// instance lists: the world's side of script/World_Access.h.
#pragma once

#include "script/World_Access.h"

// The room being run; null before the first room.
extern CGameRoom* Run_Room;

// Instances whose object changed this step (instance_change), and instances
// waiting to be activated; both applied after each stage of a step.
extern SInstanceArray g_InstanceChangeArray;
extern SInstanceArray g_InstanceActivateArray;

// Table maintenance: entering and leaving the object table and the
// instance-id table.
void Object_Register(CObjectType* object);
void Object_Unregister(CObjectType* object);
void Instance_Register(CGameInstance* instance);
void Instance_Unregister(CGameInstance* instance);

// The world's implementation of the script engine's access; start-up
// installs it in g_WorldAccess (World_InstallAccess).
IWorldAccess* World_Access();
void World_InstallAccess();
