// Tree interpreter: calls of builtins, scripts, script_execute and extension
// functions; the value and outcome of a whole run; codes without a tree; and
// the bound on nesting and recursion.
#include <cstring>
#include <optional>
#include <vector>

#include "Host_TestSupport.h"
#include "Interp_TestSupport.h"
#include "script/Code_Main.h"
#include "support/Restore.h"

using namespace interp_test;

namespace {

// What the script and extension hooks saw, and what they answer.
struct CallRecord {
    int index;
    int argc;
    std::string args;
};
std::vector<CallRecord>& Calls() {
    static std::vector<CallRecord> calls;
    return calls;
}
bool g_hookAnswer = true;

std::string ArgsText(int argc, const SValue* args) {
    std::string text;
    for (int i = 0; i < argc; ++i) text += Text(args[i]) + (i + 1 < argc ? "," : "");
    return text;
}

class InterpCalls : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        Calls().clear();
        g_hookAnswer = true;
        lookup.scriptFind = [](const char* name) {
            if (strcmp(name, "scr_a") == 0) return 0;
            if (strcmp(name, "scr_b") == 0) return 7;
            return -1;
        };
        lookup.extensionFind = [](const char* name) { return strcmp(name, "ext_f") == 0 ? 3 : -1; };
        lookup.extensionArgCount = [](int) { return -1; };
        lookupInstalled_.emplace(g_FunctionLookup, &lookup);

        hooks.scriptPerform = [](int index, CInstance*, CInstance*, int argc, SValue* result, const SValue* args) {
            Calls().push_back({index, argc, ArgsText(argc, args)});
            SValue_SetString(result, "from script");
            return g_hookAnswer;
        };
        hooks.extensionCall = [](int index, CInstance*, CInstance*, int argc, const SValue* args, SValue* result) {
            Calls().push_back({500000 + index, argc, ArgsText(argc, args)});
            SValue_SetReal(result, 42);
            return g_hookAnswer;
        };
        hostInstalled_.emplace(g_CodeInterpretHost, &hooks);
    }
    void TearDown() override {
        hostInstalled_.reset();
        lookupInstalled_.reset();
        InterpTest::TearDown();
    }
    TestFunctionLookup lookup;
    TestInterpretHost hooks;
    std::optional<TServiceGuard<IFunctionLookup>> lookupInstalled_;
    std::optional<TServiceGuard<ICodeInterpretHost>> hostInstalled_;
};

TEST_F(InterpCalls, BuiltinGetsItsArgumentsInOrderAndIsCounted) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("log", &id));
    const int before = Code_Function_Get(id)->callCounter;
    ASSERT_TRUE(Run("x = 2; log(x, \"a\" + \"b\", x * 3); log()").ok);
    EXPECT_EQ(Log(), "2 ab 6 ");
    EXPECT_EQ(Code_Function_Get(id)->callCounter, before + 2);
    ASSERT_TRUE(Run("r = int32(7)").ok);
    EXPECT_EQ(Var("r"), "7");
}

// A builtin's own argument error names that builtin: the interpreter makes it
// the current builtin while it runs.
TEST_F(InterpCalls, BuiltinErrorsNameTheBuiltin) {
    Run("x = int32(\"no\")");
    EXPECT_NE(capture.Output().find("int32 argument 1 incorrect type"), std::string::npos) << capture.Output();
}

TEST_F(InterpCalls, ScriptsScriptExecuteAndExtensions) {
    Outcome outcome = Run("r = scr_b(1, \"two\"); s = script_execute(0, 5); t = script_execute(7.9); e = ext_f(9)");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[0].index, 7);
    EXPECT_EQ(Calls()[0].args, "1,two");
    EXPECT_EQ(Calls()[1].index, 0);
    EXPECT_EQ(Calls()[1].args, "5");
    EXPECT_EQ(Calls()[2].index, 7);  // truncated, as the integer argument reader takes it
    EXPECT_EQ(Calls()[2].argc, 0);
    EXPECT_EQ(Calls()[3].index, 500003);
    EXPECT_EQ(Var("r"), "from script");
    EXPECT_EQ(Var("e"), "42");
}

struct CallError {
    const char* source;
    const char* message;
};
void PrintTo(const CallError& c, std::ostream* os) { *os << c.source; }

class InterpCallErrors : public InterpCalls, public ::testing::WithParamInterface<CallError> {};

TEST_P(InterpCallErrors, FailWithAMessageOfTheirOwn) {
    g_hookAnswer = false;  // every callee fails without recording why
    Outcome outcome = Run(GetParam().source);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(GetParam().message), std::string::npos) << outcome.error;
    EXPECT_TRUE(capture.exitCodes.empty());  // not fatal
    EXPECT_EQ(Var("after"), "<unset>");
}

