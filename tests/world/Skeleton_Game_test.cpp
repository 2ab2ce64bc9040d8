// A packed game with a skeleton sprite (JSON, atlas and page image written by
// gamepack): the hero's create event drives the skeleton builtins, a probe
// draws a second hero half way through its walk and asks the collisions;
// the log equals the golden file and the dumped frame shows both heroes at
// their places and poses.
#include <gtest/gtest.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(SkeletonGame, BuiltinsCollisionsAndTheDrawnPoses) {
    TempDir dir;
    const std::vector<std::string> expected = Lines(ReadText(GameProject("skeleton") + "/expected.log"));
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "skeleton", 5, {"-headless"}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 128);
        ASSERT_EQ(image.height, 96);
        auto at = [&](int x, int y) { return image.pixels[size_t(y) * 128 + x] & 0xFFFFFFu; };
        constexpr uint32_t kBlack = 0, kGreen = 0x00FF00;
        // The torso's page is red; its slot's dark colour (blue) shows where
        // the page is dark: red light, no green, full blue.
        constexpr uint32_t kTorso = 0xFF00FF;
        // The hero stands at (32, 90): its torso 16 x 32 centred 30 above,
        // its arm from (37, 50) up and to the right. The second hero, drawn
        // at (96, 90) half way through the walk, leans 30 degrees to the
        // left with its arm turned further up.
        const struct {
            int x, y;
            uint32_t want;
            const char* what;
        } pixels[] = {
            {32, 70, kTorso, "the hero's torso"},
            {26, 45, kTorso, "the torso's top-left"},
            {22, 60, kBlack, "left of the torso"},
            {42, 60, kBlack, "right of the torso"},
            {38, 50, kGreen, "the hero's arm"},
            {45, 44, kGreen, "the arm further out"},
            {96, 73, kTorso, "the leaning torso"},
            {83, 52, kTorso, "the leaning torso's top, left of where it stands upright"},
            {104, 55, kBlack, "where the upright torso would be"},
            {100, 30, kGreen, "the raised arm"},
            {97, 88, kBlack, "below the leaning torso"},
            {64, 45, kBlack, "where the sprite whose data was refused would stand"},
        };
        for (const auto& p : pixels) EXPECT_EQ(at(p.x, p.y), p.want) << p.what << " (" << run.Form() << ")";
        MemoryManager::Free(image.pixels);
    });
}

}  // namespace
