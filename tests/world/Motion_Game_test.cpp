// A packed game run end to end in both of its forms: contact and outside
// moves, bounces off solid walls, wrapping, motion vectors, paths followed
// with each end action, planning steps and paths, and a grid path followed by
// another instance; its log is compared with a golden file.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(MotionGameTest, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = Lines(ReadText(GameProject("motion") + "/expected.log"));
    ASSERT_GT(expected.size(), 50u);
    RunGameInBothForms(dir, "motion", 30, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

// The grid drawn by a draw event: blocked cells red, free ones green, read
// from the frame that WF_TEST_DUMP_FRAME wrote.
TEST(MotionGameTest, GridDrawnInTheDumpedFrame) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("grid_drawing"), dir.File("game.win"), false), "");
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDecodedImage image;
    ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + x] & 0xFFFFFFu; };
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x008000;
    EXPECT_EQ(at(1, 1), kGreen);
    EXPECT_EQ(at(15, 15), kGreen);
    EXPECT_EQ(at(16, 16), kRed);  // cell (1, 1)
    EXPECT_EQ(at(31, 31), kRed);
    EXPECT_EQ(at(32, 20), kGreen);
    EXPECT_EQ(at(50, 40), kRed);  // cell (3, 2)
    EXPECT_EQ(at(47, 40), kGreen);
    MemoryManager::Free(image.pixels);
}

}  // namespace
