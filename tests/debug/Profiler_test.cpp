// The profiler: the call tree and its times on the test clock, the debugger
// block with its per-frame capture, the dump file's table (one line per
// marker summed over the tree, sorted by time) and a packed game profiled
// with -profiledump.
#include <gtest/gtest.h>

#include <cstring>

#include "Debug_TestSupport.h"
#include "debug/Debugger_Wire.h"
#include "debug/Profiler.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "support/Restore.h"

namespace {

using namespace debugtest;

// A header line of the dump: the label padded to 30 columns, then the value.
std::string Line(const char* label, const std::string& value) {
    char text[128];
    std::snprintf(text, sizeof text, "%-30s %s", label, value.c_str());
    return text;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fake = Timing_FakeClock();
        Timing_SetFakeClock(true);
        Profiler_Install();
    }
    void TearDown() override {
        g_Profiler.Shutdown();
        g_ProfilerMarkers.Install(nullptr);
        Timing_SetFakeClock(m_fake);
    }
    // One frame: a step holding code 3 (150 us, builtin 7 inside for 50 us)
    // and code 4 (20 us, builtin 7 inside for 20 us).
    static void ProfiledFrame() {
        g_Profiler.StartFrame();
        g_Profiler.BeginStep();
        Profile_Begin(PROFILE_CODE, 3);
        Timing_Sleep(100);
        Profile_Begin(PROFILE_BUILTIN, 7);
        Timing_Sleep(50);
        Profile_End();
        Profile_End();
        Profile_Begin(PROFILE_CODE, 4);
        Profile_Begin(PROFILE_BUILTIN, 7);
        Timing_Sleep(20);
        Profile_End();
        Profile_End();
        g_Profiler.EndStep();
        Timing_Sleep(30);
        g_Profiler.EndFrame();
    }
    Restore<bool> m_active{g_ProfilerActive};
    bool m_fake = false;
};

struct SNodeRecord {
    uint32_t key, calls, time;
    int32_t child, sibling;
};

TEST_F(ProfilerTest, TheDebuggerBlockHoldsTheTreeWithTimesAndTheFramesCapture) {
    g_Profiler.Init(nullptr, 0);
    ProfiledFrame();
    EXPECT_FALSE(g_ProfilerActive) << "markers stay off until enabled";
    g_Profiler.SetEnabled(true);
    ProfiledFrame();
    EXPECT_FALSE(g_ProfilerActive) << "off between frames";

    CDebugWriter out;
    g_Profiler.WriteToDebugger(&out);
    CDebugReader in(out.Data(), out.Size());
    EXPECT_EQ(in.S32(), 1);
    float ms[3];
    for (float& m : ms) {
        const uint32_t word = in.U32();
        std::memcpy(&m, &word, 4);
    }
    EXPECT_FLOAT_EQ(ms[0], 0.2f);   // frame
    EXPECT_FLOAT_EQ(ms[1], 0.17f);  // step
    const int32_t n = in.S32();
    ASSERT_EQ(n, 6);  // root, step, code 3, builtin 7, code 4, builtin 7
    std::vector<SNodeRecord> nodes;
    for (int k = 0; k < n; ++k) nodes.push_back({in.U32(), in.U32(), in.U32(), in.S32(), in.S32()});
    EXPECT_EQ(nodes[1].key, 600021u);
    EXPECT_EQ(nodes[1].time, 170u);
    EXPECT_EQ(nodes[2].key, 100003u);
    EXPECT_EQ(nodes[2].time, 150u);
    EXPECT_EQ(nodes[3].key, 7u);
    EXPECT_EQ(nodes[3].time, 50u);
    EXPECT_EQ(nodes[2].child, 3);
    EXPECT_EQ(nodes[2].sibling, 4);
    EXPECT_EQ(nodes[5].time, 20u);
    // The capture: frame time, step time, node count and three words a node.
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 200u);
    EXPECT_EQ(in.U32(), 170u);
    EXPECT_EQ(in.U32(), 6u);
    for (int k = 0; k < 6 * 3; ++k) in.U32();
    EXPECT_EQ(in.Left(), 0u);
    ASSERT_TRUE(in.Ok());

    // Read once: the next block starts empty.
    CDebugWriter again;
    g_Profiler.WriteToDebugger(&again);
    CDebugReader second(again.Data(), again.Size());
    EXPECT_EQ(second.S32(), 0);
}

TEST_F(ProfilerTest, AFrameWithOnlyTheRootCapturesThreeWordsAndDumpModeCapturesNothing) {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.StartFrame();
    Timing_Sleep(10);
    g_Profiler.EndFrame();
    CDebugWriter out;
    g_Profiler.WriteToDebugger(&out);
    CDebugReader in(out.Data(), out.Size());
    EXPECT_EQ(in.S32(), 1);
    in.U32(), in.U32(), in.U32();
    EXPECT_EQ(in.S32(), 1) << "the root alone, no records";
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 10u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.Left(), 0u);

    TempFolder folder;
    g_Profiler.Init(folder.File("p.txt").c_str(), 0);
    ProfiledFrame();
    CDebugWriter dump;
    g_Profiler.WriteToDebugger(&dump);
    CDebugReader d(dump.Data(), dump.Size());
    EXPECT_EQ(d.S32(), 1);
    d.U32(), d.U32(), d.U32();
    const int32_t n = d.S32();
    for (int k = 0; k < n * 5; ++k) d.U32();
    EXPECT_EQ(d.U32(), 0u) << "no capture in dump mode";
    EXPECT_EQ(d.Left(), 0u);
}

