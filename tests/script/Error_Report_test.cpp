// The error reporter: compile error texts, the runtime report with its
// headline, position and call stack, "ERROR!!! :: " logging, fatal errors
// ending the game or the process, the variable dump and the dialog text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Error_Capture.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Functions.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "support/Restore.h"
#include "world/instances/World_Instances.h"

namespace {

const std::string kHashes = std::string(92, '#') + "\n";
const std::string kDashes = std::string(92, '-') + "\n";

// What the hooks below answer; set per test.
SErrorEventInfo g_event;
SErrorContext g_context;
SErrorFrame g_frames[4];
bool g_hasContext = false;
int g_inputClears = 0;
bool g_changePending = false;

bool CurrentEvent(SErrorEventInfo* out) {
    *out = g_event;
    return true;
}
const char* EventName(int type, int subtype) { return type == 3 && subtype == 0 ? " Step Event0" : "<Unknown Event>"; }
const char* ObjectName(int index) { return index == 5 ? "obj_player" : "<undefined>"; }
const char* TimelineName(int index) { return index == 1 ? "tl_intro" : "<undefined>"; }

// The world and the running code as the functions above describe them.
class ReportWorld : public ErrorCapture::World {
public:
    using ErrorCapture::World::World;
    bool CurrentEvent(SErrorEventInfo* out) override { return ::CurrentEvent(out); }
    std::string EventFullName(int type, int subtype) override { return EventName(type, subtype); }
    const char* ObjectName(int index) override { return ::ObjectName(index); }
    const char* TimelineName(int index) override { return ::TimelineName(index); }
    void ClearInput() override { ++g_inputClears; }
    bool GameChangePending() override { return g_changePending; }
};

// An error capture with the world hooks of this file; no code runs.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_errors = new ErrorCapture;
        m_world = new ReportWorld(m_errors);
        m_savedWorld = g_ErrorWorld.Install(m_world);
        g_event = {2, 3, 0, 5};
        g_context = {};
        g_hasContext = false;
        g_inputClears = 0;
        g_changePending = false;
    }
    void TearDown() override {
        g_ErrorWorld.Install(m_savedWorld);
        delete m_world;
        delete m_errors;
    }

    // A script called from an object's step event, both with debug information.
    void ScriptCalledFromStepEvent() {
        g_frames[0] = {true, true, "wfl_Object_obj_player_Step_0", "wfl_Object_obj_player_Step_0", 12, "scr_move();"};
        g_context.current = {true, true, "wfl_Script_scr_move", "scr_move", 4, "x += spd;"};
        g_context.callDepth = 1;
        g_context.frames = g_frames;
        g_hasContext = true;
    }

    std::string Report(const char* message, bool fatal) {
        char* text = Code_BuildRuntimeErrorReport(message, fatal, g_hasContext ? &g_context : nullptr);
        std::string out = text;
        MEM_FREE(text);
        return out;
    }

    ErrorCapture* m_errors = nullptr;
    ReportWorld* m_world = nullptr;
    IErrorWorld* m_savedWorld = nullptr;
};

}  // namespace

TEST_F(ReportTest, AScriptErrorListsWhereItWasCalledFrom) {
    ScriptCalledFromStepEvent();
    // The event's marker ends in 0: that is the action number.
    EXPECT_EQ(Report("Variable not set", false),
              kHashes +
                  "ERROR in\naction number 0\nof  Step Event0\nfor object obj_player:"
                  "\n\n\nVariable not set\n"
                  " at scr_move (line 4) - x += spd;\n" +
                  kHashes + kDashes +
                  "stack frame is\nscr_move (line 4)\n"
                  "called from - wfl_Object_obj_player_Step_0 (line 12) - scr_move();\n");

    // A caller without debug information is listed by its code's name.
    g_frames[0].hasDebug = false;
    const std::string report = Report("m", true);
    EXPECT_EQ(report.rfind("stack frame is\nscr_move (line 4)\nwfl_Object_obj_player_Step_0\n"),
              report.size() - std::strlen("stack frame is\nscr_move (line 4)\nwfl_Object_obj_player_Step_0\n"));
    EXPECT_EQ(report.find(kHashes + "FATAL ERROR in\naction number 3\n"), 0u);  // no marker: index + 1
}

