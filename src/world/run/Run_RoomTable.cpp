// The run loop's table over the game's rooms: run-time copies made from the
// room definitions with their instances, their speed, persistence, the
// instances of a kept room leaving and rejoining the world, creation code,
// activation, removal and background scrolling.
#include "world/rooms/Room_Table.h"

#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "script/World_Room.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/Instance_Table.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "script/World_Object.h"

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
    void Rejoin(CGameRoom* room) override {
        for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next) {
            if (i->i_object != nullptr) i->i_object->AddInstance(i);
            Instance_Register(i);
        }
    }
    void Keep(CGameRoom* room) override {
        for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next) {
            if (i->i_marked || i->i_deactivated || i->i_persistent) continue;
            if (i->i_object != nullptr) i->i_object->RemoveInstance(i);
            Instance_Unregister(i);
        }
    }
    void RunCreatedInstances(CGameRoom* room) override {
        // The list is taken first: a create event may enter another room.
        const std::vector<int32_t> pending = std::move(room->m_pendingCreation);
        room->m_pendingCreation.clear();
        for (const int32_t id : pending) {
            CGameInstance* instance = Instance_Find(id);
            if (instance == nullptr) continue;
            if (instance->i_carriedover) {
                instance->i_carriedover = false;
                continue;
            }
            if (instance->i_marked) continue;
            PerformEvent(instance, instance, instance->i_objindex, EVENT_CREATE, 0);
            instance->i_created = true;
            if (instance->i_creationcode != nullptr && !instance->i_marked) {
                SValue result = SValue_Real(0);
                Code_ExecuteAndReport(instance, instance, instance->i_creationcode, &result);
                SValue_Free(&result);
            }
        }
    }
    void ApplyActivation(CGameRoom* room) override { room->UpdateActivation(); }
    void FreeMarked(CGameRoom* room) override { room->RemoveMarked(); }
    bool RunCreationCode(CGameRoom* room) override {
        if (!room->m_code) return false;
        // A stand-in instance at (0, 0) with id 0 and object 0 runs it; it
        // has its own variables but is in no object's lists.
        CGameInstance self(0, 0, 0, 0, false);
        SValue result = SValue_Real(0);
        Code_ExecuteAndReport(&self, &self, room->m_code.get(), &result);
        SValue_Free(&result);
        return true;
    }
    void ScrollBackgrounds(CGameRoom* room) override { room->ScrollBackgrounds(); }
    void Draw(CGameRoom*) override { DrawRoom(); }
    void SizeWindow(CGameRoom*) override { Window_SizeFromViews(); }
};
CRunRoomTable g_table;

}  // namespace

IRoomTable* Run_RoomTable() { return &g_table; }
