// A packed game that paints a surface every frame and draws it twice, once
// stretched: the surface's pixels in the log and on the dumped frame.
#include <gtest/gtest.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(SurfacesGame, APaintedSurfaceDrawnPlainAndStretched) {
    TempDir dir;
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "surfaces", 3, {}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(run.log.substr(0, run.log.find('\n') + 1), "created 16x16 exists 1\n") << run.Form();
        // Red in the painted corner, blue elsewhere.
        EXPECT_NE(run.log.find("pixels 255 16711680\n"), std::string::npos) << run.log;
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + x] & 0xFFFFFFu; };
        constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
        EXPECT_EQ(at(7, 7), 0u);
        EXPECT_EQ(at(9, 9), kRed);
        EXPECT_EQ(at(20, 20), kBlue);
        EXPECT_EQ(at(24, 24), 0u);
        EXPECT_EQ(at(34, 10), kRed);   // surface pixel (1, 1) doubled
        EXPECT_EQ(at(56, 32), kBlue);  // surface pixel (12, 12) doubled
        MemoryManager::Free(image.pixels);
    });
}

}  // namespace
