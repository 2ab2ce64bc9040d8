// The instance-id table and the instance ids.
#pragma once

#include <cstdint>

#include "world/run/Game.h"

class CGameInstance;

// The next instance id, after the game's lastInstanceId (world/run/Game.h).
// Ids are never reused. The game's eventPassCounter stamps new instances.
int32_t Instance_NewId();

// The instance of an id; null for a negative or unknown id.
CGameInstance* Instance_Find(int32_t id);
// Enters the instance under its id (replacing what was there), and takes it
// out when the id maps to it.
void Instance_Register(CGameInstance* instance);
void Instance_Unregister(CGameInstance* instance);
// Takes the id out, freeing its instance when asked.
void Instance_RemoveId(int32_t id, bool free);
// Empties the table, freeing every instance in it when asked.
void Instance_ClearTable(bool free);
int Instance_TableCount();
