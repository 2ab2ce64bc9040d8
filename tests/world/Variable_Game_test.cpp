// The builtin variables and the event and variable builtins as game code
// uses them: a packed game whose instance reads and writes motion, depth,
// alarms, views, the room speed, score, lives, health and the script
// arguments and fires events, its log compared with a golden file; the
// errors of out-of-range indexes, read-only and failing variables; and the
// registration order that fixes the variables' ids.
#include <string>

#include "Object_TestSupport.h"
#include "World_TestSupport.h"
#include "builtins/Builtin_Groups.h"
#include "builtins/services/Function_Misc.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "world/events/Event_Class.h"
#include "world/run/Run_Startup.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

constexpr int kPlayer = 1, kWatcher = 2, kErrors = 3;

class VariableGame : public WorldTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Variable_BuiltIn_Init();
        Code_Constant_Free();
        Code_Constant_RegisterBuiltins(true);
        testing::internal::CaptureStdout();
        InitWFLFunctions();
        testing::internal::GetCapturedStdout();
        const std::string packed = dir.path + "/variables.win";
        const std::string error = wftest::Pack(wftest::GameProject("variables"), packed, GetParam());
        ASSERT_EQ(error, "");
        const LoadResult r = LoadGameBytes(ReadBytes(packed));
        ASSERT_TRUE(r.preload && r.load) << r.error;
        testing::internal::CaptureStdout();
        const bool prepared = Runner_PrepareResources();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(prepared) << log << errors.Output();
        room.m_speed = 30;
    }
    void TearDown() override {
        WorldTest::TearDown();
        Code_Constant_Free();
    }

    Restore<SRunState> m_run{Game().run, SRunState{}};
};

TEST_P(VariableGame, TheInstancesLogEqualsTheGoldenFile) {
    room.AddInstance(0, 0, kWatcher);
    CGameInstance* player = room.AddInstance(0, 0, kPlayer);
    PerformInstanceEvent(player, player, EVENT_CREATE, 0);
    const std::string expected = wftest::ReadText(wftest::GameProject("variables") + "/expected.log");
    EXPECT_EQ(errors.Output(), expected);
    EXPECT_EQ(errors.LastMessage(), "");
    // What the log showed is what the records hold.
    EXPECT_EQ(Game().run.lives, -1);
    EXPECT_EQ(Game().run.score, 152);
    EXPECT_EQ(room.m_speed, 45);
    EXPECT_EQ(room.m_views[0].x, 5);
    EXPECT_EQ(player->i_timer[0], 7);
    EXPECT_EQ(player->i_timer[11], 110);
    // The depth change waits in the pending list, once.
    EXPECT_EQ(Game().depthChanges.count, 1);
}

TEST_P(VariableGame, ErrorsOfVariablesAndEventBuiltinsAreReportedNeverACrash) {
    struct Case {
        const char* code;     // what user event n of obj_errors does
        const char* message;  // part of what the output shows
    };
    const Case cases[] = {
        {"id = 5", "Variable set failed id - read only variable?"},
        {"room_speed = 0", "Trying to set the room speed to a value <= 0."},
        {"read phy_mass without a body", "Variable Get"},
        {"room = 99", "Unexisting room number: 99"},
        {"event_perform(-1, 0)", "Invalid event argument"},
        {"variable_global_array_get at 32000", "Array index >= 32000"},
        {"argument[1] of a script given none", "illegal access of argument, argument is not provided to script"},
        {"non-numbers and a negative alarm index", "alarm[0]=3 x=0 y=0"},
    };
    CGameInstance* self = room.AddInstance(0, 0, kErrors);
    for (int n = 0; n < int(std::size(cases)); ++n) {
        SCOPED_TRACE(cases[n].code);
        room.m_speed = 30;
        PerformInstanceEvent(self, self, EVENT_OTHER, OTHER_USER_0 + n);
        EXPECT_NE(errors.Output().find(cases[n].message), std::string::npos) << errors.Output();
        EXPECT_EQ(room.m_speed, 30);
        errors.Rearm();
        Game().newRoom = ROOM_CHANGE_NONE;
    }
}

TEST_P(VariableGame, ARoomThatDoesNotExistEndsTheGame) {
    CGameInstance* self = room.AddInstance(0, 0, kErrors);
    PerformInstanceEvent(self, self, EVENT_OTHER, OTHER_USER_0 + 3);
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_QUIT);
}

// During a timeline moment the current event names the timeline: there is
// no parent handler to run, and no error.
TEST_P(VariableGame, EventInheritedDoesNothingOutsideAnObjectsEvent) {
    CGameInstance* player = room.AddInstance(0, 0, kPlayer);
    SValue result = SValue_Real(0);
    {
        Restore<SEventGlobals> moment{Game().event, SEventGlobals{kPlayer, kEventTypeTimeline, 5}};
        F_EventInherited(&result, player, player, 0, nullptr);
    }
    {
        Restore<SEventGlobals> none{Game().event, SEventGlobals{}};
        F_EventInherited(&result, player, player, 0, nullptr);
    }
    EXPECT_EQ(errors.Output(), "");
}

// In source form and compiled to bytecode by the packer.
INSTANTIATE_TEST_SUITE_P(Forms, VariableGame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Bytecode" : "Source"; });

// The ids are the registration positions: the instance group from 0, the
// global group after it with its fixed places.
TEST(VariableTable, RegistrationOrderFixesTheIds) {
    Variable_BuiltIn_Init();
    struct Row {
        const char* name;
        int id;
    };
    const Row rows[] = {
        {"x", 0},
        {"alarm", 15},
        {"depth", 19},
        {"timeline_loop", 50},
        {"async_load", 51},
        {"phy_rotation", 53},
        {"phy_col_normal_y", 80},
        {"display_aa", 81},
        {"webgl_enabled", 83},
        {"argument_relative", 84},
        {"argument", 85},
        {"argument0", 86},
        {"argument15", 101},
        {"argument_count", 102},
    };
    for (const Row& r : rows) EXPECT_EQ(Variable_BuiltIn_Find(r.name), r.id) << r.name;
    // The colour spellings share routines and follow the two originals.
    const int color = Variable_BuiltIn_Find("background_color");
    EXPECT_EQ(Variable_BuiltIn_Find("background_showcolor"), color + 1);
    EXPECT_EQ(Variable_BuiltIn_Find("background_colour"), color + 2);
    EXPECT_EQ(Variable_BuiltIn_Find("background_showcolour"), color + 3);
    EXPECT_EQ(Variable_BuiltIn_Get(color + 2)->getter, Variable_BuiltIn_Get(color)->getter);
    EXPECT_EQ(Variable_BuiltIn_Find("background_visible"), color + 4);
    // The operating system's six variables close the table.
    const int count = Variable_BuiltIn_GetCount();
    EXPECT_EQ(Variable_BuiltIn_GetName(count - 7), std::string("application_surface"));
    EXPECT_EQ(Variable_BuiltIn_Find("os_type"), count - 6);
    EXPECT_EQ(Variable_BuiltIn_GetName(count - 1), std::string("browser_height"));
    EXPECT_FALSE(Variable_BuiltIn_Get(Variable_BuiltIn_Find("id"))->canSet);
    Variable_BuiltIn_Clear();
}

}  // namespace
