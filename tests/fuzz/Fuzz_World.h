// The small world the script fuzz targets run code in: one object type (0),
// a room and five instances, ids 100000 to 100004: self and other of object
// 1, then the room's three of object 0. Made at the first call, after the
// target's own set-up, and kept for the process.
#pragma once

#include "script/Variable_Main.h"
#include "world/instances/World_Instances.h"

inline CGameInstance* FuzzWorld_Instances() {
    // Held here so that the leak check finds them reachable.
    static CObjectType& object = *new CObjectType(0);
    static CGameRoom& room = *new CGameRoom;
    static CGameInstance* const instances = [] {
        auto* made = new CGameInstance[5];
        object.m_index = 0;
        Object_Register(&object);
        Game().room = &room;
        for (int i = 0; i < 5; ++i) {
            made[i].i_id = 100000 + i;
            made[i].i_objindex = i < 2 ? 1 : 0;
            made[i].i_variables = new CVariableList;
            Instance_Register(&made[i]);
            if (i >= 2) {
                object.m_Instances.Add(&made[i]);
                room.m_Active.Append(&made[i]);
            }
        }
        return made;
    }();
    return instances;
}
