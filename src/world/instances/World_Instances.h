// The world's side of script/World_Access.h: the current room, the pending
// room change and the pending instance lists, and the implementation of the
// engine's access that start-up installs.
#pragma once

#include <cstdint>

#include "script/World_Access.h"
#include "world/instances/Instance_Table.h"  // Instance_Register, Instance_Find
#include "world/objects/Object_Main.h"     // Object_Register, Object_Get

// The room being run; null before the first room.
extern CGameRoom* Run_Room;
// The pending room change: -1 none, -100 end the game, -200 restart it, -300
// load a game, -400 quit; 0 and above go to that room. 0 until the first
// room is entered.
extern int32_t New_Room;

// Instances whose object changed during a stage (instance_change), instances
// whose depth changed, and instances whose activation changed; applied after
// each stage of a step. The activation change is pending while its list is
// not empty.
extern SInstanceArray g_InstanceChangeArray;
extern SInstanceArray g_InstanceDepthChangeArray;
extern SInstanceArray g_InstanceActivateArray;

// The world's implementation of the script engine's access; start-up
// installs it in g_WorldAccess (World_InstallAccess).
IWorldAccess* World_Access();
void World_InstallAccess();
