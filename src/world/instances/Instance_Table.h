// The instance-id table, the instance id counter and the event-pass counter.
#pragma once

#include <cstdint>

class CGameInstance;

// The largest instance id given so far; a new instance takes the next one.
// Set from the game header when the data file is read. Ids are never reused.
extern int32_t g_InstanceLastId;
int32_t Instance_NewId();

// The process-wide event-pass counter: every stage pass takes its value as
// the pass stamp and then increments it; a new instance takes its current
// value as its stamp, so a pass skips the instances created while it runs.
extern uint64_t g_EventPassCounter;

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
