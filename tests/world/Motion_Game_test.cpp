// A packed game run end to end in both of its forms: contact and outside
// moves, bounces off solid walls, wrapping, motion vectors, paths followed
// with each end action, planning steps and paths, and a grid path followed by
// another instance; its log is compared with a golden file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "motion-bc.win" : "motion.win");
        ASSERT_EQ(Pack(GameProject("motion"), game, bytecode), "");
        const std::string output = game + ".out";
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", output}, 30);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Lines(ReadText(output)), expected) << (bytecode ? "bytecode" : "source");
    }
}

// The grid drawn by a draw event: blocked cells red, free ones green, read
// from the frame that WF_TEST_DUMP_FRAME wrote.
TEST(MotionGameTest, GridDrawnInTheDumpedFrame) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("grid_drawing"), dir.File("game.win"), false), "");
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("save")))
        if (entry.path().filename() == "frame.png") found = entry.path().string();
    ASSERT_FALSE(found.empty()) << "no frame written";
    std::ifstream in(found, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SDecodedImage image;
    ASSERT_TRUE(Image_DecodePNG(bytes.data(), bytes.size(), image));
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
