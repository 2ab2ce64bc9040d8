// An event pass whose runs go on from one instance to the next inside the
// machine's run loop: what must still see every instance's run begin.
#include "Object_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "platform/window/Window_Events.h"
#include "script/Error_Capture.h"
#include "script/VM_Debug.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "value/SValue_Text.h"
#include "world/events/Event_Visit.h"
#include "world/input/IO_Main.h"
#include "world/objects/Object_EventLists.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/Run_Commands.h"

namespace {

const char* kProject = R"({"name": "Walk", "objects": [
    {"name": "obj_walker", "events": [{"type": "step", "code": "log(\"step\");"}]}
]})";

// The instances whose runs the debugger saw begin (the code's first
// instruction), in order.
class CRunStarts : public IVMDebugger {
public:
    void BeforeInstruction(SVMContext* ctx, int32_t offset) override {
        if (offset == 0 && ctx->self != nullptr) selves.push_back(ctx->self->i_id);
    }
    std::vector<int> selves;
};

class EventWalkTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kProject));
        Object_BuildEventLists();
    }

    // Five walkers, `k` set to each one's place and every named variable to
    // 0; their ids in order.
    std::vector<int> AddWalkers(std::initializer_list<const char*> zeroed) {
        std::vector<int> ids;
        for (int i = 0; i < 5; ++i) {
            CGameInstance* inst = room.AddInstance(0, 0, 0);
            ids.push_back(inst->i_id);
            const SValue v = SValue_Real(i), zero = SValue_Real(0);
            inst->i_variables->Set(Code_Variable_Find("k"), kArrayNoIndex, &v);
            for (const char* name : zeroed) inst->i_variables->Set(Code_Variable_Find(name), kArrayNoIndex, &zero);
        }
        return ids;
    }

    // A step pass, over every instance or through a test, names `runs` runs
    // on the debug console; the trace is off after it.
    void ExpectTracedRuns(bool everyInstance, int runs) {
        DebugConsoleCapture console;
        if (everyInstance)
            Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
        else
            Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        VM_SetTrace(false);
        const std::string text = console.Text();
        int lines = 0;
        for (size_t at = text.find("script = "); at != std::string::npos; at = text.find("script = ", at + 1)) ++lines;
        EXPECT_EQ(lines, runs) << everyInstance << "\n" << text;
    }

    // After pass `pass` of the runs that grow the stack or leave early:
    // each walker ran once, in order, found what its kind of run finds and
    // moved once a pass but the one that left through exit.
    void ExpectWalkedHandingOnCleanly(const std::vector<int>& ids, int pass) {
        std::vector<int> selves;
        for (const SLogLine& line : WorldLog()) selves.push_back(line.self);
        EXPECT_EQ(selves, ids) << pass;
        const int found = Code_Variable_Find("found"), moved = Code_Variable_Find("moved");
        const double expected[] = {0, 600, 5, 0, 0};
        for (int i = 0; i < 5; ++i) {
            CGameInstance* inst = Instance_Find(ids[size_t(i)]);
            for (const auto& [id, value] : {std::pair{found, expected[i]}, std::pair{moved, i == 3 ? 0. : pass}}) {
                SValue v = SValue_Real(-1);
                inst->i_variables->Get(id, kArrayNoIndex, &v);
                EXPECT_EQ(v.Kind(), VALUE_REAL) << i;
                EXPECT_EQ(v.real, value) << i << " " << Code_Variable_GetName(id) << " pass " << pass;
                SValue_Free(&v);
            }
        }
    }
};

// While the debugger checks instructions, it is asked before the first
// instruction of every instance's run, as when each run was entered alone:
// in a pass whose walk the machine asks and in one whose list it walks
// itself (a pass over every instance), the checks switched on before the
// pass.
TEST_F(EventWalkTest, TheDebuggerSeesEveryInstancesRunBegin) {
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(room.AddInstance(0, 0, 0)->i_id);
    for (const bool everyInstance : {false, true}) {
        WorldLog().clear();
        CRunStarts debugger;
        TServiceGuard<IVMDebugger> installed(g_VMDebugger, &debugger);
        VM_SetDebugChecks(true);
        if (everyInstance)
            Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
        else
            Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        VM_SetDebugChecks(false);
        EXPECT_EQ(debugger.selves, ids) << everyInstance;
        std::vector<int> logged;
        for (const SLogLine& line : WorldLog()) logged.push_back(line.self);
        EXPECT_EQ(logged, ids) << everyInstance;
    }
}

