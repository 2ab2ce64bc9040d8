// The debug overlay: the frame-rate statistics and the marker records, and
// a packed game drawn under -debug whose frame shows the frame-rate line and
// the bars' scale lines until show_debug_overlay(false) hides them; the exit
// lines give the minimum, maximum and average frame rates.
#include <gtest/gtest.h>

#include <climits>

#include "Debug_TestSupport.h"
#include "audio/Audio_TestSupport.h"
#include "debug/Debug_Overlay.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "graphics/Image_Decode.h"
#include "support/Restore.h"
#include "world/run/Game.h"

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

// What the overlay drew, in order, through a canvas of the test's own
// (every character 8 pixels wide).
struct SDrawnItem {
    bool text;
    float x, y;
    std::string what;
};
std::vector<SDrawnItem>* g_drawn = nullptr;
void RecordText(float x, float y, uint32_t, const char* text) { g_drawn->push_back({true, x, y, text}); }
void RecordRect(float x, float y, float w, float h, uint32_t) {
    g_drawn->push_back({false, x, y, std::to_string(int(w)) + "x" + std::to_string(int(h))});
}
int EightEach(const char* text) { return 8 * int(std::strlen(text)); }
constexpr SDebugOverlayCanvas kRecording{RecordText, RecordRect, EightEach};

// One frame of 20 ms drawn with the overlay's flags, recorded.
std::vector<SDrawnItem> DrawFrame(int flags) {
    std::vector<SDrawnItem> drawn;
    Restore<std::vector<SDrawnItem>*> into(g_drawn, &drawn);
    Restore<int> word(CommandLineOption().debugOverlay, flags);
    const bool fake = Timing_FakeClock();
    Timing_SetFakeClock(true);
    DebugOverlay_SetCanvas(&kRecording);
    DebugOverlay_ResetStats();
    DebugOverlay_StartFrame();
    Timing_Sleep(20000);
    DebugOverlay_Draw();
    DebugOverlay_SetCanvas(nullptr);
    DebugOverlay_ResetStats();
    Timing_SetFakeClock(fake);
    return drawn;
}

// The index of the first or last item whose text begins with the prefix; -1 when none.
int Find(const std::vector<SDrawnItem>& drawn, const std::string& prefix, bool last = false) {
    int found = -1;
    for (size_t k = 0; k < drawn.size(); ++k)
        if (drawn[k].text && drawn[k].what.rfind(prefix, 0) == 0) {
            found = int(k);
            if (!last) break;
        }
    return found;
}

TEST(DebugOverlayTest, TabsStopAtTheNextMultipleOf64AndTheCaptionMarksAnEditorsFileWithAStar) {
    // "50fps" is 40 pixels wide: the first tab goes to 64, the second stays
    // there (64 is a multiple of 64 already).
    struct Case {
        uint32_t objectFlags;
        char mark;
    };
    for (const Case c : {Case{0, ' '}, Case{0x80000000u, '*'}}) {
        SCOPED_TRACE(c.mark);
        Restore<uint32_t> marked(Game().objectTable.debugFlags, c.objectFlags);
        const std::vector<SDrawnItem> drawn = DrawFrame(1 | 2);
        const int rate = Find(drawn, "50fps", true);
        ASSERT_GE(rate, 0);
        ASSERT_LT(size_t(rate + 1), drawn.size());
        EXPECT_EQ(drawn[size_t(rate)].x, 0);
        EXPECT_EQ(drawn[size_t(rate) + 1].what[0], '(');
        EXPECT_EQ(drawn[size_t(rate) + 1].x, 64);
        const int runner = Find(drawn, "Zarn Games Runner v1.4(1657)[r787878]");
        ASSERT_GE(runner, 0);
        EXPECT_EQ(drawn[size_t(runner)].what.back(), c.mark);
        EXPECT_LT(rate, runner) << "the rate line comes before the caption";
    }
}

class DebugOverlayAudioTest : public audiotest::LoopbackFixture {};

TEST_F(DebugOverlayAudioTest, TheAudioViewsAreDrawnAfterTheRateLineAndTheCaption) {
    const int32_t snd = AddSound(audiotest::MakeTone(dir, "tone.wav", "wav", 1, 0.5, 440, 8000), 0);
    ASSERT_NE(Audio_FindVoice(Audio_PlaySimpleSound(snd, 1, 1)), nullptr);
    const std::vector<SDrawnItem> drawn = DrawFrame(1 | 2 | 0x10);
    const int caption = Find(drawn, "CLOSE", true);
    ASSERT_GE(caption, 0);
    EXPECT_LT(Find(drawn, "50fps", true), caption);
    int rows = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
        if (drawn[k].y != 100) continue;  // the sources view's row
        ++rows;
        EXPECT_GT(int(k), caption) << drawn[k].what;
    }
    EXPECT_GT(rows, 0) << "the playing tone's row";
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
