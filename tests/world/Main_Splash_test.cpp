// The start-up splash: where the image lies in back buffers of other
// aspects, the bars it leaves in a real back buffer (pixels under SDL's
// offscreen driver), and a head-less run that shows none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"
#include "world/run/Main_Splash.h"

namespace {

TEST(SplashFit, KeepsTheImagesAspect) {
    struct Case {
        int backW, backH, imageW, imageH;
        SSplashFit expected;
    } cases[] = {
        {200, 100, 100, 100, {0.25f, 0.0f, 0.75f, 1.0f}},  // wider back buffer: bars at the sides
        {100, 200, 100, 100, {0.0f, 0.25f, 1.0f, 0.75f}},  // taller back buffer: bars above and below
        {640, 480, 320, 240, {0.0f, 0.0f, 1.0f, 1.0f}},    // equal aspects: the whole back buffer
        {300, 100, 200, 100, {1.0f / 6, 0.0f, 5.0f / 6, 1.0f}},
    };
    for (const Case& c : cases) {
        const SSplashFit f = Main_SplashFit(c.backW, c.backH, c.imageW, c.imageH);
        SCOPED_TRACE(std::to_string(c.backW) + "x" + std::to_string(c.backH));
        EXPECT_FLOAT_EQ(f.left, c.expected.left);
        EXPECT_FLOAT_EQ(f.top, c.expected.top);
        EXPECT_FLOAT_EQ(f.right, c.expected.right);
        EXPECT_FLOAT_EQ(f.bottom, c.expected.bottom);
    }
}

// A game folder holding a red splash.png of 30 x 20 (its texture is padded
// to 32 x 32), and an OpenGL device whose back buffer is 120 x 40: three
// times wider than the image's aspect, so the image spans 30 to 90.
class Splash : public ::testing::Test {
protected:
    static constexpr int kW = 120, kH = 40, kImageW = 30, kImageH = 20;
    wftest::LeakCheckPause pause_;
    wftest::TempDir tmp_;
    wftest::ScopedEnv xdg_{"XDG_DATA_HOME", (tmp_ / "data").c_str()};
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    bool headless_ = CommandLineOption().headless;

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        LoadSave_Reset();
        const std::string game = tmp_.MakeDir("game");
        LoadSave_SetGameDirectory(game.c_str());
        const std::string save = LoadSave_SetSaveArea("SplashGame", false);
        std::vector<uint8_t> red;
        for (int i = 0; i < kImageW * kImageH; ++i) red.insert(red.end(), {0xFF, 0x00, 0x00, 0xFF});
        ASSERT_TRUE(write_png_file("splash.png", red.data(), kImageW, kImageH));
        std::filesystem::rename(save + "splash.png", game + "/splash.png");
    }
    void TearDown() override {
        Main_FreeSplash();
        CommandLineOption().headless = headless_;
        LoadSave_Reset();
    }
};

TEST_F(Splash, LeavesBlackBarsBesideTheImage) {
    GR_Start_Frame();
    GR_D3D_Clear(0xff000000u, 1.0f, 0, 7);
    Main_ShowSplash(0);
    const std::vector<uint32_t> pixels = wftest::ReadBackBuffer();
    GR_End_Frame(false);
    ASSERT_EQ(pixels.size(), size_t(kW) * kH);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kW + x] & 0xFFFFFFu; };
    for (int y : {0, kH / 2, kH - 1}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at(0, y), 0x000000u);
        EXPECT_EQ(at(28, y), 0x000000u);  // the left bar ends at 30
        EXPECT_EQ(at(31, y), 0xFF0000u);
        EXPECT_EQ(at(60, y), 0xFF0000u);
        EXPECT_EQ(at(88, y), 0xFF0000u);  // the image's own texels reach its right edge
        EXPECT_EQ(at(91, y), 0x000000u);
        EXPECT_EQ(at(kW - 1, y), 0x000000u);
    }
    // The file's bytes go with -1; the texture stays and draws again.
    Main_ShowSplash(-1);
    GR_Start_Frame();
    GR_D3D_Clear(0xff000000u, 1.0f, 0, 7);
    Main_ShowSplash(1);
    EXPECT_EQ(wftest::ReadBackBuffer()[size_t(kH / 2) * kW + 60] & 0xFFFFFFu, 0xFF0000u);
    GR_End_Frame(false);
}

int TexturesInUse() {
    int n = 0;
    for (int i = 0; i < GR_Texture_Count(); ++i) n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
}

TEST_F(Splash, StartUpShowsItUnlessHeadless) {
    const int textures = TexturesInUse();
    const bool interpolation = GR_Texture_GetInterpolation();
    CommandLineOption().headless = true;
    Main_SplashScreen();
    EXPECT_EQ(TexturesInUse(), textures);  // nothing read, nothing made

    CommandLineOption().headless = false;
    Main_SplashScreen();
    EXPECT_EQ(TexturesInUse(), textures + 1);
    EXPECT_EQ(GR_Texture_GetInterpolation(), interpolation);
}

}  // namespace
