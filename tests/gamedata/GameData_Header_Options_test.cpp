// The general header in its versions, the OPTN chunk in both layouts with the
// game's constants, `options.ini`, and the command-line switches that the
// options obey.
#include <gtest/gtest.h>

#include "GameData_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "script/Code_Error.h"
#include "support/Restore.h"
#include "world/run/Run_Startup.h"

namespace {

// Packs small JSON projects into game files, loads them in process and compares the header and
// option state with expected values. Most tests go through PackAndLoad; the options.ini test uses
// RunnerLoadGame, because the ini file is looked for beside the game file. Results land in
// process-wide state (GameData(), Options(), the command line, the error settings), so the fixture
// resets game data around each test, and loops over cases call SetUp again before each load.
class HeaderOptionsTest : public testing::Test {
protected:
    void SetUp() override { ResetGameData(); }
    void TearDown() override { ResetGameData(); }
    // The command line and the error settings the loads change.
    Restore<SCommandLine> commandLine_{CommandLineOption()};
    // ResetGameData does not assign these settings itself, so a load with errors_fatal could
    // otherwise carry over into the next test.
    Restore<SCodeErrorSettings> errorSettings_{Code_ErrorSettings()};
    // A failed pack is reported with the writer's message but does not stop here: the empty path
    // reads as an empty byte vector, and callers assert on the returned result themselves.
    LoadResult PackAndLoad(const std::string& json) {
        std::string error;
        const std::string path = Pack(dir, json, {}, "game.win", &error);
        EXPECT_FALSE(path.empty()) << error;
        return LoadBytes(ReadBytes(path));
    }
    TempDir dir;
};

TEST_F(HeaderOptionsTest, HeaderFieldsByBytecodeVersion) {
    struct SCase {
        int bcv;
        const char* extra;
        const char* project;
        uint32_t width, height, flags;
        uint64_t mask;
        const char* display;
        uint32_t port;
    };
    // The version 7 row expects no project name, 800 by 480 and flags 2, although the JSON gives
    // "P", 640 by 360 and 4128. At version 11 an empty display name still yields the default
    // title, while at version 12 a mask of 0 is kept as 0 and not taken as absent.
    const SCase cases[] = {
        {14, R"("feature_mask": 5, "debugger_port": 7000, "display_name": "Shown")", "P", 640, 360, 0x1020, 5, "Shown",
         7000},
        {7, "", "", 800, 480, 2, ~0ull, "Made with Wyrmforge", 6502},
        {11, R"("display_name": "")", "P", 640, 360, 0x1020, ~0ull, "Made with Wyrmforge", 6502},
        {12, R"("feature_mask": 0)", "P", 640, 360, 0x1020, 0, "Made with Wyrmforge", 6502},
        // Later versions keep the room order at +0x64: no display name, mask,
        // Steam id or port.
        {15, R"("debugger_port": 7001)", "P", 640, 360, 0x1020, ~0ull, "Made with Wyrmforge", 6502},
        {20, R"("display_name": "Shown")", "P", 640, 360, 0x1020, ~0ull, "Made with Wyrmforge", 6502},
    };
    for (const SCase& c : cases) {
        // The framework runs SetUp once per test, so each case clears the state of the previous
        // load by hand.
        SetUp();
        std::string json = R"({"name": "P", "config": "Cfg", "game_id": 99, "last_instance_id": 123456,
            "window": {"width": 640, "height": 360}, "info_flags": 4128, "room_order": [2, 0, 1],
            "bytecode_version": )" +
                           std::to_string(c.bcv);
        // The comma goes in only with extra fields; a trailing one would make the JSON invalid.
        if (*c.extra) json += std::string(", ") + c.extra;
        json += "}";
        const LoadResult r = PackAndLoad(json);
        ASSERT_TRUE(r.preload && r.load) << c.bcv << ": " << r.error;
        const SGameHeader& h = GameData().header;
        // Newer versions are held to 14, so 15 and 20 both read back as 14.
        EXPECT_EQ(h.bytecodeVersion, c.bcv > 14 ? 14 : c.bcv) << c.bcv;
        EXPECT_EQ(h.debuggerDisabled, 1) << c.bcv;
        EXPECT_EQ(h.configName, "Cfg") << c.bcv;
        EXPECT_EQ(h.gameId, 99u) << c.bcv;
        EXPECT_EQ(h.lastInstanceId, 123456u) << c.bcv;
        EXPECT_EQ(h.projectName, c.project) << c.bcv;
        EXPECT_EQ(h.windowWidth, c.width) << c.bcv;
        EXPECT_EQ(h.windowHeight, c.height) << c.bcv;
        EXPECT_EQ(h.infoFlags, c.flags) << c.bcv;
        EXPECT_EQ(h.featureMask, c.mask) << c.bcv;
        EXPECT_EQ(h.displayName, c.display) << c.bcv;
        EXPECT_EQ(h.debuggerPort, c.port) << c.bcv;
        EXPECT_EQ(h.roomOrder, (std::vector<int32_t>{2, 0, 1})) << c.bcv;
        // 4128 is 0x1020 and has the bit. Version 7 falls back to flags 2, which lacks it, so the
        // result changes at version 8.
        EXPECT_EQ(GameData().dllBuiltinsOff, c.bcv >= 8) << c.bcv;  // info flag 0x1000
        // Comparing two booleans tests both ways: the warning must appear for 15 and 20, with the
        // file's own number, and be absent for the others.
        EXPECT_EQ(
            r.log.find("Warning: bytecode version " + std::to_string(c.bcv) + " is newer than 14") != std::string::npos,
            c.bcv > 14);
    }
}

