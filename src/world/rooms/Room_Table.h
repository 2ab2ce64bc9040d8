// What the run loop needs of the rooms: the room definitions and their
// run-time copies. Start-up installs the table over the rooms of the game
// (Run_RoomTable); the parts that need instances do nothing until the
// instances subsystem fills them. The null table has no rooms (the game runs
// with no current room at speed 60).
#pragma once

#include <cstdint>

#include "foundation/Service.h"

class CGameRoom;

class IRoomTable {
public:
    virtual ~IRoomTable() = default;
    // The number of room definitions.
    virtual int Count() { return 0; }
    // A new run-time copy of room `index` with the instances of its stored
    // records (their create events not yet run); null when there is no such room.
    virtual CGameRoom* Create(int index) { return nullptr; }
    virtual void Destroy(CGameRoom* room) {}
    virtual bool IsPersistent(CGameRoom* room) { return false; }
    virtual int Speed(CGameRoom* room) { return 60; }
    virtual void SetSpeed(CGameRoom* room, int speed) {}
    // A persistent room entered again: its active instances rejoin their
    // objects' lists and the instance-id table.
    virtual void Rejoin(CGameRoom* room) {}
    // A persistent room being left: its remaining instances leave their
    // objects' lists and the instance-id table; the copy keeps them.
    virtual void Keep(CGameRoom* room) {}
    // Sizes the window for the room.
    virtual void SizeWindow(CGameRoom* room) {}
    // A new room's instances made from its records: each one's create event
    // then its creation code, in record order (carried-over and removed
    // instances skipped).
    virtual void RunCreatedInstances(CGameRoom* room) {}
    // Runs the room's creation code (as a temporary instance); false when the
    // room has none.
    virtual bool RunCreationCode(CGameRoom* room) { return false; }
    // Moves instances between the active and deactivated lists.
    virtual void ApplyActivation(CGameRoom* room) {}
    // Frees the instances of the room marked for removal.
    virtual void FreeMarked(CGameRoom* room) {}
    virtual void Draw(CGameRoom* room) {}
    virtual void ScrollBackgrounds(CGameRoom* room) {}
};
extern TService<IRoomTable> g_RoomTable;


// The table over the game's rooms (world/rooms/Room_Main.h) that start-up installs.
IRoomTable* Run_RoomTable();
