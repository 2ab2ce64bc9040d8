// The room table: the room definitions with their names by room index, the
// room order of the game's header, the last instance and tile ids given,
// and the preparation of the rooms' creation code.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gamedata/GameData_View.h"
#include "gamedata/Resource_List.h"
#include "world/rooms/World_Room.h"

// The game's room table (CGame::roomTable).
struct SRoomTable {
    CResourceList<CGameRoom> rooms;
    std::vector<int32_t> order;
    int32_t lastTileId = 0;
    // The texts of creation code set at run time, kept as long as the game:
    // rooms point into them.
    std::set<std::string> creationTexts;
};

// Registers the ROOM reader, the reset and the preparation with the
// game-data loader.
void Room_Install();

// Empties the table, the names and the order, and frees the global code
// list that holds the records' creation code.
void Room_Init();
// ROOM: fills the table. False (failure recorded) when the chunk is damaged.
bool Room_Load(CDataView& view, const SChunk& chunk);
// The room order: room indices in play order.
void Room_LoadOrder(const int32_t* rooms, uint32_t count);
int Room_Count();
bool Room_Exists(int index);
CGameRoom* Room_Get(int index);
// "<undefined>" when the room does not exist.
const char* Room_GetName(int index);
int Room_Find(const char* name);
// The first and last room of the order; -1 when the order is empty.
int Room_First();
int Room_Last();
// The room before or after `room` in the order; -1 for the first (previous),
// the last (next), or a room not in the order.
int Room_Previous(int room);
int Room_Next(int room);
// Appends an empty room named "__newroom<index>"; its index.
int Room_Add();
// Appends a copy of a room (owning copies of its records) under a new
// name; -1 when the room does not exist.
int Room_Duplicate(int index);
// Puts a new room, a copy of `source` with its instances made, in slot
// `index`; false unless both rooms exist.
bool Room_Assign(int index, int source);

// Gives the room new creation code from a text (kept for the rest of the
// game) and compiles it; empty or null text leaves the room without code,
// and so does a text that does not compile (the error is shown).
void Room_SetCreationCode(CGameRoom* room, const char* text);

// The last instance id and tile id given; the next ids follow them.
void Room_SetInstanceIdCounter(int32_t id);
void Room_SetTileIdCounter(int32_t id);
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();
int32_t Room_LastInstanceId();
int32_t Room_LastTileId();

// Compiles the rooms' creation code and their instance records' creation
// code (games with source only); false when any compilation failed.
bool Room_Prepare();
// Empties table, order and names (shut-down).
void Room_Free();