TEST_F(ReportTest, HeadlinesByKindOfEvent) {
    const struct {
        SErrorEventInfo event;
        bool context;
        bool fatal;
        const char* shader;  // the shader being compiled or selected, if any
        std::string expected;
    } cases[] = {
        {{2, 3, 0, 5},
         false,
         false,
         nullptr,
         kHashes + "ERROR in\naction number 3\nof  Step Event0\nfor object obj_player:\n\n\nmsg\n" + kHashes},
        {{0, 100000, 30, 1},
         false,
         true,
         nullptr,
         kHashes + "FATAL ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nmsg\n" + kHashes},
        {{0, -1, 0, 0},
         false,
         true,
         "sh_blur",
         kHashes + "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nmsg\n\n" + kHashes},
        // A shader's failure found while an event runs is reported under the shader's name.
        {{2, 3, 0, 5},
         false,
         true,
         "sh_blur",
         kHashes + "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nmsg\n\n" + kHashes},
        {{4, 3, 0, 5},
         true,
         false,
         nullptr,
         kHashes + "ERROR in\naction number 5\nof  Step Event0\nfor object obj_player:\n\n\nmsg\n" +
             "at wfl_Object_obj_player_Step_0\n" + kHashes},
    };
    for (const auto& c : cases) {
        Code_SetShaderErrorContext(c.shader, true);
        g_event = c.event;
        g_hasContext = c.context;
        g_context = {};
        g_context.current = {true, false, "wfl_Object_obj_player_Step_0", nullptr, 0, nullptr};
        EXPECT_EQ(Report("msg", c.fatal), c.expected);
    }
    Code_SetShaderErrorContext(nullptr, false);

    // Nothing known about the running code.
    ErrorCapture::World plain(m_errors);
    g_ErrorWorld.Install(&plain);
    g_hasContext = false;
    EXPECT_EQ(Report(nullptr, false),
              kHashes + "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\n\n" + kHashes);
}

TEST_F(ReportTest, ShownErrorsAreLoggedAndAFatalOneEndsTheGameOnce) {
    Code_ShowError("first problem", false);
    EXPECT_EQ(m_errors->Output(), "ERROR!!! :: first problem\n");
    EXPECT_TRUE(Code_ErrorState().occurred);
    EXPECT_EQ(m_errors->LastMessage(), "first problem");
    EXPECT_TRUE(m_errors->roomChanges.empty());  // a non-fatal error goes on
    EXPECT_EQ(g_inputClears, 1);

    Code_ShowError("the end", true);
    EXPECT_EQ(m_errors->roomChanges, std::vector<int>{-400});
    EXPECT_TRUE(Code_ErrorState().quitting);

    // After the first fatal error nothing more is shown or logged.
    Code_ShowError("later", true);
    Code_ReportRuntimeError("later still", false);
    EXPECT_EQ(m_errors->Output(), "ERROR!!! :: first problem\nERROR!!! :: the end\n");
    EXPECT_EQ(m_errors->roomChanges.size(), 1u);

    // The next game starts with a clean error state.
    Code_Error_Reset();
    EXPECT_FALSE(Code_ErrorState().quitting);
    EXPECT_FALSE(Code_ErrorState().occurred);
    EXPECT_EQ(Code_ErrorState().lastMessage, nullptr);
}

TEST_F(ReportTest, TheGameOptionMakesEveryErrorFatal) {
    Code_ErrorSettings().allErrorsFatal = true;
    Code_ShowError("minor", false);
    EXPECT_EQ(m_errors->roomChanges, std::vector<int>{-400});
}

