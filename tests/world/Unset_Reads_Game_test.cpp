// A packed game with the option that makes reading an unset variable an
// error: its reads of a self, a global and a local variable that were never
// set report the virtual machine's "Variable Get" error, in both forms;
// variables that were set read as usual.
#include <string>

#include "Object_TestSupport.h"
#include "World_TestSupport.h"
#include "builtins/Builtin_Groups.h"
#include "script/Code_Constants.h"
#include "script/Variable_Main.h"
#include "world/events/Event_Class.h"
#include "world/run/Run_Startup.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// Index of the object in the packed project whose user events hold the reads, so it has to stay
// the project's first object.
constexpr int kReader = 0;

class UnsetReadsGame : public WorldTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Variable_BuiltIn_Init();
        Code_Constant_Free();
        Code_Constant_RegisterBuiltins(true);
        // Stdout is captured around the registration and the text dropped, which keeps it out of
        // the test's own output.
        testing::internal::CaptureStdout();
        InitWFLFunctions();
        testing::internal::GetCapturedStdout();
        const std::string packed = dir.path + "/unset_reads.win";
        // Pack returns an error text, empty on success; the parameter picks the form, true for
        // bytecode and false for source. A failed ASSERT here ends SetUp, and gtest then skips the
        // test body but still runs TearDown.
        ASSERT_EQ(wftest::Pack(wftest::GameProject("unset_reads"), packed, GetParam()), "");
        const LoadResult r = LoadGameBytes(ReadBytes(packed));
        ASSERT_TRUE(r.preload && r.load) << r.error;
        testing::internal::CaptureStdout();
        const bool prepared = Runner_PrepareResources();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(prepared) << log << errors.Output();
    }
    void TearDown() override {
        WorldTest::TearDown();
        Code_Constant_Free();
    }

    // Held as a member because loading the game changes this process-wide flag, which must not
    // carry over into other tests.
    Restore<bool> m_strict{g_Variables.unsetReadFails};
    Restore<SRunState> m_run{Game().run, SRunState{}};
};

TEST_P(UnsetReadsGame, ReadsOfUnsetVariablesAreErrors) {
    EXPECT_TRUE(g_Variables.unsetReadFails) << "the option did not reach the engine";
    struct Case {
        int user;
        const char* found;
    };
    // Each text is searched for as a substring, so the first case accepts the error whatever
    // variable it names, while the next two also pin the scope number and name: -5 for the global,
    // -7 for the local.
    const Case cases[] = {
        {0, "Push :: Execution Error - Variable Get "},
        {1, "Push :: Execution Error - Variable Get -5.nosuch"},
        {2, "Push :: Execution Error - Variable Get -7.l"},
        {3, "set reads gave 9"},
    };
    CGameInstance* self = room.AddInstance(0, 0, kReader);
    for (const Case& c : cases) {
        // Output accumulates over the cases; cutting at this offset leaves only what the current
        // event reported.
        const size_t before = errors.Output().size();
        PerformInstanceEvent(self, self, EVENT_OTHER, OTHER_USER_0 + c.user);
        const std::string out = errors.Output().substr(before);
        EXPECT_NE(out.find(c.found), std::string::npos) << c.user << ": " << out;
        // The last case's "set reads gave 9" does not trip this, since "reads" breaks the match.
        EXPECT_EQ(out.find("read gave 1"), std::string::npos) << c.user << ": the unset read gave 0";
        errors.Rearm();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, UnsetReadsGame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Bytecode" : "Source"; });

}  // namespace
