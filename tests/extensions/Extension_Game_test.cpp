// Packed games calling the test library: through an extension package named
// by the EXTN chunk (initialisation, calls, finalisation, a restart), and
// through the external-call builtins (define, call, free, callbacks that
// queue an event, refused names and definitions); and games that must load
// no library at all (native calls off, the library builtins left out, a
// game that another game wrote and started).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/Base64.h"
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
    // The library is never loaded (said once, however often the game
    // restarts) and every call answers 0: the init count never grows, so
    // the game restarts until the frame limit; the library never printed.
    const std::vector<std::string> log = Lines(ReadText(game + ".out"));
    ASSERT_GE(log.size(), 6u) << r.output;
    EXPECT_EQ(
        log[0],
        "Native library \"wf_ext.dll\" not loaded: native calls are off (-ext, or a game started by another game)");
    EXPECT_EQ(log[1], "LoadLibraryA failed with error code 126");
    EXPECT_EQ(log[2], "run 0");
    EXPECT_EQ(log[3], "0");
    EXPECT_EQ(log[4], "0");
    EXPECT_EQ(std::count(log.begin(), log.end(), log[1]), 1);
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
// cleanly, every time. How far the thread gets while the game runs depends
// on the machine: where it fills the bound of what library threads may
// hold, the runner drops the rest and says so in one line, which is the
// only line allowed besides the game's own.
TEST(ExtensionGameTest, ALibraryThreadCallingThroughTheEndIsRefusedSafely) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    PlaceLibrary(dir, "wf_ext.so");
    RunGameInBothForms(dir, "extensions_exit", 20, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.Form() << "\n" << run.result.output;
        std::vector<std::string> lines;
        for (const std::string& line : Lines(run.log)) {
            const bool dropped = line.rfind("Native library threads: ", 0) == 0 &&
                                 line.find(
                                     " maps, additions or events dropped: what they hold reached the bound of "
                                     "65536 items and 67108864 bytes") != std::string::npos;
            if (!dropped) lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"spinning 1", "events arrived 1", "additions arrived 3"}))
            << run.Form() << "\n"
            << run.log;
        EXPECT_EQ(LibraryLines(run.result.output),
                  (std::vector<std::string>{"callbacks 1", "rounds after the end 1000"}))
            << run.Form() << "\n"
            << run.result.output;
        EXPECT_EQ(run.result.output.find("Sanitizer"), std::string::npos) << run.result.output;
    });
}

// ---- Games that must run no native code.
//
// A library whose start-up code leaves a mark in the file WF_TEST_DLL_MARK
// names, as does its callbacks export: any load at all shows.
constexpr const char* kMarkLibrarySource = R"(#include <stdio.h>
#include <stdlib.h>
static void Mark(const char* what) {
    const char* path = getenv("WF_TEST_DLL_MARK");
    FILE* f = path != NULL ? fopen(path, "a") : NULL;
    if (f == NULL) return;
    fprintf(f, "%s\n", what);
    fclose(f);
}
__attribute__((constructor)) static void Loaded(void) { Mark("constructor"); }
double mark_RegisterCallbacks(void* a, void* b, void* c, void* d) {
    (void)a; (void)b; (void)c; (void)d;
    Mark("callbacks");
    return 0;
}
double mark_value(void) { return 7; }
)";

std::string BuildMarkLibrary(const TempDir& dir, const std::string& output) {
    WriteText(dir.File("mark.c"), kMarkLibrarySource);
    const RunResult r =
        RunCommand(Quote(WF_TEST_CC) + " -shared -fPIC -o " + Quote(output) + " " + Quote(dir.File("mark.c")));
    return r.exitCode == 0 ? "" : r.output;
}

std::string Base64Of(const std::string& bytes) {
    std::vector<char> text(Base64_EncodedRoom(bytes.size()), '\0');
    Base64_Encode(bytes.data(), bytes.size(), text.data());
    return text.data();
}

// A project folder of one object whose create event runs the code.
void WriteProject(const std::string& folder, const std::string& name, uint32_t infoFlags, const std::string& code,
                  const std::string& extensions = "[]") {
    fs::create_directories(folder);
    WriteText(folder + "/create.txt", code);
    WriteText(folder + "/project.json",
              "{\"name\": \"" + name + "\", \"window\": {\"width\": 160, \"height\": 120}, \"info_flags\": " +
                  std::to_string(infoFlags) + ", \"extensions\": " + extensions +
                  ", \"objects\": [{\"name\": \"obj_main\", \"events\": [{\"type\": \"create\", \"code_file\": "
                  "\"create.txt\"}]}], \"rooms\": [{\"name\": \"rm_main\", \"instances\": [{\"x\": 0, \"y\": 0, "
                  "\"object\": \"obj_main\"}]}]}\n");
}