INSTANTIATE_TEST_SUITE_P(Calls, InterpCallErrors,
                         ::testing::Values(CallError{"x = script_execute(\"a\"); after = 1",
                                                     "script_execute argument 1 incorrect type"},
                                           CallError{"x = script_execute(); after = 1", "Wrong number of arguments"},
                                           CallError{"x = scr_a(); after = 1", "Script call failed"},
                                           CallError{"x = ext_f(); after = 1", "Extension function call failed."},
                                           // an argument's failure ends the call before the callee runs
                                           CallError{"x = scr_a(noone.q); after = 1", "Unknown variable q"}),
                         SourceCaseName());

// A callee that recorded its own error keeps it: the caller adds none.
TEST_F(InterpCalls, CalleeErrorIsKept) {
    hooks.scriptPerform = [](int, CInstance*, CInstance*, int, SValue*, const SValue*) {
        SCodeSource inner;
        inner.text = "inner text";
        Code_CompileErrorAt(&inner, 0, "the callee's own error");
        return false;
    };
    Outcome outcome = Run("x = scr_a()");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("the callee's own error"), std::string::npos) << outcome.error;
}

TEST_F(InterpCalls, WithoutHooksScriptCallsFail) {
    g_CodeInterpretHost.Install(nullptr);
    Outcome outcome = Run("x = scr_a(1)");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("Script call failed"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The value and outcome of a whole run

struct RunCase {
    const char* source;
    bool expression;
    bool ok;
    const char* value;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.source; }

class InterpRuns : public InterpTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(InterpRuns, ValueAndOutcome) {
    const RunCase& c = GetParam();
    Outcome outcome = Run(c.source, c.expression);
    EXPECT_EQ(outcome.ok, c.ok) << c.source << "\n" << outcome.error;
    EXPECT_EQ(outcome.value, c.value) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Values, InterpRuns,
    ::testing::Values(RunCase{"return 5", false, true, "5"},
                      RunCase{"x = 1; if (x) return \"yes\"; return \"no\"", false, true, "yes"},
                      // without return a program gives what its last statement left
                      RunCase{"x = 3", false, true, "3"}, RunCase{"x = 3; exit", false, true, "undefined"},
                      RunCase{"x = \"a\"; x += \"b\"", false, true, "ab"}, RunCase{"log(1)", false, true, "0"},
                      RunCase{"", false, true, "undefined"},
                      // break and continue that no loop takes end the run as success
                      RunCase{"x = 1; break; x = 2", false, true, "undefined"},
                      RunCase{"continue", false, true, "undefined"}, RunCase{"y = 4; return y * 2", false, true, "8"},
                      RunCase{"x = 1; return noone.q", false, false, "0"},
                      // expressions
                      RunCase{"zz + 2", true, true, "2"}, RunCase{"\"a\" + \"b\"", true, true, "ab"}),
    SourceCaseName());

TEST_F(InterpTest, NilInstanceIsRefused) {
    Compiled code("x = 1");
    Code_ClearErrorPending();
    SValue result = SValue_Real(3);
    EXPECT_FALSE(Code_Interpret(code.Source(), &code.root, false, nullptr, world.other, &result));
    EXPECT_NE(std::string(Code_ErrorState().lastErrorText).find("Internal Error: Executing code for nil instance."),
              std::string::npos);
    Code_ClearErrorPending();
    SValue_Free(&result);
}

// ---------------------------------------------------------------------------
// Codes without a tree: a zeroed root is no program and no expression.

TEST_F(InterpTest, ZeroedTreeIsNeitherProgramNorExpression) {
    SCodeSource source;
    source.text = "";
    SCodeNode zero;
    memset(&zero, 0, sizeof(zero));
    for (bool expression : {false, true}) {
        source.isExpression = expression;
        Code_ClearErrorPending();
        SValue result = SValue_Undefined();
        EXPECT_FALSE(Code_Interpret(&source, &zero, expression, world.self, world.other, &result));
        const std::string text = Code_ErrorState().lastErrorText;
        EXPECT_NE(text.find(expression ? "(Sub-)expression expected." : "This is not a program."), std::string::npos)
            << text;
        SValue_Free(&result);
    }
    Code_ClearErrorPending();
}

// Under -oldexec a code from the data file's code table fails to run, and is
// reported as a non-fatal runtime error each time it runs.
TEST_F(InterpTest, CodeFromTheCodeTableIsNotAProgram) {
    uint32_t words[2] = {0, 0};
    SCodeTableEntry entries[1] = {{"gml_Object_o_Step_0", reinterpret_cast<uint8_t*>(words), 0, nullptr, nullptr, 0}};
    Code_Table_Set(entries, 1, true);
    std::unique_ptr<CCode> program(CCode::FromCodeIndex(0, false));
    std::unique_ptr<CCode> expression(CCode::FromCodeIndex(0, true));
    Restore<CodeTreeExecutor> executor(Code_TreeExecutor());
    Code_Interpret_Install();
    Restore<bool> treePath(g_VMEnabled, false);
    SValue result = SValue_Undefined();
    EXPECT_FALSE(Code_ExecuteAndReport(world.self, world.other, program.get(), &result));
    EXPECT_NE(capture.LastMessage().find("This is not a program."), std::string::npos) << capture.LastMessage();
    EXPECT_FALSE(Code_ExecuteAndReport(world.self, world.other, program.get(), &result));
    EXPECT_FALSE(Code_ExecuteAndReport(world.self, world.other, expression.get(), &result));
    EXPECT_NE(capture.LastMessage().find("(Sub-)expression expected."), std::string::npos) << capture.LastMessage();
    SValue_Free(&result);
    program.reset();
    expression.reset();
    Code_Table_Set(nullptr, 0, false);

    size_t reports = 0;
    for (size_t at = capture.Output().find("ERROR!!!"); at != std::string::npos;
         at = capture.Output().find("ERROR!!!", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 3u);
    EXPECT_TRUE(capture.exitCodes.empty());
    EXPECT_TRUE(capture.roomChanges.empty());  // non-fatal: the game goes on
}

// ---------------------------------------------------------------------------
// Nesting and recursion end in an error, never in a crash of the process.

TEST_F(InterpTest, DeeplyNestedTreeEndsInAnError) {
    // A chain of unary minus nodes far deeper than any parsed code, built in
    // one array so that releasing it needs no recursion.
    constexpr size_t kDepth = 300000;
    std::vector<SCodeNode> nodes(kDepth);
    for (size_t i = 0; i < kDepth; ++i) {
        Code_Node_Init(&nodes[i], NODE_UNARY, static_cast<int32_t>(i));
        nodes[i].op = TOKEN_MINUS;
        nodes[i].count = 1;
        nodes[i].children = &nodes[i + 1];
    }
    Code_Node_Init(&nodes[kDepth - 1], NODE_CONSTANT, 0);
    nodes[kDepth - 1].value = SValue_Real(1);

    SCodeSource source;
    source.text = "";
    source.isExpression = true;
    Code_ClearErrorPending();
    SValue result = SValue_Undefined();
    EXPECT_FALSE(Code_Interpret(&source, &nodes[0], true, world.self, world.other, &result));
    EXPECT_NE(std::string(Code_ErrorState().lastErrorText).find(kCodeInterpretTooDeep), std::string::npos);
    SValue_Free(&result);
    Code_ClearErrorPending();

    // the depth is counted back: ordinary code runs afterwards
    EXPECT_TRUE(Run("x = -(-(1))").ok);
}

// Scripts run through the hook as the compiled-code layer runs them: each
// call a run of its own, failures handed back up.
const Compiled* g_script = nullptr;
bool RunScriptTree(int, CInstance* self, CInstance* other, int, SValue* result, const SValue* args) {
    Code_ClearErrorPending();
    SValue argument = SValue_Undefined();
    SValue_Copy(&argument, &args[0]);
    // the argument goes to the local n of the script through a global slot
    Variable_Global_Set(Code_Variable_AddUser("script_arg"), kArrayNoIndex, &argument);
    SValue_Free(&argument);
    const bool ok = Code_Interpret(g_script->Source(), &g_script->root, false, self, other, result);
    if (!ok) SValue_SetString(result, "ERROR");
    return ok;
}

TEST_F(InterpCalls, ScriptRecursionWorksAndRunawayRecursionEndsInAnError) {
    hooks.scriptPerform = RunScriptTree;

    // a bounded recursion: the sum 1 + ... + n
    Compiled sum("var n; n = global.script_arg; if (n <= 0) return 0; return n + scr_a(n - 1)");
    ASSERT_TRUE(sum.ok) << sum.error;
    g_script = &sum;
    Outcome outcome = Run("r = scr_a(100)");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Var("r"), "5050");

    // a script that calls itself without end
    Compiled runaway("return scr_a(1) + 1");
    ASSERT_TRUE(runaway.ok) << runaway.error;
    g_script = &runaway;
    outcome = Run("r = scr_a(1); after = 1");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(kCodeInterpretTooDeep), std::string::npos) << outcome.error;
    EXPECT_EQ(Var("after"), "<unset>");
    EXPECT_TRUE(capture.exitCodes.empty());
    g_script = nullptr;
}

}  // namespace