TEST_F(ProfilerTest, TheDumpSumsAMarkerOverTheTreeAndSortsByTime) {
    TempFolder folder;
    const std::string path = folder.File("profile.txt");
    g_Profiler.Init(path.c_str(), 0);
    // The step section under two parents: one line with both.
    for (int frame = 0; frame < 2; ++frame) {
        g_Profiler.StartFrame();
        Profile_Begin(PROFILE_SECTION, PROFILE_DRAW_ROOM);
        Profile_Begin(PROFILE_SECTION, PROFILE_HANDLE_STEP);
        Timing_Sleep(300);
        Profile_End();
        Profile_End();
        Profile_Begin(PROFILE_SECTION, PROFILE_HANDLE_ALARM);
        Profile_Begin(PROFILE_SECTION, PROFILE_HANDLE_STEP);
        Timing_Sleep(100);
        Profile_End();
        Timing_Sleep(500);
        Profile_End();
        g_Profiler.EndFrame();
    }
    g_Profiler.Dump();
    const std::string text = ReadFile(path);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 11u) << text;
    EXPECT_EQ(lines[0], GameData().fileName + " (Win32)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], Line("Frame Count:", "2"));
    EXPECT_EQ(lines[3], Line("Frame total ms:", "1"));
    EXPECT_EQ(lines[4], Line("Average frame time(ms):", "0.90"));
    EXPECT_EQ(lines[7].substr(0, 4), "CALL");
    // [HandleAlarm] 600 us a frame, [HandleStep] 400, [DrawRoom] 300.
    EXPECT_EQ(lines[8].substr(0, 13), "[HandleAlarm]");
    EXPECT_NE(lines[8].find("0.600"), std::string::npos) << lines[8];
    EXPECT_EQ(lines[9].substr(0, 12), "[HandleStep]");
    EXPECT_NE(lines[9].find("0.400        0.200        2.000"), std::string::npos) << lines[9];
    EXPECT_EQ(lines[10].substr(0, 10), "[DrawRoom]");
    EXPECT_EQ(lines.size(), 11u) << text;
}

TEST_F(ProfilerTest, ADumpThatCannotBeOpenedIsReportedAndProfilingGoesOn) {
    g_Profiler.Init("/nonexistent-folder/profile.txt", 0);
    ProfiledFrame();
    g_Profiler.Dump();
    ProfiledFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), 2);
}

TEST(ProfilerGameTest, AProfiledGameWritesItsTableWithTheStepStagesDrawingAndScripts) {
    TempFolder folder;
    std::string game;
    ASSERT_EQ(Pack(folder, "profiled", &game), "");
    const std::string path = folder.File("prof.txt");
    const RunResult r = RunRunner(folder, {"-game", game, "-profiledump", path, "2"}, 400);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string text = ReadFile(path);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], game + " (Win32)") << "the platform as the dump names it";
    // The game ends itself after 90 steps; the frame that ends it is not counted.
    EXPECT_EQ(lines[2], Line("Frame Count:", "89"));
    for (const char* name :
         {"[DoAStep]", "[HandleStep]", "[HandleAlarm]", "[DrawRoom]", "[RoomSpeedSync]", "[GraphicsFlush]",
          "Script.scr_work", "Object.obj_worker.Step.0", "sqrt", "draw_rectangle"})
        EXPECT_NE(text.find("\n" + std::string(name) + " "), std::string::npos) << name << "\n" << text;
    // Sorted by time: the frame's wait on the test clock comes first.
    EXPECT_EQ(lines[8].substr(0, 15), "[RoomSpeedSync]") << text;
    EXPECT_NE(r.output.find("Dumping profile data to " + path), std::string::npos);

    // A bare name goes to the save area.
    const RunResult bare = RunRunner(folder, {"-game", game, "-profiledump", "bare.txt", "0"}, 400);
    ASSERT_EQ(bare.exitCode, 0) << bare.output;
    const std::string saved = FindFile(folder.File("save"), "bare.txt");
    ASSERT_NE(saved, "") << bare.output;
    EXPECT_NE(ReadFile(saved).find(Line("Frame Count:", "89")), std::string::npos);
    // With an interval of 0 only the final dump is written.
    size_t dumps = 0;
    for (size_t at = 0; (at = bare.output.find("Dumping profile data", at)) != std::string::npos; ++at) ++dumps;
    EXPECT_EQ(dumps, 1u);
}

}  // namespace
