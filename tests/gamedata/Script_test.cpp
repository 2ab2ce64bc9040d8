// Scripts: from source (compiled at preparation) and from bytecode (written
// through the assembler, references patched at load), called through
// Script_Perform with the caller's argument slots kept.
#include <gtest/gtest.h>

#include <cstring>

#include "GameData_TestSupport.h"
#include "builtins/resources/Function_AssetResource.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Script_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "world/instances/World_Instances.h"
#include "world/run/Run_Startup.h"

namespace {

// argument0 ... argument15 over the global slots, as the world registers them.
template <int N>
bool GetArgument(CInstance*, int, SValue* result) {
    SValue_Copy(result, &g_pVM->arguments[N]);
    return true;
}
template <int N>
bool SetArgument(CInstance*, int, const SValue* value) {
    SValue_Free(&g_pVM->arguments[N]);
    SValue_Copy(&g_pVM->arguments[N], value);
    return true;
}
template <int... N>
void RegisterArguments(std::integer_sequence<int, N...>) {
    (Variable_BuiltIn_Add(("argument" + std::to_string(N)).c_str(), GetArgument<N>, SetArgument<N>), ...);
}

int g_exitCode = -99;

// Records the exit code a fatal error asks for instead of ending the process.
class ExitRecorder : public IErrorWorld {
public:
    void ExitProcess(int code) override { g_exitCode = code; }
};

bool GetArgumentCount(CInstance*, int, SValue* result) {
    *result = SValue_Real(g_pVM->argumentCount);
    return true;
}

class ScriptTest : public testing::Test {
protected:
    // What GameData_Init and VM_Init install is put back after each test.
    TServiceGuard<IFunctionLookup> lookupRestored_{g_FunctionLookup};
    ExitRecorder world_;
    TServiceGuard<IErrorWorld> worldInstalled_{g_ErrorWorld, &world_};

    void SetUp() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
        Variable_BuiltIn_Clear();
        RegisterArguments(std::make_integer_sequence<int, 16>{});
        Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr);
        GameData_Init();
        VM_Init();
        Variable_Global_Init();
        g_exitCode = -99;
        for (SValue& slot : g_pVM->arguments) slot = SValue_Real(0);
    }
    void TearDown() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
        Variable_BuiltIn_Clear();
        VM_Shutdown();
    }
    // Runs body(vm) on the machine and then on the tree interpreter, each
    // time on a fresh fixture; the engine in use is put back after each.
    template <typename Body>
    void OnBothEngines(Body body) {
        for (const bool vm : {true, false}) {
            SetUp();
            const bool savedEngine = g_VMEnabled;
            const CodeTreeExecutor savedExecutor = Code_TreeExecutor();
            Code_Interpret_Install();
            g_VMEnabled = vm;
            body(vm);
            g_VMEnabled = savedEngine;
            Code_TreeExecutor() = savedExecutor;
            TearDown();
        }
    }
    // Packs, loads and prepares; the log of all three in *log.
    bool LoadAndPrepare(const std::string& json, const std::map<std::string, std::string>& files,
                        std::string* log = nullptr) {
        std::string error;
        return LoadAndPreparePacked(Pack(dir, json, files, "game.win", &error), error, log);
    }
    bool LoadAndPrepare(const std::string& folder, std::string* log) {
        std::string error;
        return LoadAndPreparePacked(PackFolder(dir, folder, "game.win", &error), error, log);
    }
    bool LoadAndPreparePacked(const std::string& path, const std::string& error, std::string* log) {
        EXPECT_FALSE(path.empty()) << error;
        if (path.empty()) return false;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        // The debug-information file beside the game, as RunnerLoadGame reads it.
        const std::vector<uint8_t> debug = ReadBytes(dir.File("game.zrdebug"));
        if (!debug.empty()) {
            testing::internal::CaptureStdout();
            uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(debug.size()));
            std::memcpy(block, debug.data(), debug.size());
            DebugInfo_Load(block, debug.size());
            testing::internal::GetCapturedStdout();
        }
        const LoadResult r = LoadBytes(bytes);
        testing::internal::CaptureStdout();
        const bool prepared = r.preload && r.load && Runner_PrepareResources();
        const std::string prepareLog = testing::internal::GetCapturedStdout();
        if (log) *log = r.log + prepareLog;
        EXPECT_TRUE(r.preload && r.load) << r.error;
        return prepared;
    }
    TempDir dir;
    CGameInstance self;
};

