// The program entry: the runner's passes end to end (start-up lines, exit
// codes, the "@" unpacking, a game change), and scripts of packed games
// compiling constants as constants in both of the game's forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "foundation/Console.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "gamedata/Script_Main.h"
#include "platform/window/Window_Events.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Asm.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "value/SValue.h"
#include "value/SValue_Reporter.h"
#include "world/World_TestSupport.h"
#include "world/run/Main_Entry.h"
#include "world/run/OS_Pause.h"
#include "world/services/Debug_Services.h"

namespace {

using namespace wftest;

// What Main_Run changes beyond the run state, put back afterwards.
class MainRunGuard {
public:
    MainRunGuard() : m_console(Console_Settings()), m_errors(Code_ErrorSettings()), m_vm(g_VMEnabled) {}
    ~MainRunGuard() {
        Console_Settings() = m_console;
        Code_ErrorSettings() = m_errors;
        g_VMEnabled = m_vm;
        Code_Error_Reset();
        Timing_SetMessagePump(nullptr);
    }

private:
    RunGuard m_run;
    TServiceGuard<IGameDataServices> m_data{g_GameDataServices};
    TServiceGuard<IErrorWorld> m_errorWorld{g_ErrorWorld};
    TServiceGuard<IFunctionLookup> m_lookup{g_FunctionLookup};
    TServiceGuard<IValueReporter> m_reporter{g_ValueReporter};
    TServiceGuard<IWorldAccess> m_world{g_WorldAccess};
    EnvGuard m_frames{"WF_TEST_MAX_FRAMES", "2"};
    EnvGuard m_clock{"WF_TEST_FAKE_CLOCK", "1"};
    SConsoleSettings m_console;
    SCodeErrorSettings m_errors;
    bool m_vm;
};

// True when `expected` stand in `lines` in this order (others may stand between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& line : expected) {
        while (at < lines.size() && lines[at] != line) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: " << line;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The runners' temporary folders left in the test's folder (the runners it
// starts make theirs there).
std::vector<std::string> TempFolders(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        if (entry.path().filename().string().rfind("wf_ttt_", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// The game in source form as spine.win; the tests that need its bytecode
// form too pack it as spine-bc.win (PackBytecode).
class MainEntryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Pack(GameProject("spine"), dir.File("spine.win"), false), ""); }
    ::testing::AssertionResult PackBytecode() const {
        const std::string packed = Pack(GameProject("spine"), dir.File("spine-bc.win"), true);
        if (packed.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << packed;
    }
    TempDir dir;
};

TEST_F(MainEntryTest, StartUpLinesInOrderAndANormalEnd) {
    const std::string log = dir.File("debug.log");
    const RunResult r = RunRunner(dir, {"-game", dir.File("spine.win"), "-headless", "-debugoutput", log});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");  // head-less: nothing on the terminal
    const std::vector<std::string> lines = Lines(ReadText(log));
    EXPECT_TRUE(InOrder(
        lines, {"***************************************",
                "*     Zarn Games Runner v1.4(1657)[r787878]    *",
                "RunnerLoadGame: " + dir.File("spine.win"),
                "Get Resolution",
                "Get Header Information",
                "InitWFLFunctions",
                "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
                "Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...",
                "Zarn..Fini",
                "Create Window",
                "Init Graphics",
                "GR_D3D_Init()",
                "IO Init",
                "Process Messages",
                "Splash!",
                "Start Frame",
                "Part Create Textures",
                "Debug Init Remote Interface",
                "VM Init",
                "Create Score Form",
                "Create Load Form",
                "Create Error Form",
                "Do The Work",
                "LoadGameData()",
                "PrepareGame()",
                "Code_Constant_Prepare() ",
                "Script_Prepare() ",
                "Finished PrepareGame() ",
                "Run_Start",
                "StartGame()",
                "StartGame() - DONE",
                "**********************************.",
                "Entering main loop.",
                "**********************************."}))
        << ReadText(log);
}

// Both forms of a game run alike: their logs agree from the preparation on.
TEST_F(MainEntryTest, SourceAndBytecodeFormsAgree) {
    ASSERT_TRUE(PackBytecode());
    std::vector<std::string> tails[2];
    int n = 0;
    for (const char* game : {"spine.win", "spine-bc.win"}) {
        const std::string log = dir.File(std::string(game) + ".log");
        const std::string output = dir.File(std::string(game) + ".out");
        const RunResult r =
            RunRunner(dir, {"-game", dir.File(game), "-headless", "-debugoutput", log, "-output", output});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::vector<std::string> lines = Lines(ReadText(log));
        auto from = std::find(lines.begin(), lines.end(), "PrepareGame()");
        ASSERT_NE(from, lines.end()) << game;
        // Everything but the memory in use, which the forms need differently.
        for (; from != lines.end(); ++from)
            if (from->rfind("Total memory used", 0) != 0) tails[n].push_back(*from);
        ++n;
        EXPECT_EQ(ReadText(output), "") << game;
    }
    EXPECT_EQ(tails[0], tails[1]);
}

// Logs named on the command line go only to regular files: a pipe without a
// reader or a device is refused with one line instead of blocking the run,
// and /dev/stdout stays the process's own output.
TEST_F(MainEntryTest, LogsRefusePipesAndDevicesButTakeStdout) {
    const std::string pipe = dir.File("log.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& option : {"-output", "-debugoutput"}) {
        for (const std::string& target : {pipe, std::string("/dev/full")}) {
            const RunResult r = RunRunner(dir, {"-game", dir.File("spine.win"), "-headless", option, target});
            EXPECT_EQ(r.exitCode, 0) << option << " " << target << "\n" << r.output;
            EXPECT_NE(r.output.find(option + ": " + target + " is not a regular file; the log is not written"),
                      std::string::npos)
                << r.output;
        }
    }
    const RunResult r = RunRunner(dir, {"-game", dir.File("spine.win"), "-headless", "-debugoutput", "/dev/stdout"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

TEST_F(MainEntryTest, ExitCodes) {
    // No game: 1.
    RunResult r = RunRunner(dir, {"-game", dir.File("missing.win"), "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: " + dir.File("missing.win")), std::string::npos) << r.output;

    // A damaged file: 1.
    WriteText(dir.File("damaged.win"), ReadText(dir.File("spine.win")).substr(0, 40));
    r = RunRunner(dir, {"-game", dir.File("damaged.win"), "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.output;

    // A preparation that fails (a script that does not compile): 1.
    const std::string broken = dir.File("broken");
    fs::create_directory(broken);
    WriteText(broken + "/project.json",
              R"({"name": "Broken", "scripts": [{"name": "scr_bad", "source": "return (1 + ;"}]})");
    ASSERT_EQ(Pack(broken, dir.File("broken.win"), false), "");
    r = RunRunner(dir, {"-game", dir.File("broken.win"), "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Failed to compile the scripts."), std::string::npos) << r.output;

    // The frame limit ends the game normally: 0.
    r = RunRunner(dir, {"-game", dir.File("spine.win"), "-headless"}, 5);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(MainEntryTest, AtFilesUnpackInTheGameFolderOnly) {
    const std::string game = dir.File("game");
    fs::create_directories(game + "/Kept");
    fs::copy_file(dir.File("spine.win"), game + "/data.win");
    struct SFile {
        const char* name;
        const char* landsAt;  // null: stays where it is
    };
    const SFile files[] = {
        {"A@B@c.txt", "A/B/c.txt"},       {"Kept@d.txt", "Kept/d.txt"}, {"..@escape.txt", nullptr},
        {"A@..@..@escape2.txt", nullptr}, {"@root.txt", nullptr},       {"A@@e.txt", nullptr},
        {"A@.@f.txt", nullptr},           {"tail@", nullptr},           {"back\\slash@g.txt", nullptr},
        {"exists@h.txt", nullptr},        {".hidden@i.txt", nullptr},   {"readonly@j.txt", nullptr},
        {"link@k.txt", nullptr},          {"plain.txt", nullptr},
    };
    for (const SFile& f : files) WriteText(game + "/" + f.name, f.name);
    fs::create_directories(game + "/exists");
    WriteText(game + "/exists/h.txt", "older");
    chmod((game + "/readonly@j.txt").c_str(), 0444);
    fs::remove(game + "/link@k.txt");
    fs::create_symlink(dir.File("spine.win"), game + "/link@k.txt");

    const RunResult r = RunRunner(dir, {"-game", game + "/data.win", "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const SFile& f : files) {
        if (f.landsAt != nullptr) {
            EXPECT_EQ(ReadText(game + "/" + f.landsAt), f.name);
            EXPECT_FALSE(fs::exists(game + "/" + f.name)) << f.name;
        } else {
            EXPECT_TRUE(fs::exists(fs::symlink_status(game + "/" + f.name))) << f.name << " was moved";
        }
    }
    EXPECT_EQ(ReadText(game + "/exists/h.txt"), "older");  // nothing is overwritten
    EXPECT_FALSE(fs::exists(dir.path + "/escape.txt"));
    EXPECT_FALSE(fs::exists(game + "/link/k.txt"));
}

// A debugger link that hands the running game a task in every frame's tick
// (after the frame's step).
struct CTaskDebug : IDebugServices {
    std::function<void()> task;
    void Tick() override {
        if (task) task();
    }
};

TEST_F(MainEntryTest, FatalErrorsEndWithMinusOne) {
    // A fatal error reported by the run ends the game; the process answers -1.
    {
        MainRunGuard guard;
        CTaskDebug debug;
        debug.task = [] { Code_ShowError("fatal in a frame", true); };
        TServiceGuard<IDebugServices> lent(g_DebugServices, &debug);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Main_Run({"runner", "-game", dir.File("spine.win"), "-headless"}), -1);
        testing::internal::GetCapturedStdout();
    }
    // A fatal error of the virtual machine (here in the first room's creation
    // code) ends the process at once with -1, in both forms of the game.
    for (bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "fatal-bc.win" : "fatal.win");
        ASSERT_EQ(Pack(GameProject("fatal_room"), game, bytecode), "");
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", dir.File("fatal.out")});
        EXPECT_EQ(r.exitCode, 255) << r.output;  // -1 as the parent sees it
        EXPECT_NE(ReadText(dir.File("fatal.out")).find("FATAL ERROR"), std::string::npos) << bytecode;
        EXPECT_EQ(TempFolders(dir), std::vector<std::string>{}) << bytecode;
    }
    // A fatal error a builtin reports (a typed reader given a text) ends the
    // game but lets the creation code run to its end; -headless then exits
    // with -1 where it would exit with 0 after a clean creation code.
    for (bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "builtin-bc.win" : "builtin.win");
        ASSERT_EQ(Pack(GameProject("fatal_builtin_room"), game, bytecode), "");
        const std::string out = dir.File("builtin.out");
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", out});
        EXPECT_EQ(r.exitCode, 255) << r.output;
        const std::string text = ReadText(out);
        EXPECT_TRUE(InOrder(Lines(text), {"before", "FATAL ERROR in", "after"})) << text;
        std::remove(out.c_str());
    }
}

// Under -headless the process exits with 0 right after the first room's
// creation code, before the main loop; without it the game runs on.
TEST_F(MainEntryTest, HeadlessExitsAfterTheFirstRoomsCreationCode) {
    for (bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "first-bc.win" : "first.win");
        ASSERT_EQ(Pack(GameProject("first_room"), game, bytecode), "");
        const std::string log = dir.File("first.log");
        RunResult r = RunRunner(dir, {"-game", game, "-headless", "-debugoutput", log});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> lines = Lines(ReadText(log));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "StartGame()") << bytecode;
        EXPECT_EQ(TempFolders(dir), std::vector<std::string>{}) << bytecode;
        std::remove(log.c_str());

        r = RunRunner(dir, {"-game", game, "-debugoutput", log});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(InOrder(Lines(ReadText(log)), {"StartGame()", "StartGame() - DONE", "Entering main loop."}));
        std::remove(log.c_str());
    }
}

// A window closed by the player ends the game normally.
TEST_F(MainEntryTest, WindowCloseEndsWithZero) {
    MainRunGuard guard;
    EnvGuard frames("WF_TEST_MAX_FRAMES", "1000");
    CTaskDebug debug;
    int steps = 0;
    debug.task = [&] {
        if (++steps == 3) Window_PostQuit();
    };
    TServiceGuard<IDebugServices> lent(g_DebugServices, &debug);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main_Run({"runner", "-game", dir.File("spine.win"), "-headless"}), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(steps, 3);
}

// The second game of a game change runs with the first one's -headless,
// -trace and log files.
TEST_F(MainEntryTest, GameChangeKeepsHeadlessTraceAndLogs) {
    ASSERT_TRUE(PackBytecode());
    MainRunGuard guard;
    // What each game's start-up sees, as the debugger link is told of it.
    struct CPassDebug : IDebugServices {
        std::vector<std::string> passes;
        void GameStart() override {
            const SCommandLine& cl = CommandLineOption();
            passes.push_back(cl.game + (cl.headless ? " headless" : "") +
                             (g_pVM != nullptr && g_pVM->trace ? " trace" : "") +
                             (cl.exitGame.empty() ? "" : " exit " + cl.exitGame));
        }
    } stages;
    TServiceGuard<IDebugServices> lent(g_DebugServices, &stages);
    const std::string log = dir.File("change.log");
    const int code = Main_Run({"runner", "-game", dir.File("spine.win"), "-exit", dir.File("spine-bc.win"), "-headless",
                               "-trace", "-debugoutput", log});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stages.passes,
              (std::vector<std::string>{dir.File("spine.win") + " headless trace exit " + dir.File("spine-bc.win"),
                                        dir.File("spine-bc.win") + " headless trace"}));
    const std::vector<std::string> lines = Lines(ReadText(log));
    EXPECT_TRUE(InOrder(lines, {"RunnerLoadGame: " + dir.File("spine.win"), "Entering main loop.",
                                "RunnerLoadGame: " + dir.File("spine-bc.win"), "Entering main loop."}));
}

// Every pass runs a game of its own: a pause request the first game left
// (its window lost the focus after its last step) is not reported to the
// second game, and only the first pass is the first.
TEST_F(MainEntryTest, TheSecondPassStartsWithACleanGame) {
    ASSERT_TRUE(PackBytecode());
    MainRunGuard guard;
    struct CPassDebug : IDebugServices {
        std::vector<std::string> seen;
        int pass = 0;
        bool ticked = false;
        void GameStart() override {
            ++pass;
            ticked = false;
            seen.push_back("start " + std::to_string(pass) + (Main_FirstPass() ? " first" : " later"));
        }
        void Tick() override {
            if (!std::exchange(ticked, true))
                seen.push_back("tick " + std::to_string(pass) + (OS_IsPaused() ? " paused" : " running"));
            if (pass == 1) OS_SetPaused();  // after every step of the first game
        }
    } debug;
    TServiceGuard<IDebugServices> lent(g_DebugServices, &debug);
    testing::internal::CaptureStdout();
    const int code =
        Main_Run({"runner", "-game", dir.File("spine.win"), "-exit", dir.File("spine-bc.win"), "-headless"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(debug.seen,
              (std::vector<std::string>{"start 1 first", "tick 1 running", "start 2 later", "tick 2 running"}));
    EXPECT_FALSE(OS_IsPaused());
}

// Scripts of a packed game compile the builtin constants (self, true, pi,
// c_*, vk_*) and the game's constants as constants, in both forms.
TEST_F(MainEntryTest, ConstantsCompileAsConstants) {
    ASSERT_TRUE(PackBytecode());
    struct SResults {
        std::vector<std::string> values;
        std::vector<std::string> listings;
    };
    SResults results[2];
    int form = 0;
    for (const char* game : {"spine.win", "spine-bc.win"}) {
        MainRunGuard guard;
        // The first frame's tick runs every script of the loaded game.
        struct CInspect : IDebugServices {
            SResults* out = nullptr;
            bool done = false;
            void Tick() override {
                if (std::exchange(done, true)) return;
                for (int i = 0; i < Script_Count(); ++i) {
                    SValue result = SValue_Real(0);
                    Script_Perform(i, nullptr, nullptr, 0, &result, nullptr);
                    out->values.push_back(result.kind == VALUE_STRING ? std::string(result.str)
                                                                      : std::to_string(result.real));
                    SValue_Free(&result);
                    const VMBuffer* code = Script_Get(i)->GetCode()->m_pBytecode;
                    out->listings.push_back(code == nullptr
                                                ? ""
                                                : VM_Disassemble(reinterpret_cast<const uint32_t*>(code->m_pBuffer),
                                                                 size_t(code->m_size) / 4));
                }
            }
        } inspect;
        inspect.out = &results[form++];
        TServiceGuard<IDebugServices> lent(g_DebugServices, &inspect);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Main_Run({"runner", "-game", dir.File(game), "-headless"}), 0);
        testing::internal::GetCapturedStdout();
    }
    const double builtins = 3.14159265358979 + 255 + 1 - 1 + 13;
    ASSERT_EQ(results[0].values.size(), 4u);
    EXPECT_NEAR(std::stod(results[0].values[0]), builtins, 1e-4);
    EXPECT_EQ(results[0].values[1], std::to_string(45.0));  // (3 + 1.5) * 10
    EXPECT_EQ(results[0].values[2], "hello!");
    EXPECT_NEAR(std::stod(results[0].values[3]), builtins * 2, 1e-3);
    EXPECT_EQ(results[0].values, results[1].values);
    // The constants' scripts read no variable: each is one folded value.
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 3; ++i) {
            const std::string& listing = results[f].listings[size_t(i)];
            EXPECT_EQ(listing.find("push.v"), std::string::npos) << listing;
            EXPECT_EQ(listing.find("call"), std::string::npos) << listing;
        }
}

}  // namespace
