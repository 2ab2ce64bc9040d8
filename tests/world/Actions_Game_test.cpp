// A packed game run end to end in both of its forms with the editor's
// actions: the relative flag cleared for every event and kept across an
// inherited event, score and lives with the no-more-lives event, an alarm,
// an instance created moving, the room questions, a script run by an action,
// a timeline set without starting, and the game ended by an action.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(ActionsGameTest, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = Lines(ReadText(GameProject("actions") + "/expected.log"));
    ASSERT_GT(expected.size(), 5u);
    RunGameInBothForms(dir, "actions", 30, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