// With the trace on from before the pass, every instance's run is named on
// the debug console, in both kinds of pass.
TEST_F(EventWalkTest, TheTraceNamesEveryInstancesRun) {
    for (int i = 0; i < 4; ++i) room.AddInstance(0, 0, 0);
    for (const bool everyInstance : {false, true}) {
        VM_SetTrace(true);
        ExpectTracedRuns(everyInstance, 4);
    }
}

// The trace switched on by an instance's run, in the middle of the pass:
// every run after it is named, in both kinds of pass.
TEST_F(EventWalkTest, ATraceSwitchedOnMidPassNamesTheRunsAfterIt) {
    Code_Function_Add(
        "trace_on",
        [](SValue* result, CInstance*, CInstance*, int, SValue*) {
            VM_SetTrace(true);
            *result = SValue_Real(0);
        },
        0);
    ASSERT_TRUE(LoadGame(R"({"name": "Walk", "objects": [{"name": "obj_walker", "events": [{"type": "step",
        "code": "if (k == 1) trace_on(); log(\"step\");"}]}]})"));
    Object_BuildEventLists();
    AddWalkers({});
    for (const bool everyInstance : {false, true}) ExpectTracedRuns(everyInstance, 3);
}

// The runs that go on in the run loop each begin as a run of their own: one
// that returns a text (released before the next run), one that grows the
// operand stack through deep script calls, one that walks every instance
// with `with`, one that leaves through exit; each sees its own self, and a
// second pass runs them the same.
TEST_F(EventWalkTest, RunsThatGrowTheStackOrLeaveEarlyHandOnCleanly) {
    ASSERT_TRUE(LoadGame(R"({"name": "Walk", "scripts": [{"name": "scr_deep",
        "source": "global.left -= 1; if (global.left < 0) return 0; return scr_deep() + 1;"}],
        "objects": [{"name": "obj_walker", "events": [{"type": "step", "code":
        "var d, t; if (k == 0) { t = \"left\"; t += \"over\"; found = 0; moved += 1; log(\"run\"); return t; } d = 0; if (k == 1) { global.left = 600; d = scr_deep(); } if (k == 2) { with (all) d += 1; } found = d; log(\"run\"); if (k == 3) exit; moved += 1;"}]}]})"));
    Object_BuildEventLists();
    const std::vector<int> ids = AddWalkers({"moved"});
    for (int pass = 1; pass <= 2; ++pass) {
        WorldLog().clear();
        Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        ExpectWalkedHandingOnCleanly(ids, pass);
    }
}

// The same runs with no local variable and no global one in the event's
// code (a walk over every instance then goes on in the run loop from one
// run's end to the next run), exit leaving from inside `with`, through both
// kinds of walk in turn.
TEST_F(EventWalkTest, ListedRunsThatGrowTheStackOrLeaveEarlyHandOnCleanly) {
    ASSERT_TRUE(LoadGame(R"({"name": "Walk", "scripts": [{"name": "scr_deep",
        "source": "global.left -= 1; if (global.left < 0) return 0; return scr_deep() + 1;"},
        {"name": "scr_start", "source": "global.left = 600; return scr_deep();"}],
        "objects": [{"name": "obj_walker", "events": [{"type": "step", "code":
        "if (k == 0) { t = \"left\"; t += \"over\"; found = 0; moved += 1; log(\"run\"); return t; } d = 0; if (k == 1) d = scr_start(); if (k == 2) { with (all) seen += 1; d = 5; } found = d; log(\"run\"); if (k == 3) with (all) if (k == 2) exit; moved += 1;"}]}]})"));
    Object_BuildEventLists();
    const std::vector<int> ids = AddWalkers({"moved", "seen"});
    for (int pass = 1; pass <= 4; ++pass) {
        WorldLog().clear();
        if (pass % 2 == 0)
            Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
        else
            Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        ExpectWalkedHandingOnCleanly(ids, pass);
    }
}

