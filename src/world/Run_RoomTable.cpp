// The run loop's table over the game's rooms: run-time copies made from the
// room definitions, their speed, persistence, creation code and background
// scrolling. Instances come with the instances subsystem: until then a room
// holds none.
#include "world/Room_Table.h"

#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "script/World_Room.h"
#include "value/SValue.h"
#include "world/Room_Main.h"

namespace {

class CRunRoomTable : public IRoomTable {
public:
    int Count() override { return Room_Count(); }
    CGameRoom* Create(int index) override {
        CGameRoom* definition = Room_Get(index);
        if (definition == nullptr) return nullptr;
        auto* room = new CGameRoom();
        room->Assign(*definition, true);
        return room;
    }
    void Destroy(CGameRoom* room) override { delete room; }
    bool IsPersistent(CGameRoom* room) override { return room->m_persistent; }
    int Speed(CGameRoom* room) override { return room->m_speed; }
    void SetSpeed(CGameRoom* room, int speed) override { room->m_speed = speed; }
    bool RunCreationCode(CGameRoom* room) override {
        if (!room->m_code) return false;
        // A stand-in instance at (0, 0) with id 0 and object 0 runs it.
        CGameInstance self;
        self.i_id = 0;
        self.i_objindex = 0;
        SValue result = SValue_Real(0);
        Code_ExecuteAndReport(&self, &self, room->m_code.get(), &result);
        SValue_Free(&result);
        return true;
    }
    void ScrollBackgrounds(CGameRoom* room) override { room->ScrollBackgrounds(); }
};
CRunRoomTable g_table;

}  // namespace

IRoomTable* Run_RoomTable() { return &g_table; }
