// Asynchronous events as the world delivers them: the own instances of the
// objects listed for the event, in list order, once each; a handler that
// starts a room change loses none of the other results of the stage.
#include <gtest/gtest.h>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "ds/DS_Pools.h"
#include "script/Builtin_Functions.h"
#include "world/async/Async_Requests.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"

namespace {

// obj_dialog handles the dialog event and starts a room change; obj_http
// handles HTTP answers; obj_child inherits them from obj_http.
const char* kProject = R"({"name": "AsyncEvents",
  "objects": [
    {"name": "obj_http", "events": [{"type": "other", "subtype": 62, "code": "log(\"http\");"}]},
    {"name": "obj_dialog", "events": [{"type": "other", "subtype": 63, "code": "log(\"dialog\"); start_room_change();"}]},
    {"name": "obj_child", "parent": "obj_http"}
]})";

// What room_goto does to the run: a room change is pending.
void StartRoomChange(SValue* result, CInstance*, CInstance*, int, SValue*) {
    Game().newRoom = 0;
    *result = SValue_Real(0);
}

class AsyncEventsWorld : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("start_room_change", StartRoomChange, 0);
        ASSERT_TRUE(LoadGame(kProject));
        Object_BuildEventLists();
    }
    void TearDown() override {
        Async_FreeRequests();
        WorldTest::TearDown();
    }
    static std::vector<std::string> Logged() {
        std::vector<std::string> texts;
        for (const SLogLine& line : WorldLog()) texts.push_back(line.text + "@" + std::to_string(line.self));
        WorldLog().clear();
        return texts;
    }
};

TEST_F(AsyncEventsWorld, ARoomChangeInOneHandlerLosesNoOtherResult) {
    CGameInstance* child = room.AddInstance(0, 0, 2);
    CGameInstance* http = room.AddInstance(0, 0, 0);
    CGameInstance* dialog = room.AddInstance(0, 0, 1);
    const auto at = [](const CGameInstance* i) { return "@" + std::to_string(i->i_id); };
    WorldLog().clear();
    Async_QueueMapEvent(DS_Map_Create(), 62);  // older
    Async_QueueMapEvent(DS_Map_Create(), 63);  // newer: fires first, and restarts the game
    Run_AsyncEvents();
    EXPECT_NE(Game().newRoom, -1);
    // The HTTP answer still reaches obj_http's instance, then its child's.
    EXPECT_EQ(Logged(), (std::vector<std::string>{"dialog" + at(dialog), "http" + at(http), "http" + at(child)}));
    EXPECT_EQ(Async_RequestListHead(), nullptr);
}

}  // namespace
