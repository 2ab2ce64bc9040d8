// The demo game of examples/demo packed and played head-less with pushed
// arrow keys: the player block slides right until a wall stops it, takes the
// coin on its way, and the score in the top-left corner says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
    // Any pure white pixel in the rectangle (the score's glyphs).
    bool AnyWhite(int left, int top, int right, int bottom) const {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (At(x, y) == 0xFFFFFFu) return true;
        return false;
    }
};

// Plays the demo for 40 frames with the input and reads frame 35 back.
Frame PlayDemo(const char* input, std::string* log) {
    wftest::TempDir dir;
    // The demo's sounds are made at build time, not kept in the project: a
    // copy of the project makes its own.
    const std::string project = dir.File("demo");
    std::filesystem::copy(std::string(WF_SOURCE_DIR) + "/examples/demo", project,
                          std::filesystem::copy_options::recursive);
    const RunResult sounds = RunCommand("python3 " + Quote(project + "/sounds/make-sounds"));
    EXPECT_EQ(sounds.exitCode, 0) << sounds.output;
    const std::string packed = dir.File("demo.win");
    EXPECT_EQ(wftest::Pack(project, packed, false), "");
    wftest::EnvGuard keys("WF_TEST_INPUT", input);
    wftest::EnvGuard dump("WF_TEST_DUMP_FRAME", "35:frame.png");
    const RunResult r = wftest::RunRunner(dir, {"-game", packed}, 40);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    *log = r.output;
    Frame frame;
    SDecodedImage image;
    if (wftest::ReadDumpedFrame(dir, "frame.png", &image)) {
        frame.width = image.width;
        frame.height = image.height;
        frame.pixels.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
        MemoryManager::Free(image.pixels);
    }
    return frame;
}

constexpr uint32_t kPlayerBody = 0x3060FFu;
constexpr uint32_t kCoinGold = 0xFFD700u;

TEST(DemoGame, ArrowKeysMoveThePlayerIntoTheWallAndTheCoinScores) {
    std::string log;
    const Frame moved = PlayDemo("2:kd39", &log);
    ASSERT_EQ(moved.width, 640) << log;
    ASSERT_EQ(moved.height, 480);
    EXPECT_NE(log.find("Arrow keys move the blue block"), std::string::npos) << log;
    // The player set off from (64, 224) and stopped against the wall at x 192.
    EXPECT_NE(moved.At(76, 236), kPlayerBody);
    EXPECT_EQ(moved.At(180, 236), kPlayerBody);
    EXPECT_EQ(moved.At(170, 232), kPlayerBody);
    EXPECT_EQ(moved.At(200, 236), 0xAA643Cu);  // brick
    // The coin it passed is gone, and the score reads "SCORE: 10": a glyph
    // in the ninth character cell (12 pixels a character from x 8).
    EXPECT_NE(moved.At(143, 239), kCoinGold);
    EXPECT_TRUE(moved.AnyWhite(8, 6, 18, 20));     // "S"
    EXPECT_TRUE(moved.AnyWhite(104, 6, 114, 20));  // "0" of "10"

    const Frame still = PlayDemo("", &log);
    ASSERT_EQ(still.width, 640) << log;
    EXPECT_EQ(still.At(76, 236), kPlayerBody);
    EXPECT_EQ(still.At(143, 239), kCoinGold);
    // The coin's transparent corner shows the floor: blending stays on from
    // one frame to the next.
    EXPECT_EQ(still.At(137, 233), 0x32693Cu);
    EXPECT_TRUE(still.AnyWhite(92, 6, 102, 20));    // "0" of "SCORE: 0"
    EXPECT_FALSE(still.AnyWhite(104, 6, 114, 20));  // and nothing after it
}

}  // namespace
