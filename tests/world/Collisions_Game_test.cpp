// A packed game run end to end in both of its forms: a probe asks about a
// crowd of walls, a wall's child, a disc with a precise mask and an instance
// without a sprite, through the place, position, collision and distance
// builtins, and then alone in a room of its own; the log equals a golden
// file.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(CollisionsGameTest, QueriesInBothFormsMatchTheGoldenLog) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = Lines(ReadText(GameProject("collisions") + "/expected.log"));
    ASSERT_GT(expected.size(), 90u);
    RunGameInBothForms(dir, "collisions", 10, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
