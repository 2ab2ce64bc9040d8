// The world's side of script/World_Access.h: the current room, the pending
// room change and the pending instance lists, and the implementation of the
// engine's access that start-up installs.
#pragma once

#include <cstdint>

#include "script/World_Access.h"
#include "world/instances/Instance_Table.h"  // Instance_Register, Instance_Find
#include "world/instances/World_Instance.h"
#include "world/objects/Object_Main.h"  // Object_Register, Object_Get
#include "world/objects/World_Object.h"
#include "world/rooms/World_Room.h"
#include "world/run/Game.h"

// The current room, the pending room change and the instance change lists
// are the game's (CGame::room, newRoom, objectChanges, depthChanges and
// activationChanges in world/run/Game.h).

// The world's implementation of the script engine's access; start-up
// installs it in g_WorldAccess (World_InstallAccess).
IWorldAccess* World_Access();
void World_InstallAccess();
// Points the world's implementation at the game being run (Game_SetCurrent).
void World_FollowGame();
