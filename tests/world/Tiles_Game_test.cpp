// A packed game whose control object changes the room's tiles in its create
// event (shifted, hidden, found and deleted, added, blended, scaled, cut,
// given another background and brought in front of an instance), run in
// both forms: the log equals the golden file (the report of a tile asked of
// a background that does not exist among it, the game going on) and the
// dumped frame shows every change.
#include <gtest/gtest.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(TilesGame, ChangesByGameCodeInTheLogAndTheDumpedFrame) {
    TempDir dir;
    const std::vector<std::string> expected = Lines(ReadText(GameProject("tiles") + "/expected.log"));
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "tiles", 3, {"-headless"}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + x] & 0xFFFFFFu; };
        constexpr uint32_t kBlack = 0, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
        const struct {
            int x, y;
            uint32_t want;
            const char* what;
        } pixels[] = {
            {4, 4, kBlack, "the red tile shifted away"},
            {12, 4, kRed, "the red tile shifted here"},
            {28, 4, kBlack, "the hidden layer"},
            {44, 4, kBlack, "the tile found and deleted"},
            {52, 4, kRed, "the other tile of its layer"},
            {4, 20, kBlue, "white blended blue"},
            {30, 30, kWhite, "white scaled to 16 x 16"},
            {34, 20, kBlack, "right of the scaled tile"},
            {41, 17, kRed, "the cut tile's 4 x 4"},
            {46, 20, kBlack, "cut away"},
            {4, 40, kGreen, "red given the green background"},
            {36, 40, kGreen, "the block over the tile behind it"},
            {52, 40, kRed, "the tile brought in front of the block"},
        };
        for (const auto& p : pixels) EXPECT_EQ(at(p.x, p.y), p.want) << p.what << " (" << run.Form() << ")";
        MemoryManager::Free(image.pixels);
    });
}

}  // namespace
