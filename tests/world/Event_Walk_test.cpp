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

}  // namespace