TEST_F(ReportTest, WithoutADisplayErrorsAreLoggedAndTheGameGoesOn) {
    // Not head-less and errors displayed, but no display to show a box on.
    Code_ErrorSettings().headless = false;
    Code_ErrorSettings().displayErrors = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Code_ShowError("no box", false);
    EXPECT_EQ(m_errors->Output(), "ERROR!!! :: no box\n");
    EXPECT_TRUE(m_errors->roomChanges.empty());
    Code_ShowError("fatal without box", true);
    EXPECT_EQ(m_errors->roomChanges, std::vector<int>{-400});
}

TEST_F(ReportTest, VMErrorsEndTheProcessOrAPendingGameChange) {
    Code_ErrorSettings().displayErrors = false;
    VM_ExecutionError(nullptr, "stack underflow %d", 3);
    EXPECT_NE(m_errors->Output().find("FATAL ERROR in\naction number 3\nof  Step Event0\nfor object obj_player:"
                                      "\n\n\nstack underflow 3\n"),
              std::string::npos);
    EXPECT_EQ(m_errors->exitCodes, std::vector<int>{kVMExecutionErrorExitCode});

    m_errors->Rearm();
    VM_Error("bad %s", "argument");
    EXPECT_EQ(m_errors->exitCodes, (std::vector<int>{-1, -1}));

    // Another game file is to run next: only this game ends.
    m_errors->Rearm();
    m_errors->roomChanges.clear();
    g_changePending = true;
    VM_Error("while changing games");
    EXPECT_EQ(m_errors->exitCodes.size(), 2u);
    EXPECT_EQ(m_errors->roomChanges, (std::vector<int>{-400, -100}));
}

TEST_F(ReportTest, WatchEvaluationStopsTheRunSilently) {
    Code_ErrorSettings().watchEvaluating = true;
    // The failing run ends at once: its program counter at its code's end.
    SVMContext failing{};
    failing.codeSize = 40;
    failing.pc = 12;
    VM_ExecutionError(&failing, "failed");
    EXPECT_TRUE(failing.stopped);
    EXPECT_EQ(failing.pc, 40);
    EXPECT_TRUE(Code_ErrorState().pending);
    Code_ErrorState().pending = false;
    SVMContext running{};
    running.codeSize = 40;
    running.pc = 12;
    CVMScope machine;
    Restore<SVMContext*> current(machine->current, &running);
    VM_Error("failed");
    EXPECT_FALSE(running.stopped);  // VM_Error does not stop the running code
    EXPECT_EQ(running.pc, 12);
    EXPECT_TRUE(Code_ErrorState().pending);
    EXPECT_EQ(m_errors->Output(), "");
    EXPECT_TRUE(m_errors->exitCodes.empty());
}

