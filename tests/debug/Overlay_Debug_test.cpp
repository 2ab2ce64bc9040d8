// The debug overlay: the frame-rate statistics and the marker records, and
// a packed game drawn under -debug whose frame shows the frame-rate line and
// the bars' scale lines until show_debug_overlay(false) hides them; the exit
// lines give the minimum, maximum and average frame rates.
#include <gtest/gtest.h>

#include <climits>

#include "Debug_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "graphics/Image_Decode.h"
#include "debug/Debug_Overlay.h"
#include "support/Restore.h"

namespace {

using namespace debugtest;

TEST(DebugOverlayTest, StatisticsKeepTheirStartValuesForTheFirst101Frames) {
    Restore<int> flags(CommandLineOption().debugOverlay, 0);
    const bool fake = Timing_FakeClock();
    Timing_SetFakeClock(true);
    DebugOverlay_ResetStats();
    for (int frame = 0; frame < 101; ++frame) {
        DebugOverlay_StartFrame();
        Timing_Sleep(20000);  // 50 frames a second
        DebugOverlay_Draw();
    }
    SDebugOverlayStats s = DebugOverlay_Stats();
    EXPECT_EQ(s.minimum, INT_MAX);
    EXPECT_EQ(s.maximum, INT_MIN);
    EXPECT_EQ(s.average, 30);
    EXPECT_FLOAT_EQ(DebugOverlay_CurrentFPS(), 50.0f);
    DebugOverlay_StartFrame();
    Timing_Sleep(10000);
    DebugOverlay_Draw();
    s = DebugOverlay_Stats();
    EXPECT_EQ(s.minimum, 100);
    EXPECT_EQ(s.maximum, 100);
    EXPECT_EQ(s.average, 65);
    DebugOverlay_ResetStats();
    Timing_SetFakeClock(fake);
}

TEST(DebugOverlayTest, MarkersPastTheLimitAreNotRecordedAndAnEndWithoutABeginDoesNothing) {
    DebugOverlay_ResetStats();
    DebugOverlay_EndMarker();
    DebugOverlay_StartFrame();
    for (int k = 0; k < 1100; ++k) {
        DebugOverlay_BeginMarker(0xff00ff00u, "IO&Zarn");
        DebugOverlay_EndMarker();
    }
    EXPECT_EQ(DebugOverlay_MarkerCount(), 1024);
    DebugOverlay_ResetStats();
}

bool White(const SDecodedImage& image, int x, int y) {
    return (image.pixels[y * image.width + x] & 0xFFFFFF) == 0xFFFFFF;
}

TEST(DebugOverlayTest, TheCaptionsGameLineCarriesTheGamesNameAndVersion) {
    SGameDataFile& gd = GameData();
    Restore<bool> read(gd.headerRead, false);
    EXPECT_EQ(DebugOverlay_GameLine(), "");
    Restore<bool> nowRead(gd.headerRead, true);
    Restore<std::string> name(gd.header.projectName, "Probe");
    Restore<int> major(Options().versionMajor, 3);
    Restore<int> minor(Options().versionMinor, 14);
    EXPECT_EQ(DebugOverlay_GameLine(), "Game : Probe v3.14");
}

// Runs the overlay game (with -debug unless told otherwise), dumping frame 120.
void RunOverlayGame(const TempFolder& folder, const std::string& hideAt, RunResult* run, SDecodedImage* image,
                    bool debug = true, const std::string& input = "") {
    std::string game;
    ASSERT_EQ(Pack(folder, "overlay", &game), "");
    std::vector<std::string> args = {"-game", game};
    if (debug) args.insert(args.begin(), "-debug");
    *run = RunRunner(folder, args, 400,
                     "WF_TEST_DUMP_FRAME=120:frame.png OVERLAY_HIDE_AT=" + hideAt +
                         (input.empty() ? std::string() : " WF_TEST_INPUT=" + Quote(input)));
    ASSERT_EQ(run->exitCode, 0) << run->output;
    const std::string frame = FindFile(folder.File("save"), "frame.png");
    ASSERT_NE(frame, "") << run->output;
    const std::string bytes = ReadFile(frame);
    ASSERT_TRUE(Image_DecodePNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *image));
}

TEST(DebugOverlayGameTest, UnderDebugTheFrameShowsTheRateLineAndTheBarsScale) {
    TempFolder folder;
    RunResult run;
    SDecodedImage image;
    RunOverlayGame(folder, "-1", &run, &image);
    if (image.pixels == nullptr) return;
    ASSERT_EQ(image.width, 160);
    // The bars' scale: white lines at every quarter, rows 8 to 20.
    for (int x : {0, 40, 80, 120})
        for (int y : {9, 15, 19}) EXPECT_TRUE(White(image, x, y)) << x << "," << y;
    EXPECT_FALSE(White(image, 60, 15));
    EXPECT_FALSE(White(image, 60, 60)) << "the room's colour";
    // The rate line: white text in the first rows at the left.
    int white = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) white += White(image, x, y) ? 1 : 0;
    EXPECT_GT(white, 20);
    MemoryManager::Free(image.pixels);
    // The exit lines.
    const size_t at = run.output.find("minFPS, maxFPS, avgFPS\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    int minimum = 0, maximum = 0, average = 0;
    EXPECT_EQ(std::sscanf(run.output.c_str() + at + 23, "%d, %d, %d", &minimum, &maximum, &average), 3);
    EXPECT_LE(minimum, maximum);
}

TEST(DebugOverlayGameTest, ShowDebugOverlayFalseHidesTheRateLine) {
    TempFolder folder;
    RunResult run;
    SDecodedImage image;
    RunOverlayGame(folder, "60", &run, &image);
    if (image.pixels == nullptr) return;
    for (int x : {0, 40, 80, 120}) EXPECT_FALSE(White(image, x, 15)) << x;
    int white = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) white += White(image, x, y) ? 1 : 0;
    EXPECT_EQ(white, 0);
    MemoryManager::Free(image.pixels);
}

TEST(DebugOverlayGameTest, TheTapPatternOpensTheCaptionPanelWithNothingShown) {
    // The panel's pattern on the 10 x 10 grid of the 160 x 120 window:
    // the four corners clockwise from the top left, the top left again,
    // then the centre twice. Each tap is a press and a release.
    const int taps[7][2] = {{8, 6}, {152, 6}, {152, 114}, {8, 114}, {8, 6}, {80, 60}, {80, 60}};
    std::string input;
    for (int i = 0; i < 7; ++i) {
        const int step = 10 + 4 * i;
        input += std::to_string(step) + ":m" + std::to_string(taps[i][0]) + "," + std::to_string(taps[i][1]) + " " +
                 std::to_string(step) + ":md1 " + std::to_string(step + 2) + ":mu1 ";
    }
    TempFolder folder;
    RunResult run;
    SDecodedImage image;
    RunOverlayGame(folder, "-1", &run, &image, false, input);
    if (image.pixels == nullptr) return;
    // The panel darkens the top 100 rows; below it the room's colour stays.
    const uint32_t room = image.pixels[115 * image.width + 150] & 0xFFFFFF;
    const uint32_t panel = image.pixels[95 * image.width + 150] & 0xFFFFFF;
    EXPECT_NE(panel, room) << std::hex << panel;
    int white = 0;  // its text: the runner's line, the game's line and CLOSE
    for (int y = 30; y < 100; ++y)
        for (int x = 0; x < 160; ++x) white += White(image, x, y) ? 1 : 0;
    EXPECT_GT(white, 40);
    MemoryManager::Free(image.pixels);
}

}  // namespace
