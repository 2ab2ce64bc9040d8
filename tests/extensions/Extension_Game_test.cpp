// Packed games calling the test library: through an extension package named
// by the EXTN chunk (initialisation, calls, finalisation, a restart), and
// through the external-call builtins (define, call, free, callbacks that
// queue an event, refused names and definitions).
#include <gtest/gtest.h>

#include <algorithm>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

// The library's own lines, in the order printed.
std::vector<std::string> LibraryLines(const std::string& output) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(output))
        if (line.rfind("wf_test_extension: ", 0) == 0) out.push_back(line.substr(19));
    return out;
}

void PlaceLibrary(const TempDir& dir, const std::string& relative) {
    const fs::path target = fs::path(dir.path) / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(WF_TEST_EXTENSION, target, fs::copy_options::overwrite_existing);
}

TEST(ExtensionGameTest, PackageFunctionsRunFromStartThroughRestartToEnd) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    // Found in the package's folder under the "lib" name of "wf_ext.dll".
    PlaceLibrary(dir, "native/libwf_ext.so");
    const std::vector<std::string> expectedLog = {"run 1", "abcd", "136", "nothing 0",
                                                  "run 2", "abcd", "136", "nothing 0"};
    const std::vector<std::string> expectedLibrary = {"init 1", "final 1", "init 2", "final 2"};
    RunGameInBothForms(dir, "extensions", 20, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expectedLog) << run.Form() << "\n" << run.result.output;
        EXPECT_EQ(LibraryLines(run.result.output), expectedLibrary) << run.Form();
    });
}

TEST(ExtensionGameTest, NativeCallsAreOffUnderExt) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    PlaceLibrary(dir, "native/libwf_ext.so");
    const std::string game = dir.File("extensions.win");
    ASSERT_EQ(Pack(GameProject("extensions"), game, false), "");
    const RunResult r = RunRunner(dir, {"-game", game, "-output", game + ".out", "-ext"}, 20);
    // Every call answers 0: the init count never grows, so the game restarts
    // until the frame limit; the library never printed.
    const std::vector<std::string> log = Lines(ReadText(game + ".out"));
    ASSERT_GE(log.size(), 4u) << r.output;
    EXPECT_EQ(log[0], "run 0");
    EXPECT_EQ(log[1], "0");
    EXPECT_EQ(log[2], "0");
    EXPECT_TRUE(LibraryLines(r.output).empty()) << r.output;
}

TEST(ExtensionGameTest, MissingLibraryLeavesFunctionsAnsweringZero) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::string game = dir.File("extensions.win");
    ASSERT_EQ(Pack(GameProject("extensions"), game, false), "");
    const RunResult r = RunRunner(dir, {"-game", game, "-output", game + ".out"}, 6);
    const std::string log = ReadText(game + ".out");
    EXPECT_NE(log.find("Native library \"wf_ext.dll\" not loaded: not found (looked for " + dir.path + "/wf_ext.dll, " +
                       dir.path + "/wf_ext.so, " + dir.path + "/libwf_ext.so, " + dir.path + "/native/wf_ext.dll"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("LoadLibraryA failed with error code 126"), std::string::npos) << log;
    EXPECT_NE(log.find("run 0\n0\n0\n"), std::string::npos) << log;
}

TEST(ExtensionGameTest, ExternalCallsDefineCallFreeAndQueueEvents) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    PlaceLibrary(dir, "wf_ext.so");
    RunGameInBothForms(dir, "extensions_external", 20, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        const std::vector<std::string> log = Lines(run.log);
        auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
        for (const char* line :
             {"abcd", "mixed 10", "wrong kind 0", "wrong count 0", "fired 1", "event after step 1: native 42 84 hello",
              "no export -1", "strings past four 0", "plain name frees nothing abcd", "after free 0", "again abcd"})
            EXPECT_TRUE(has(line)) << line << " missing (" << run.Form() << ")\n" << run.log;
        for (const char* name :
             {"/usr/lib/x86_64-linux-gnu/libc.so.6", "../wf_ext.dll", "sub/../wf_ext.dll", "missing.dll"})
            EXPECT_TRUE(has(std::string("refused ") + name + " -1")) << name << " (" << run.Form() << ")\n" << run.log;
        EXPECT_NE(run.log.find("an absolute path outside the game folder"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("the name holds a \"..\" part"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("DLL functions with more than 4 arguments cannot have string arguments"),
                  std::string::npos)
            << run.log;
        EXPECT_EQ(LibraryLines(run.result.output), std::vector<std::string>{"callbacks 1"});
    });
}

// A library in the game folder needs one that only LD_LIBRARY_PATH finds,
// outside the game folder: the library is refused, and nothing from
// outside runs.
TEST(ExtensionGameTest, ADependencyOnlyTheLoadersSearchPathFindsIsRefused) {
    TempDir dir, outside;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::string cc = Quote(WF_TEST_CC) + " -shared -fPIC -o ";
    WriteText(outside.File("dep.c"), "double wf_dep_value(void) { return 7; }\n");
    WriteText(outside.File("user.c"),
              "double wf_dep_value(void);\ndouble wf_uses_dep(void) { return 2 * wf_dep_value(); }\n");
    fs::create_directories(dir.File("lib"));
    ASSERT_EQ(RunCommand(cc + Quote(outside.File("libwfout.so")) + " " + Quote(outside.File("dep.c")) +
                         " -Wl,-soname,libwfout.so")
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand(cc + Quote(dir.File("lib/libplain.so")) + " " + Quote(outside.File("user.c")) + " -L" +
                         Quote(outside.path) + " -lwfout")
                  .exitCode,
              0);
    EnvGuard search{"LD_LIBRARY_PATH", outside.path.c_str()};
    const std::string game = dir.File("depends.win");
    ASSERT_EQ(Pack(GameProject("extensions_depends"), game, false), "");
    const RunResult r = RunRunner(dir, {"-game", game, "-output", game + ".out"}, 6);
    const std::string log = ReadText(game + ".out");
    EXPECT_NE(log.find("defined 0\ncalled 0\n"), std::string::npos) << log << r.output;
    EXPECT_NE(log.find("it needs \"libwfout.so\", which is nowhere to be had"), std::string::npos) << log;
}

// A library's thread calls every callback in a tight loop while the game
// ends and on through the process's exit handlers: its destructor, which
// the loader runs after the runner's own handlers, waits for 1000 more
// rounds of calls. The runner answers them all (refusing them) and ends
// cleanly, every time.
TEST(ExtensionGameTest, ALibraryThreadCallingThroughTheEndIsRefusedSafely) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    PlaceLibrary(dir, "wf_ext.so");
    RunGameInBothForms(dir, "extensions_exit", 20, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.Form() << "\n" << run.result.output;
        EXPECT_EQ(Lines(run.log), (std::vector<std::string>{"spinning 1", "events arrived 1", "additions arrived 3"}))
            << run.Form() << "\n"
            << run.log;
        EXPECT_EQ(LibraryLines(run.result.output),
                  (std::vector<std::string>{"callbacks 1", "rounds after the end 1000"}))
            << run.Form() << "\n"
            << run.result.output;
        EXPECT_EQ(run.result.output.find("Sanitizer"), std::string::npos) << run.result.output;
    });
}

}  // namespace