// Info flag 0x2000 puts the save area under the roaming (configuration)
// folder instead of the data folder.
TEST_F(HeaderOptionsTest, RoamingFlagChoosesTheSaveArea) {
    // Both variables point into the temporary folder at different subfolders, so the prefix shows
    // which root was chosen.
    wftest::ScopedEnv data("XDG_DATA_HOME", dir.File("data").c_str());
    wftest::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
    // 0x3020 sets 0x2000 together with the bits of 0x1020, so the flag has to be tested as a bit
    // and not by comparing the whole word.
    const struct {
        uint32_t flags;
        std::string prefix;
    } cases[] = {
        {0x2000, dir.File("config/Roamer/")},
        {0x1020, dir.File("data/Roamer/")},
        {0x3020, dir.File("config/Roamer/")},
    };
    for (const auto& c : cases) {
        SetUp();
        const LoadResult r = PackAndLoad(R"({"name": "Roamer", "info_flags": )" + std::to_string(c.flags) + "}");
        ASSERT_TRUE(r.preload && r.load) << r.error;
        EXPECT_EQ(LoadSave_GetSavePrefix(), c.prefix) << c.flags;
    }
    // The save prefix points into the temporary folder, so this state is reset before the folder
    // is removed.
    LoadSave_Reset();
}