TEST_F(ReportTest, AReportDumpsTheVariablesInReach) {
    const int hp = Code_Variable_Find("error_test_hp");
    const int name = Code_Variable_Find("error_test_name");
    CVariableList locals, selfVars;
    const SValue three = SValue_Real(3);
    locals.Set(hp, kArrayNoIndex, &three);
    SValue s = SValue_Undefined();
    SValue_SetString(&s, "bob");
    selfVars.Set(name, kArrayNoIndex, &s);
    SValue_Free(&s);
    CGameInstance self;
    self.i_variables = &selfVars;
    struct Release {
        CGameInstance& instance;
        ~Release() { instance.i_variables = nullptr; }  // the list is the test's
    } release{self};
    Variable_Global_Init();
    Variable_Global_Set(hp, 2, &three);

    // The machine runs a script with these locals and self.
    SVMContext running{};
    running.name = "scr_move";
    running.locals = &locals;
    running.self = &self;
    CVMScope machine;
    Restore<SVMContext*> current(machine->current, &running);
    Code_ErrorSettings().displayErrors = true;  // head-less: no dialog, but the dump
    Code_ReportRuntimeError("oops", false);
    const std::string output = m_errors->Output();
    const std::string id = std::to_string(hp);
    const std::string tail = kDashes.substr(0, 92) + "\nLocal Variables : \nerror_test_hp(" + id + ") = 3\n" +
                             kDashes.substr(0, 92) + "\nSelf Variables : \nerror_test_name(" + std::to_string(name) +
                             ") = \"bob\"\n" + kDashes.substr(0, 92) + "\nGlobal Variables : \nerror_test_hp(" + id +
                             ") = { { 0 ,0 ,3},   }\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_EQ(output.find("ERROR!!! :: " + kHashes), 0u);
    EXPECT_NE(output.find("\noops\nat scr_move\n" + kHashes), std::string::npos) << output;

    // With errors not displayed there is no dump.
    m_errors->Rearm();
    Code_ErrorSettings().displayErrors = false;
    const size_t before = m_errors->Output().size();
    Code_ReportRuntimeError("again", false);
    EXPECT_EQ(m_errors->Output().find("Local Variables", before), std::string::npos);
    Variable_FreeGlobals();
}

TEST(ErrorCompile, OnlyTheFirstErrorOfACompilationIsKept) {
    ErrorCapture errors;
    const char* source = "a = 1;\r\nb = ;\nc = 2;";
    Code_ClearErrorPending();
    Code_CompileError(source, false, 12, "unexpected symbol");
    ASSERT_NE(Code_ErrorState().lastErrorText, nullptr);
    EXPECT_STREQ(Code_ErrorState().lastErrorText,
                 "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected symbol");
    Code_CompileError(source, false, 0, "second");
    EXPECT_STREQ(Code_ErrorState().lastErrorText,
                 "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected symbol");

    const struct {
        const char* source;
        bool expression;
        int position;
        const char* expected;
    } cases[] = {
        {source, false, 1000, "Error in code at line 3:\n   c = 2;\n\nat position 7: m"},  // clamped to the end
        {source, false, -5, "Error in code at line 1:\n   a = 1;\r\n\nat position 1: m"},  // clamped to 0
        {"1 + ", true, 4, "Error in expression: 1 + \n position 5: m"},
        {nullptr, false, 3, "Error in code at line 1:\n   \n\nat position 1: m"},
    };
    for (const auto& c : cases) {
        Code_ClearErrorPending();
        Code_CompileError(c.source, c.expression, c.position, "m");
        EXPECT_STREQ(Code_ErrorState().lastErrorText, c.expected);
    }
}

TEST(ErrorText, StreamConsoleGrowsAndCutsLongPieces) {
    TErrStreamConsole console;
    const std::string piece(1000, 'x');
    for (int i = 0; i < 150; ++i) console.Output("%s", piece.c_str());
    EXPECT_EQ(console.Length(), 150000u);
    const std::string huge(20000, 'y');
    console.Output("%s", huge.c_str());
    EXPECT_EQ(console.Length(), 150000u + 16383u);
    console.Append(huge.c_str());  // a text appended as it is is not cut
    EXPECT_EQ(console.Length(), 150000u + 16383u + 20000u);
    EXPECT_EQ(std::strlen(console.Text()), console.Length());
}

// A long report built of small pieces grows its text geometrically: the
// block moves a few dozen times at most, not once every kilobyte.
TEST(ErrorText, StreamConsoleGrowsGeometrically) {
    TErrStreamConsole console;
    int moves = 0;
    const char* last = console.Text();
    for (int i = 0; i < 200000; ++i) {
        console.Append("ab");
        if (console.Text() != last) ++moves, last = console.Text();
    }
    EXPECT_EQ(console.Length(), 400000u);
    EXPECT_LE(moves, 24);
}

