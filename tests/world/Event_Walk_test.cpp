// An event pass whose runs go on from one instance to the next inside the
// machine's run loop: what must still see every instance's run begin.
#include "Object_TestSupport.h"
#include "script/VM_Debug.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "world/events/Event_Visit.h"
#include "world/objects/Object_EventLists.h"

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
};

// While the debugger checks instructions, it is asked before the first
// instruction of every instance's run, as when each run was entered alone.
TEST_F(EventWalkTest, TheDebuggerSeesEveryInstancesRunBegin) {
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(room.AddInstance(0, 0, 0)->i_id);
    CRunStarts debugger;
    TServiceGuard<IVMDebugger> installed(g_VMDebugger, &debugger);
    VM_SetDebugChecks(true);
    Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
    VM_SetDebugChecks(false);
    EXPECT_EQ(debugger.selves, ids);
    std::vector<int> logged;
    for (const SLogLine& line : WorldLog()) logged.push_back(line.self);
    EXPECT_EQ(logged, ids);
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
    std::vector<int> ids;
    const int k = Code_Variable_Find("k"), found = Code_Variable_Find("found"), moved = Code_Variable_Find("moved");
    for (int i = 0; i < 5; ++i) {
        CGameInstance* inst = room.AddInstance(0, 0, 0);
        ids.push_back(inst->i_id);
        const SValue v = SValue_Real(i), zero = SValue_Real(0);
        inst->i_variables->Set(k, kArrayNoIndex, &v);
        inst->i_variables->Set(moved, kArrayNoIndex, &zero);
    }
    for (int pass = 1; pass <= 2; ++pass) {
        WorldLog().clear();
        Event_RunListedWhere(EVENT_STEP, 0, [](CGameInstance*) { return true; });
        std::vector<int> selves;
        for (const SLogLine& line : WorldLog()) selves.push_back(line.self);
        EXPECT_EQ(selves, ids) << pass;
        const double expected[] = {0, 600, 5, 0, 0};
        for (int i = 0; i < 5; ++i) {
            CGameInstance* inst = Instance_Find(ids[size_t(i)]);
            for (const auto& [id, value] : {std::pair{found, expected[i]}, std::pair{moved, i == 3 ? 0. : pass}}) {
                SValue v = SValue_Real(-1);
                inst->i_variables->Get(id, kArrayNoIndex, &v);
                EXPECT_EQ(v.Kind(), VALUE_REAL) << i;
                EXPECT_EQ(v.real, value) << i << " " << Code_Variable_GetName(id);
                SValue_Free(&v);
            }
        }
    }
}

}  // namespace
