// A packed game with effects, run head-less under the test clock: an
// explosion above one instance and below another in the dumped frame, and
// the lifetimes of effects at room speed 60 once the game runs at 60 frames
// a second.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(ParticlesGame, AnExplosionAboveAndBelowTheInstancesInTheDumpedFrame) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("particles"), dir.File("game.win"), false), "");
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDecodedImage image;
    ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
    ASSERT_EQ(image.width, 96);
    ASSERT_EQ(image.height, 64);
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 96 + x] & 0xFFFFFFu; };
    auto red = [&](int x, int y) { return int(at(x, y) >> 16 & 0xFF); };
    auto green = [&](int x, int y) { return int(at(x, y) >> 8 & 0xFF); };
    // Left: the explosion is drawn over the block, darkening and reddening it.
    EXPECT_NE(at(24, 32), 0x00FF00u);
    EXPECT_LT(green(24, 32), 0xC0);
    // Right: the block hides the explosion behind it, which shows around it.
    EXPECT_EQ(at(72, 32), 0x00FF00u);
    EXPECT_EQ(at(66, 27), 0x00FF00u);
    EXPECT_GT(red(58, 32) + red(86, 32) + red(72, 18) + red(72, 46), 0x80);
    EXPECT_EQ(green(58, 32), 0) << "no block there";
    MemoryManager::Free(image.pixels);
}

TEST(ParticlesGame, EffectLifetimesAtRoomSpeed60) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("particles"), dir.File("game.win"), false), "");
    const std::string output = dir.File("game.out");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless", "-output", output}, 115);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Lines "step k fps f below b above a", k steps after the effects were made.
    int steps = 0;
    for (const std::string& line : Lines(ReadText(output))) {
        std::istringstream words(line);
        std::string w1, w2, w3, w4;
        int k = -1, fps = 0, below = -1, above = -1;
        if (!(words >> w1 >> k >> w2 >> fps >> w3 >> below >> w4 >> above) || w1 != "step") continue;
        ++steps;
        SCOPED_TRACE(line);
        EXPECT_EQ(fps, 60);
        // A small star lives 20 / F = 40 steps.
        EXPECT_EQ(above, k < 40 ? 1 : 0);
        // A large explosion: at least 30 steps for all, 40 for its core.
        if (k < 30) EXPECT_EQ(below, 21);
        if (k >= 30 && k < 40) {
            EXPECT_GE(below, 1);
            EXPECT_LE(below, 21);
        }
        if (k >= 40) EXPECT_EQ(below, 0);
    }
    EXPECT_GE(steps, 44) << ReadText(output);
}

}  // namespace