// Packs, into game/writer.win beside the others, a game whose folder holds
// its data file alone: it writes each file (its path: its name in the save
// area; the last one a game) into its save area, says "written" and runs the
// last one; back from it, it says "back" and ends. The files are taken out
// of the game folder. Answers the writer's path, "" when it did not pack.
std::string PackWriter(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
                       bool bytecode) {
    // A decoded buffer has room past the bytes, so each file is saved at its
    // own size.
    std::string code = "if (zrg_player_restarted() == 0) {\n    var b;\n";
    for (const auto& [path, name] : files) {
        code += "    b = buffer_base64_decode(\"" + Base64Of(ReadText(path)) + "\");\n    buffer_save_ext(b, \"" +
                name + "\", 0, " + std::to_string(fs::file_size(path)) + ");\n";
        if (fs::path(path).parent_path() == fs::path(dir.File("game"))) fs::remove(path);
    }
    code += "    show_debug_message(\"written\");\n    zrg_player_run(\"" + files.back().second +
            "\", \"second_saves\", 0, 0);\n} else {\n    show_debug_message(\"back\");\n    game_end();\n}\n";
    WriteProject(dir.File("writer"), "WriterGame", 2, code);
    const std::string game = dir.File("game/writer.win");
    return Pack(dir.File("writer"), game, bytecode).empty() ? game : "";
}

struct SPlayed {
    RunResult result;
    std::string log;  // what -output wrote
};

// Packs the game SecondGame of `code` (its info flags, extension packages)
// and plays it, with a further switch unless "": started by another game
// (`chained`: PackWriter's, which writes each file (its path, its name) into
// chain/ of its save area and the game last), or from game/, the files
// beside it.
SPlayed PlaySecondGame(const TempDir& dir, bool chained, bool bytecode, uint32_t infoFlags, const std::string& code,
                       const std::string& extensions, const std::vector<std::pair<std::string, std::string>>& files,
                       const char* extra) {
    WriteProject(dir.File("second"), "SecondGame", infoFlags, code, extensions);
    fs::create_directories(dir.File("game"));
    std::string game = dir.File("game/second.win");
    EXPECT_EQ(Pack(dir.File("second"), game, bytecode), "");
    if (chained) {
        std::vector<std::pair<std::string, std::string>> written;
        for (const auto& [path, name] : files) written.emplace_back(path, "chain/" + name);
        written.emplace_back(game, "chain/second.win");
        game = PackWriter(dir, written, bytecode);
        EXPECT_NE(game, "");
    } else {
        for (const auto& [path, name] : files) fs::copy_file(path, dir.File("game/" + name));
    }
    std::vector<std::string> args = {"-game", game, "-output", dir.File("out.log")};
    if (extra[0] != '\0') args.push_back(extra);
    SPlayed played;
    played.result = RunRunner(dir, args, 6);
    played.log = ReadText(dir.File("out.log"));
    if (chained) {
        EXPECT_NE(played.log.find("written\n"), std::string::npos) << played.log;
        EXPECT_NE(played.log.find("back\n"), std::string::npos) << played.log;
    }
    return played;
}

// The library's own name in the game folder, defined through the builtin.
constexpr const char* kDefineCode =
    "show_debug_message(\"defined \" + string(external_define(\"mark.so\", \"mark_RegisterCallbacks\", 0, 0, 0)));\n"
    "game_end();\n";
// The same library as an extension package's file.
constexpr const char* kPackageCode = "show_debug_message(\"value \" + string(mark_value()));\ngame_end();\n";
constexpr const char* kMarkPackage =
    "[{\"folder\": \"native\", \"name\": \"Mark\", \"files\": [{\"name\": \"mark.so\", \"kind\": \"library\", "
    "\"functions\": [{\"name\": \"mark_value\"}, {\"name\": \"mark_callbacks\", \"external\": "
    "\"mark_RegisterCallbacks\"}]}]}]";