// A code with locals walks on in the run loop as one without: a pass is one
// run of the machine, not one a walker. Each walker's
// run starts with no locals (one written by the last run reads as never
// set), through both kinds of walk; a script's locals are its own in every
// call, recursive ones included; a `with` inside the run sees the run's own
// locals; a run that leaves through exit, also from inside `with`, leaves
// the next run no locals either.
TEST_F(EventWalkTest, EachRunOfACodeWithLocalsStartsWithNone) {
    ASSERT_TRUE(LoadGame(R"({"name": "Walk", "scripts": [{"name": "scr_sum",
        "source": "var s; s += global.n; global.n -= 1; if (s > 0) s += scr_sum(); return s;"}],
        "objects": [{"name": "obj_walker", "events": [{"type": "step", "code":
        "var v, w; v += k + 1; global.n = k; w += scr_sum(); with (all) w += 100; found = v * 10000 + w; log(\"run\"); if (k == 1) exit; if (k == 3) with (all) if (k == 0) exit; moved += 1;"}]}]})"));
    Object_BuildEventLists();
    const std::vector<int> ids = AddWalkers({"moved", "found"});
    const int found = Code_Variable_Find("found"), moved = Code_Variable_Find("moved");
    for (int pass = 1; pass <= 4; ++pass) {
        WorldLog().clear();
        const uint32_t runs = g_pVM->runs;
        if (pass % 2 == 0)
            Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
        else
            Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        EXPECT_EQ(g_pVM->runs - runs, 1u) << pass;
        std::vector<int> selves;
        for (const SLogLine& line : WorldLog()) selves.push_back(line.self);
        EXPECT_EQ(selves, ids) << pass;
        for (int i = 0; i < 5; ++i) {
            CGameInstance* inst = Instance_Find(ids[size_t(i)]);
            // v is k + 1; w the sum 0..k and 100 for each of the five walkers.
            const double want[] = {(i + 1) * 10000.0 + i * (i + 1) / 2 + 500, i == 1 || i == 3 ? 0. : pass};
            for (int n = 0; n < 2; ++n) {
                SValue v = SValue_Real(-1);
                inst->i_variables->Get(n == 0 ? found : moved, kArrayNoIndex, &v);
                EXPECT_EQ(v.real, want[n]) << "walker " << i << " pass " << pass << " " << (n == 0 ? "found" : "moved");
                SValue_Free(&v);
            }
        }
    }
}

// A code that stores each local before reading it shares one local list
// among the pass's runs without emptying it; one that reads a local it
// stores on some paths only still finds it never set in every run.
TEST_F(EventWalkTest, LocalsStoredFirstAndLocalsStoredOnOnePathBothStartEachRunAfresh) {
    const struct {
        const char* step;
        double even, odd;  // found = even * k + ... for even k, odd for odd k
    } cases[] = {
        {"var t; t = k * 10; found = t + 1;", 10, 10},
        {"var t, u; u = k; if (k mod 2 == 0) t = u * 10; found = t + 1;", 10, 0},
    };
    for (const auto& c : cases) {
        const std::string project = std::string(R"({"name": "Walk", "objects": [{"name": "obj_walker", "events": [)") +
                                    R"({"type": "step", "code": ")" + c.step + R"("}]}]})";
        ASSERT_TRUE(LoadGame(project.c_str()));
        Object_BuildEventLists();
        const std::vector<int> ids = AddWalkers({"found"});
        const int found = Code_Variable_Find("found");
        for (int pass = 1; pass <= 2; ++pass) {
            if (pass == 1)
                Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
            else
                Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
            for (int i = 0; i < 5; ++i) {
                SValue v = SValue_Real(-1);
                Instance_Find(ids[size_t(i)])->i_variables->Get(found, kArrayNoIndex, &v);
                EXPECT_EQ(v.real, (i % 2 == 0 ? c.even : c.odd) * i + 1) << c.step << " walker " << i;
                SValue_Free(&v);
            }
        }
    }
}

