// A packed game that reaches the variables of other instances every way game
// code does (an id in a local, ids in an array, an object name, other, all),
// their builtin fields and their arrays, then instances marked for removal,
// deactivated, and an object without instances, whose read ends the game
// with its error. Its log is compared with a golden file in both forms.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(OtherInstancesGameTest, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("other_instances") + "/expected.log");
    RunGameInBothForms(dir, "other_instances", 10, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(WithoutVariableIds(run.log), expected) << run.Form();
    });
}

}  // namespace
