// A packed game drawing in 3D: matrices, the world transform and its stack,
// a model saved and loaded back in its log, and in the dumped frame a block
// in front of a plane with the loaded model drawn over it.
#include <gtest/gtest.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(Scene3DGame, MatricesAndModelsInTheLog) {
    TempDir dir;
    const std::vector<std::string> expected = {
        // z by 90 then scale 2, then the move: rows (0,-2,0) (2,0,0) (0,0,2) (10,20,30)
        "build 0 -2 2 10 20 30",
        "vertex 0 -11 0",  // moved first, then turned
        "pushed 51",
        "load 1 0",
        "drawn",
    };
    RunGameInBothForms(dir, "scene_3d", 10, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

TEST(Scene3DGame, DepthOrderAndTheModelInTheDumpedFrame) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("scene_3d"), dir.File("game.win"), false), "");
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDecodedImage image;
    ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    // 0xRRGGBB, the lowest bits left out (vertex colours carry marks there)
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + x] & 0xFEFEFEu; };
    EXPECT_EQ(at(12, 12), 0xFE0000u);  // the block in front of the plane
    EXPECT_EQ(at(30, 8), 0x00FE00u);   // the plane
    EXPECT_EQ(at(46, 36), 0x0000FEu);  // the model's floor, in the draw colour at (40, 30)
    EXPECT_EQ(at(60, 44), 0x00FE00u);
    MemoryManager::Free(image.pixels);
}

}  // namespace