TEST(ErrorText, TheDialogTextUsesWindowsLineBreaks) {
    char* text = Code_FormatErrorDialogText("a\r\nb\n\nc\td");
    EXPECT_EQ(std::string(text), "\r\n" + std::string(43, '_') + "\r\na\r\nb\r\nc       d");
    MEM_FREE(text);
}

// The report of an error box stays in a log file the box names: the game's
// output log when the command line names one (the console writes every
// report there), else the runner's error log in the state folder, to which
// each report is appended with the time.
TEST(ErrorText, TheBoxsReportStaysInALogFile) {
    char pattern[] = "/tmp/wf_error_log_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    auto read = [](const std::string& file) {
        std::string text;
        if (FILE* f = std::fopen(file.c_str(), "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
            std::fclose(f);
        }
        return text;
    };
    SConsoleSettings& console = Console_Settings();
    {
        const Restore<bool> on(console.outputLogOn, true);
        const Restore<std::string> file(console.outputLogFile, folder + "/game.log");
        EXPECT_EQ(Code_KeepErrorReport("first report"), folder + "/game.log");
        EXPECT_EQ(read(folder + "/game.log"), "") << "the console writes the game's log, not the box";
    }
    struct SCase {
        const char* name;
        bool outputLogOn;
        std::string outputLogFile;
    };
    const SCase cases[] = {{"no output log", false, ""}, {"the output log is standard output", true, "/dev/stdout"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Restore<bool> on(console.outputLogOn, c.outputLogOn);
        const Restore<std::string> file(console.outputLogFile, c.outputLogFile);
        const RestoreEnv state("XDG_STATE_HOME", (folder + "/state").c_str());
        const std::string log = folder + "/state/wyrmforge/errors.log";
        const std::string before = read(log);
        EXPECT_EQ(Code_KeepErrorReport("ERROR in\naction number 1"), log);
        const std::string added = read(log).substr(before.size());
        EXPECT_NE(added.find("\nERROR in\naction number 1\n"), std::string::npos) << added;
        EXPECT_NE(added.find(std::string(92, '=')), std::string::npos) << added;
    }
    // A state folder that cannot be written leaves no file to name.
    {
        const Restore<bool> on(console.outputLogOn, false);
        const RestoreEnv state("XDG_STATE_HOME", "/proc/wf-no-such-folder");
        EXPECT_EQ(Code_KeepErrorReport("lost"), "");
    }
    std::filesystem::remove_all(folder);
}

// A fatal argument error in a process of its own: the report on standard
// output and the process's exit code.
namespace {

struct ChildResult {
    int exitCode;
    std::string output;
};

template <typename Body>
ChildResult RunInChild(Body body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        g_ErrorWorld.Install(nullptr);  // the real exit path
        Code_ErrorSettings().headless = true;
        Code_Error_Reset();
        body();
        std::fflush(stdout);
        _exit(99);  // the error returned: not expected
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, output};
}

}  // namespace

TEST(ErrorExit, AFatalArgumentErrorEndsTheProcessWithMinusOne) {
    const ChildResult result = RunInChild([] {
        static SBuiltinFunction entry{};
        std::strcpy(entry.name, "string_length");
        g_CurrentBuiltin = &entry;
        const SValue args[] = {SValue_Real(5)};
        Arg_GetString(args, 0);
    });
    EXPECT_EQ(result.exitCode, 255);  // -1 as the parent sees it
    EXPECT_NE(result.output.find("ERROR!!! :: " + kHashes + "FATAL ERROR in"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("string_length argument 1 incorrect type expecting a String"), std::string::npos);
}

TEST(ErrorExit, AFatalExecutionErrorEndsTheProcessWithMinusOne) {
    const ChildResult result = RunInChild([] { VM_ExecutionError(nullptr, "Stack overflow"); });
    EXPECT_EQ(result.exitCode, 255);  // -1 as the parent sees it
    EXPECT_NE(result.output.find("Stack overflow"), std::string::npos);
}
