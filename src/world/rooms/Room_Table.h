// The run loop's run-time copies of the rooms, made from the room
// definitions (world/rooms/Room_Main.h) with their instances: a copy's
// instances leaving and rejoining the world when a persistent room is kept
// and entered again, and the creation code of a new copy and its instances.
// A copy is freed with delete; its speed and persistence are its own fields.
#pragma once

class CGameRoom;

// A new run-time copy of room `index` with the instances of its stored
// records (their create events not yet run); null when there is no such room.
CGameRoom* RoomTable_Create(int index);
// A persistent room entered again: its active instances rejoin their
// objects' lists and the instance-id table.
void RoomTable_Rejoin(CGameRoom* room);
// A persistent room being left: its remaining instances leave their
// objects' lists and the instance-id table; the copy keeps them.
void RoomTable_Keep(CGameRoom* room);
// A new room's instances made from its records: each one's create event
// then its creation code, in record order (carried-over and removed
// instances skipped).
void RoomTable_RunCreatedInstances(CGameRoom* room);
// Runs the room's creation code (as a temporary instance); false when the
// room has none.
bool RoomTable_RunCreationCode(CGameRoom* room);