TEST_F(ScriptTest, ScriptsFromSourceRunWithTheirArguments) {
    ASSERT_TRUE(LoadAndPrepare(R"({"name": "S", "scripts": [
        {"name": "scr_add", "file": "scripts/scr_add.txt"},
        null,
        {"name": "scr_third", "source": "return argument2;"},
        {"name": "scr_add", "source": "return 0;"}]})",
                               {{"scripts/scr_add.txt", "return argument0 + argument1;\n"}}));
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_FALSE(Script_Exists(4));
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
    EXPECT_EQ(Script_Find("scr_add"), 0);  // the lower of two of a name
    EXPECT_EQ(Script_Find("scr_third"), 2);
    int id = -1;
    EXPECT_TRUE(Code_Function_Find("scr_third", &id));
    EXPECT_EQ(id, 100002);
    char* source = Script_Get(0)->GetSource();
    EXPECT_STREQ(source, "return argument0 + argument1;\n");
    MEM_FREE(source);

    // The caller's slots hold texts; they come back as they were.
    SValue_SetString(&g_pVM->arguments[0], "caller0");
    SValue_SetString(&g_pVM->arguments[5], "caller5");
    SValue args[2] = {SValue_Real(2), SValue_Real(3)};
    SValue result = SValue_Real(0);
    ASSERT_TRUE(Script_Perform(0, &self, &self, 2, &result, args));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 5.0);
    EXPECT_STREQ(g_pVM->arguments[0].str, "caller0");
    EXPECT_STREQ(g_pVM->arguments[5].str, "caller5");

    // Texts are copied in and released afterwards; slots past the count read 0.
    SValue texts[2];
    SValue_SetString(&texts[0], "ab");
    SValue_SetString(&texts[1], "cd");
    SValue_Free(&result);
    ASSERT_TRUE(Script_Perform(0, &self, &self, 2, &result, texts));
    EXPECT_STREQ(result.str, "abcd");
    SValue_Free(&result);
    ASSERT_TRUE(Script_Perform(2, &self, &self, 2, &result, texts));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
    SValue_Free(&texts[0]);
    SValue_Free(&texts[1]);

    // An empty or missing index, or too many arguments: false, result kept.
    SValue_Free(&result);
    result = SValue_Real(42);
    SValue many[17];
    for (SValue& v : many) v = SValue_Real(1);
    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(9, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(0, nullptr, nullptr, 17, &result, many));
    EXPECT_EQ(result.real, 42.0);
    EXPECT_NE(std::string(Code_ErrorState().lastErrorText).find("In script scr_add:\n"), std::string::npos);
    EXPECT_STREQ(g_pVM->arguments[0].str, "caller0");
}

// Timelines and builtins run scripts through Script_Perform: the script
// sees its own argument count on either engine, and the caller's comes back.
TEST_F(ScriptTest, ScriptsSeeTheirArgumentCountOnBothEngines) {
    OnBothEngines([&](bool vm) {
        ASSERT_TRUE(LoadAndPrepare(R"({"name": "S", "scripts": [
            {"name": "scr_count", "source": "return argument_count * 10 + argument2;"}]})",
                                   std::map<std::string, std::string>{}));
        g_pVM->argumentCount = 7;
        SValue args[3] = {SValue_Real(1), SValue_Real(2), SValue_Real(4)};
        SValue result = SValue_Real(0);
        const bool ok = Script_Perform(0, &self, &self, 3, &result, args);
        EXPECT_TRUE(ok) << vm << ": " << (Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "");
        EXPECT_EQ(result.Kind(), VALUE_REAL) << vm;
        EXPECT_EQ(result.real, 34.0) << vm;
        EXPECT_EQ(g_pVM->argumentCount, 7) << vm;
        g_pVM->argumentCount = 0;
        SValue_Free(&result);
    });
}