// A run that lets go of a short text keeps its block as the run loop's
// spare, which the next instance's run may take; none is left once the pass
// is over, so the blocks in use are what the variables hold.
TEST_F(EventWalkTest, NoSpareTextOutlivesThePass) {
    ASSERT_TRUE(LoadGame(R"({"name": "Walk", "objects": [{"name": "obj_walker", "events": [{"type": "step",
        "code": "t = p + \"a\"; t = p + \"a\"; if (t == \"key_a\") c += 1; log(\"step\");"}]}]})"));
    Object_BuildEventLists();
    const int p = Code_Variable_Find("p"), c = Code_Variable_Find("c");
    std::vector<CGameInstance*> instances;
    for (int i = 0; i < 4; ++i) {
        CGameInstance* inst = room.AddInstance(0, 0, 0);
        SValue prefix;
        SValue_SetString(&prefix, "key_");
        inst->i_variables->Set(p, kArrayNoIndex, &prefix);
        SValue_Free(&prefix);
        const SValue zero = SValue_Real(0);
        inst->i_variables->Set(c, kArrayNoIndex, &zero);
        instances.push_back(inst);
    }
    Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});  // the variables made
    const int64_t blocks = MemoryManager::BlocksInUse();
    for (int pass = 0; pass < 2; ++pass) {
        WorldLog().clear();
        Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
        EXPECT_EQ(WorldLog().size(), 4u) << pass;
        EXPECT_EQ(t_textSpare, nullptr) << pass;
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << pass;
    }
    for (CGameInstance* inst : instances) {
        SValue v = SValue_Real(-1);
        inst->i_variables->Get(c, kArrayNoIndex, &v);
        EXPECT_EQ(v.real, 3);
        SValue_Free(&v);
    }
}

// A walker's run that changes a later walker's object, or asks for a room
// change (itself, or by Alt+F4 arriving while the run pumps the window's
// messages), in the middle of the pass: the machine's own walk of the list
// runs what the pass loop runs (the changed walker's new object's step;
// nothing after the room change), in both kinds of pass.
TEST_F(EventWalkTest, AChangeOfObjectOrRoomMidPassIsSeenByTheMachinesWalk) {
    enum EChange { CHANGE_OBJECT, CHANGE_ROOM, CHANGE_BY_KEY };
    static EChange s_change;
    static CGameInstance* s_changed;
    Code_Function_Add(
        "mid_pass",
        [](SValue* result, CInstance*, CInstance*, int, SValue*) {
            if (s_change == CHANGE_OBJECT) {
                Command_ChangeInstance(s_changed, 1, false);
            } else if (s_change == CHANGE_ROOM) {
                Game_SetRoomChange(ROOM_CHANGE_RESTART);
            } else {
                SWindowEvent altF4;
                altF4.kind = WINDOW_EVENT_KEY_DOWN;
                altF4.key = 115;
                altF4.alt = true;
                MainWindow_Message(altF4);
            }
            *result = SValue_Real(0);
        },
        0);
    const struct {
        EChange change;
        std::vector<std::pair<int, const char*>> logged;  // the walker's place, its line
    } cases[] = {
        {CHANGE_OBJECT, {{0, "step"}, {1, "step"}, {2, "step"}, {3, "other"}, {4, "step"}}},
        {CHANGE_ROOM, {{0, "step"}, {1, "step"}}},
        {CHANGE_BY_KEY, {{0, "step"}, {1, "step"}}},
    };
    Game().playerMode = true;  // Alt+F4 ends a game only in player mode
    for (const auto& c : cases) {
        for (const bool everyInstance : {true, false}) {
            ASSERT_TRUE(LoadGame(R"({"name": "Walk", "objects": [
                {"name": "obj_walker", "events": [{"type": "step", "code": "if (k == 1) mid_pass(); log(\"step\");"}]},
                {"name": "obj_other", "events": [{"type": "step", "code": "log(\"other\");"}]}]})"));
            Object_BuildEventLists();
            const std::vector<int> ids = AddWalkers({});
            s_change = c.change;
            s_changed = Instance_Find(ids[3]);
            WorldLog().clear();
            if (everyInstance)
                Event_RunListedWhere(EVENT_STEP, 0, SEveryInstance{});
            else
                Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
            std::vector<std::pair<int, std::string>> logged, expected;
            for (const SLogLine& line : WorldLog()) logged.emplace_back(line.self, line.text);
            for (const auto& [at, text] : c.logged) expected.emplace_back(ids[size_t(at)], text);
            EXPECT_EQ(logged, expected) << c.change << " " << everyInstance;
            Game().newRoom = ROOM_CHANGE_NONE;
            Game().objectChanges.Clear();
        }
    }
    Game().playerMode = false;
    IO_Clear();  // the key Alt+F4 left down
}

}  // namespace
