// A packed game that makes resources while it runs: a background from a
// colour saved as a PNG file and read back as a sprite strip, a duplicate of
// a data-file sprite merged with it and saved as a strip, boxes, a sprite
// font, deletes and the defaults of missing resources. Its log is compared
// with a golden file in both forms of the game.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(ResourceImagesGame, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("resource_images") + "/expected.log");
    RunGameInBothForms(dir, "resource_images", 10, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(run.log, expected) << run.Form();
        fs::remove_all(dir.File("save"));
    });
}

}  // namespace