// script_execute's routine counts the script among at most 16 arguments:
// it hands the script the first 15 after the index, whether it is given 15
// or 99 more, on either engine; the caller's count comes back.
TEST_F(ScriptTest, ScriptExecuteHandsOnTheFirstFifteenArgumentsOnBothEngines) {
    OnBothEngines([&](bool vm) {
        ASSERT_TRUE(LoadAndPrepare(R"({"name": "S", "scripts": [
            {"name": "scr_count", "source": "return argument_count * 1000 + argument0 * 100 + argument14;"}]})",
                                   std::map<std::string, std::string>{}));
        for (const int total : {3, 16, 17, 20, 100}) {
            std::vector<SValue> args(total);
            for (int i = 0; i < total; ++i) args[i] = SValue_Real(i);
            SValue result = SValue_Real(-1);
            F_ScriptExecute(&result, &self, &self, total, args.data());
            const int given = total - 1 < 15 ? total - 1 : 15;
            EXPECT_EQ(result.real, given * 1000 + 100 + (given == 15 ? 15 : 0)) << vm << " " << total;
            EXPECT_EQ(g_pVM->argumentCount, 0) << vm;
            SValue_Free(&result);
        }
    });
}

TEST_F(ScriptTest, SlotsWrittenPastTheArgumentCountAreReleased) {
    // The script writes a text into a slot it was not given; the slot must
    // be released when the call ends (the leak checker fails this test
    // otherwise) and the caller's slot must come back.
    ASSERT_TRUE(LoadAndPrepare(R"({"name": "S", "scripts": [
        {"name": "scr_scribble", "source": "argument3 = \"held\"; return argument0;"}]})",
                               std::map<std::string, std::string>{}));
    SValue_SetString(&g_pVM->arguments[3], "caller3");
    SValue args[1] = {SValue_Real(7)};
    SValue result = SValue_Real(0);
    ASSERT_TRUE(Script_Perform(0, &self, &self, 1, &result, args)) << Code_ErrorState().lastErrorText;
    EXPECT_EQ(result.real, 7.0);
    EXPECT_STREQ(g_pVM->arguments[3].str, "caller3");
    SValue_Free(&result);
}

TEST_F(ScriptTest, SyntaxErrorStopsThePreparation) {
    std::string log;
    EXPECT_FALSE(LoadAndPrepare(R"({"name": "S", "scripts": [
        {"name": "scr_ok", "source": "return 1;"},
        {"name": "scr_bad", "source": "return (1 + ;"},
        {"name": "scr_later", "source": "return 2;"}]})",
                                {}, &log));
    EXPECT_NE(log.find("ERROR!!! :: COMPILATION ERROR in Script: scr_bad\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("TimeLine_Prepare()"), std::string::npos) << log;
    EXPECT_EQ(Script_Get(2)->GetCode(), nullptr);  // later scripts are not prepared
}

TEST_F(ScriptTest, BytecodeGamePatchedAndReportingSourceLines) {
    // tests/games/bytecode_scripts: scr_main sets global.total, calls
    // scr_helper and divides by zero on its third line.
    std::string log;
    setenv("WF_VMASM", WF_BINARY_DIR "/tools/gamepack/gamepack-asm", 1);
    ASSERT_TRUE(LoadAndPrepare(WF_SOURCE_DIR "/tests/games/bytecode_scripts", &log)) << log;

    // The operands hold the ids now, the variable's flag bits kept.
    const int total = Code_Variable_FindUser("total");
    ASSERT_GE(total, 100000);
    uint8_t* code = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(Code_GetEntry(0, nullptr, &code, &length));
    auto word = [&](uint32_t at) {
        return uint32_t(code[at]) | uint32_t(code[at + 1]) << 8 | uint32_t(code[at + 2]) << 16 |
               uint32_t(code[at + 3]) << 24;
    };
    EXPECT_EQ(word(12), 0xA0000000u | uint32_t(total));  // pop.v.i -5.total
    EXPECT_EQ(word(20), 100001u);                        // call.i scr_helper

    // The main script sets the global, calls the helper through its patched
    // id, then fails on its third line, which the report quotes from the
    // debug-information file.
    SValue result = SValue_Real(0);
    testing::internal::CaptureStdout();
    Script_Perform(0, &self, &self, 0, &result, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DoRem :: Divide by zero\n at Script.scr_main (line 3) - return global.total div 0;"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_exitCode, kVMExecutionErrorExitCode);
    SValue_Free(&result);
    ASSERT_TRUE(Script_Perform(1, &self, &self, 0, &result, nullptr));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 5.0);
    SValue_Free(&result);
}

}  // namespace
