// A packed game that takes sprites and backgrounds from a server on the
// loopback address: each slot answers at once and stays as it was, the
// "Image Loaded" event reports every download with its status, the strip
// arrives cut into its frames and draws, a replaced background takes the
// image, and a missing file, data that is no image or a sprite deleted
// meanwhile leave their slots empty.
#include <gtest/gtest.h>

#include <algorithm>

#include "builtins/Http_TestServer.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(WebImagesGameTest, ImagesArriveWithTheirEventsAndDrawInBothForms) {
    TempDir dir;
    HttpTestServer server;
    server.Add("/strip.png", ReadText(GameProject("web_images") + "/strip.png"));
    server.Add("/junk.png", "this is no image");
    EnvGuard base{"WEB_IMAGES_BASE", server.Url("").c_str()};
    // The downloads finish in any order; the pixels come after the last.
    const std::vector<std::string> expected = {
        "at once 1 0 0 1 0",
        "background 200 0 8x4",
        "gone 200 0 exists 0",
        "junk 200 0 0 1x1 origin 0,0",
        "missing 404 0 0 1x1 origin 0,0",
        "pixels 255 16711680 255 16711680 0",
        "replace at once 0 3",
        "replaced 200 0 8x4",
        "sprite 200 0 2 4x4 origin 1,2",
    };
    // The game ends itself once its images are in; under the fake clock frames
    // do not wait, so the frame limit is only a safety net.
    RunGameInBothForms(dir, "web_images", 200000, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        std::vector<std::string> lines = Lines(run.log);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected) << run.Form() << "\n" << run.log;
        EXPECT_NE(run.result.output.find("Failed to decode data in Sprite_Add " + server.Url("/junk.png")),
                  std::string::npos)
            << run.result.output;
    });
}

}  // namespace
