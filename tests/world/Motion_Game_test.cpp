// A packed game run end to end in both of its forms: contact and outside
// moves, bounces off solid walls, wrapping, motion vectors, paths followed
// with each end action, planning steps and paths, and a grid path followed by
// another instance; its log is compared with a golden file.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(MotionGameTest, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = Lines(ReadText(GameProject("motion") + "/expected.log"));
    ASSERT_GT(expected.size(), 50u);
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "motion-bc.win" : "motion.win");
        ASSERT_EQ(Pack(GameProject("motion"), game, bytecode), "");
        const std::string output = game + ".out";
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", output}, 30);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Lines(ReadText(output)), expected) << (bytecode ? "bytecode" : "source");
    }
}

}  // namespace