// The loads follow one another without a reset, so each one must also replace what the last one
// left: the three constants of the first are gone after the second.
TEST_F(HeaderOptionsTest, OptionLayoutsAndConstants) {
    // New layout, option word 0x204: new audio and the full-screen key on,
    // the cursor off.
    LoadResult r = PackAndLoad(R"({"name": "P", "options": {"option_word": 516, "window_colour": 255,
        "constants": [["VersionMajor", "2"], ["VersionMinor", "beta"], ["Greeting", "hi"]]}})");
    ASSERT_TRUE(r.load) << r.error;
    const SOptionValues& o = Options();
    EXPECT_TRUE(o.NewAudio());
    EXPECT_TRUE(o.FullScreenKey());
    EXPECT_FALSE(o.ShowCursor());
    EXPECT_FALSE(o.FullScreen());
    EXPECT_EQ(o.windowColour, 255u);
    EXPECT_EQ(o.versionMajor, 2);
    // "beta" holds no number and reads as 0, yet the pair still counts among the three constants.
    EXPECT_EQ(o.versionMinor, 0);
    ASSERT_EQ(o.constantCount, 3u);
    EXPECT_STREQ(o.constantNames[2], "Greeting");
    EXPECT_STREQ(o.constantValues[2], "hi");

    // Old layout: the cursor word 0 hides the cursor; full screen on.
    r = PackAndLoad(R"({"name": "P", "options": {"layout": "old", "show_cursor": false, "fullscreen": true,
        "errors_fatal": true}})");
    ASSERT_TRUE(r.load) << r.error;
    EXPECT_FALSE(Options().ShowCursor());
    EXPECT_TRUE(Options().FullScreen());
    EXPECT_TRUE(Options().ErrorsFatal());
    // The flag has to reach the script error settings too, not just the option values.
    EXPECT_TRUE(Code_ErrorSettings().allErrorsFatal);
    EXPECT_EQ(Options().constantCount, 0u);

    // ... and with -inawindow full screen stays off; -noerrors outlives the
    // defaults that the main pass sets.
    Main_ParseCommandLine({"runner", "-inawindow", "-noerrors"});
    r = PackAndLoad(R"({"name": "P", "options": {"layout": "old", "fullscreen": true}})");
    ASSERT_TRUE(r.load) << r.error;
    EXPECT_FALSE(Options().FullScreen());
    EXPECT_FALSE(Options().errorDialogs);
    EXPECT_FALSE(Code_ErrorSettings().displayErrors);
    // The switches are process-wide and outlast a load, so they are cleared before the last block,
    // which expects plain defaults.
    CommandLineOption() = SCommandLine{};
    Code_ErrorSettings() = SCodeErrorSettings{};

    // A new layout of another version is ignored: the defaults stay.
    r = PackAndLoad(R"({"name": "P", "options": {"layout_version": 3, "option_word": 0,
        "constants": [["VersionMajor", "9"]]}})");
    ASSERT_TRUE(r.load) << r.error;
    // Option word 0 has no bit set, so a visible cursor here comes from the defaults and not from
    // the file.
    EXPECT_TRUE(Options().ShowCursor());
    EXPECT_EQ(Options().constantCount, 0u);
}

TEST_F(HeaderOptionsTest, OptionsIniKeys) {
    struct SCase {
        const char* ini;
        bool debug;
        std::string ip;
        int port;
        bool newDebugger;
        bool portrait;
        const char* line;
    };
    const SCase cases[] = {
        {"[DEFAULT]\nDebug=1\ndebugIP=127.0.0.1:6510\nOrientPortrait=0\n", true, "127.0.0.1", 6510, true, false,
         "debugIP=127.0.0.1 Port=6510\n"},
        {"[DEFAULT]\ndebugIP=hostonly\nTrace=1\n", false, "hostonly", 0, false, true, "debugIP=hostonly Port=0\n"},
        {"[OTHER]\nDebug=1\n", false, "", 0, false, true, nullptr},
    };
    const std::string game = Pack(dir, R"({"name": "P"})");
    ASSERT_FALSE(game.empty());
    for (const SCase& c : cases) {
        SetUp();
        WriteText(dir.File("options.ini"), c.ini);
        // Must follow SetUp, which replaces the whole command line.
        CommandLineOption().game = game;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(RunnerLoadGame());
        const std::string log = testing::internal::GetCapturedStdout();
        const SOptionValues& o = Options();
        EXPECT_EQ(o.debugMode, c.debug) << c.ini;
        EXPECT_EQ(o.debugIP, c.ip) << c.ini;
        EXPECT_EQ(o.debugPort, c.port) << c.ini;
        EXPECT_EQ(o.newDebugger, c.newDebugger) << c.ini;
        EXPECT_EQ(o.orientPortrait, c.portrait) << c.ini;
        EXPECT_TRUE(o.orientLandscape) << c.ini;
        EXPECT_NE(log.find("Checking if INIFile " + dir.File("options.ini") + " Exists\n"), std::string::npos);
        // A null line means the row gives no debugIP, so there is nothing to look for.
        if (c.line) EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

}  // namespace