// A game in a folder holding only its data file writes a library and a
// second game into its save area and runs that game, which defines a
// function of the library (through the builtin, or as an extension
// package); a game whose header leaves the library builtins out, or run
// under -ext, defines one of a library its folder holds. None of them may
// load the library: its start-up code never runs. The first row, calls on,
// shows that the library and its mark work.
TEST(ExtensionGameTest, NoLibraryLoadsWhileNativeCallsAreOffOrLeftOut) {
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    // Three passes (writer, second game, writer again) in one process: see
    // the game switch's test.
    EnvGuard noLeakCheck("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    struct SCase {
        const char* name;
        bool chained;  // written and started by another game
        bool package;  // an extension package, not the builtin
        uint32_t infoFlags;
        const char* extra;   // a further switch, or ""
        const char* marks;   // what the library left in the mark file
        const char* logged;  // a line of the log
    };
    const SCase cases[] = {
        {"calls on", false, false, 2, "", "constructor\ncallbacks\n", "defined 0"},
        {"-ext", false, false, 2, "-ext", "",
         "Native library \"mark.so\" not loaded: native calls are off (-ext, or a game started by another game)"},
        {"info flag 0x1000", false, false, 0x1002, "", "", "external_define"},
        {"second game, builtin", true, false, 2, "", "", "external_define"},
        {"second game, package", true, true, 2, "", "", "value 0"},
    };
    for (const SCase& c : cases) {
        for (bool bytecode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bytecode ? ", bytecode" : ", source"));
            TempDir dir;
            const std::string mark = dir.File("mark.txt");
            EnvGuard marked{"WF_TEST_DLL_MARK", mark.c_str()};
            fs::create_directories(dir.File("built"));
            ASSERT_EQ(BuildMarkLibrary(dir, dir.File("built/mark.so")), "");
            const SPlayed run =
                PlaySecondGame(dir, c.chained, bytecode, c.infoFlags, c.package ? kPackageCode : kDefineCode,
                               c.package ? kMarkPackage : "[]", {{dir.File("built/mark.so"), "mark.so"}}, c.extra);
            EXPECT_EQ(fs::exists(mark) ? ReadText(mark) : std::string(), c.marks) << run.log << run.result.output;
            EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log << run.result.output;
            if (c.chained) EXPECT_TRUE(fs::exists(dir.File("save/WriterGame/chain/mark.so")));
        }
    }
}

// A game that starts programs: execute_shell starts a shell that leaves a
// mark in the file WF_TEST_EXEC_MARK names, then execute_program waits for a
// shell that waits (a few seconds at most) for that mark and leaves its own.
constexpr const char* kExecuteCode =
    "show_debug_message(\"shell \" + string(execute_shell(\"/bin/sh\", "
    "'-c \"echo shell >> $WF_TEST_EXEC_MARK\"')));\n"
    "show_debug_message(\"program \" + string(execute_program(\"/bin/sh\", "
    "'-c \"i=0; while [ $i -lt 200 ] && ! grep -qs shell $WF_TEST_EXEC_MARK; do sleep 0.05; i=$((i+1)); done; "
    "echo program >> $WF_TEST_EXEC_MARK\"', true)));\n"
    "game_end();\n";

// execute_program and execute_shell are doors to native code as a library
// is (a program started with LD_PRELOAD, a shell): while native calls are
// off (-ext, a game that another game wrote and started) neither starts
// anything, and each answers -1 with its "Cannot execute" line and why.
// Games run normally keep both, under -steam and info flag 0x1000 too.
TEST(ExtensionGameTest, NoProgramStartsWhileNativeCallsAreOff) {
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    EnvGuard noLeakCheck("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    struct SCase {
        const char* name;
        bool chained;  // written and started by another game
        uint32_t infoFlags;
        const char* extra;  // a further switch, or ""
        bool starts;        // the programs run
    };
    const SCase cases[] = {
        {"calls on", false, 2, "", true},
        {"-steam", false, 2, "-steam", true},
        {"info flag 0x1000", false, 0x1002, "", true},
        {"-ext", false, 2, "-ext", false},
        {"second game", true, 2, "", false},
    };
    const std::string refusal = ": native calls are off (-ext, or a game started by another game)";
    for (const SCase& c : cases) {
        for (bool bytecode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bytecode ? ", bytecode" : ", source"));
            TempDir dir;
            const std::string mark = dir.File("mark.txt");
            EnvGuard marked{"WF_TEST_EXEC_MARK", mark.c_str()};
            const SPlayed run = PlaySecondGame(dir, c.chained, bytecode, c.infoFlags, kExecuteCode, "[]", {}, c.extra);
            const std::string& log = run.log;
            const std::string all = log + run.result.output;
            EXPECT_EQ(fs::exists(mark) ? ReadText(mark) : std::string(), c.starts ? "shell\nprogram\n" : "") << all;
            const char* answer = c.starts ? "0" : "-1";
            EXPECT_NE(log.find(std::string("shell ") + answer + "\n"), std::string::npos) << all;
            EXPECT_NE(log.find(std::string("program ") + answer + "\n"), std::string::npos) << all;
            // One line each, on the debug console.
            const std::string& debug = run.result.output;
            const std::string refused = "Cannot execute /bin/sh" + refusal + "\n";
            size_t lines = 0;
            for (size_t at = debug.find(refused); at != std::string::npos; at = debug.find(refused, at + 1)) ++lines;
            EXPECT_EQ(lines, c.starts ? 0u : 2u) << all;
        }
    }
}

}  // namespace
