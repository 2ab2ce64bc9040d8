// What script calls and returns remember of run forms: a call entry keeps the
// script the host gave it, a frame keeps its caller's entry to go on with.
// Whatever changes the forms while frames wait (a globalvar declared, a
// script's code freed and another given, a run form made again, the
// debugger's checks switched on) leaves every caller going on at the right
// place of its current form, fused, plain and one instruction at a time.
#include <cstring>

#include "Error_Capture.h"
#include "VM_TestSupport.h"
#include "script/Builtin_Variables.h"
#include "script/VM_Decode.h"
#include "script/VM_Machine.h"

namespace {

// What tv_change(k) does, from inside the innermost of three frames.
enum EChange { kNothing, kGlobalvar, kScriptReplaced, kCallersRemade, kDebugChecks, kFormsComeRound, kStop };

}  // namespace

class VMFormsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        s_test = this;
        // argument0 reads the argument slot, as in the world.
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add(
            "argument0",
            [](CInstance*, int, SValue* result) {
                SValue_Copy(result, &g_pVM->arguments[0]);
                return true;
            },
            nullptr);
        if (vmtest::FunctionId("tv_change") < 0)
            Code_Function_Add(
                "tv_change",
                [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
                    s_test->Change(static_cast<EChange>(Arg_GetInt32(args, 0)));
                    *r = SValue_Real(0);
                },
                1);
        if (vmtest::FunctionId("tv_trace") < 0)
            Code_Function_Add(
                "tv_trace",
                [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
                    VM_SetTrace(Arg_GetReal(args, 0) != 0);
                    *r = SValue_Real(0);
                },
                1);
    }
    void TearDown() override {
        s_test = nullptr;
        VMTest::TearDown();
        Variable_BuiltIn_Clear();
    }

    void Change(EChange k) {
        switch (k) {
            case kNothing: break;
            case kGlobalvar: Variable_Global_Declare(Code_Variable_Find("gx")); break;
            case kScriptReplaced:
            case kFormsComeRound: {
                // The old code (and its run form) is freed; the host gives the new one.
                // With kFormsComeRound the forms' value then goes on to 2^32
                // moves past the one middle's call of leaf remembered its script
                // under, as a long game's would: no value may come round to it.
                uint32_t remembered = 0;  // the low half, where a call entry keeps it
                for (const VMOp& op : VM_Decoded(host.scripts[middle_].code->m_pBytecode)->ops)
                    if (op.kind == VMK_CALL && op.idA == 100000 + leaf_) remembered = static_cast<uint32_t>(op.scopeB);
                auto& s = host.scripts[leaf_];
                s.code.reset(CCode::FromSource("return 200", false));
                EXPECT_TRUE(s.code->Compile("Script.leaf"));
                // (The value only ever moves on: it is not set back afterwards.)
                if (k == kFormsComeRound) {
                    const uint64_t now = g_VMForms;
                    g_VMForms = static_cast<decltype(g_VMForms)>((now >> 32 << 32) + (uint64_t{1} << 32) + remembered);
                }
                break;
            }
            case kCallersRemade: {
                // Both callers' bytes move (the same words elsewhere) and their
                // run forms are made again, plain, while their frames wait.
                FuseSetting plain(false);
                for (VMBuffer* b : {host.scripts[middle_].code->m_pBytecode, codes.back()->m_pBytecode}) {
                    auto* copy = new uint8_t[static_cast<size_t>(b->m_size)];
                    std::memcpy(copy, b->m_pBuffer, static_cast<size_t>(b->m_size));
                    ASSERT_TRUE(b->m_owns);
                    delete[] b->m_pBuffer;
                    b->m_pBuffer = copy;
                    EXPECT_EQ(VM_Decoded(b)->bytes, copy);
                }
                break;
            }
            case kDebugChecks: g_pVM->debugChecks = true; break;
            case kStop: VM_StopContext(VM_CurrentContext()); break;
        }
    }

    static inline VMFormsTest* s_test = nullptr;
    int leaf_ = -1, middle_ = -1;
};

TEST_F(VMFormsTest, FormsChangedWhileFramesWaitLeaveEveryCallerOnItsCurrentForm) {
    // The same call entry of leaf runs before and after the change; gx is
    // self's until a globalvar makes it the global one.
    leaf_ = AddScript("leaf", "return 100");
    AddScript("inner", "tv_change(argument0); return 10");
    middle_ =
        AddScript("middle",
                  "var i, r; r = 0; for (i = 0; i < 3; i += 1) { r += leaf(); if (i == 1) r += inner(argument0); }"
                  " return r + gx");
    const struct {
        EChange change;
        double result;
    } cases[] = {
        {kNothing, 311},       {kGlobalvar, 315},   {kScriptReplaced, 411},
        {kCallersRemade, 311}, {kDebugChecks, 311}, {kFormsComeRound, 411},
    };
    const bool savedChecks = g_pVM->debugChecks;
    const int32_t lists = g_pVM->localsCount;
    for (int mode = 0; mode < 3; ++mode) {
        for (const auto& c : cases) {
            FuseSetting setting(mode != 1);
            g_pVM->debugChecks = mode == 2;
            host.scripts[leaf_].source = "return 100";
            CompileScripts();
            Variable_Global_SetDeclared(Code_Variable_Find("gx"), false);
            const std::string program = "gx = 1; global.gx = 5; var a; a = middle(" +
                                        std::to_string(static_cast<int>(c.change)) + "); return a + 1000";
            EXPECT_EQ(RunReal(program), c.result + 1000) << "change " << c.change << " mode " << mode;
            EXPECT_EQ(g_pVM->localsCount, lists);
            EXPECT_EQ(g_pVM->argumentCount, 0);
            for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0);
        }
    }
    g_pVM->debugChecks = savedChecks;
    Variable_Global_SetDeclared(Code_Variable_Find("gx"), false);
}

// A builtin's caller goes on at the entry after the call as its run form
// stands, also when the builtin declared a globalvar (the caller's form is
// bound again), made the caller's own form again (its bytes moved), switched
// the debugger's checks on or stopped the run (nothing after the call runs).
TEST_F(VMFormsTest, ABuiltinsCallerGoesOnAtItsCurrentForm) {
    leaf_ = AddScript("leaf", "return 100");
    middle_ = AddScript("middle", "return leaf()");
    const struct {
        EChange change;
        double result;  // (not looked at when the run stops)
        double passes;
    } cases[] = {
        {kNothing, 13, 3}, {kGlobalvar, 17, 3}, {kCallersRemade, 13, 3}, {kDebugChecks, 13, 3}, {kStop, 0, 1},
    };
    const bool savedChecks = g_pVM->debugChecks;
    for (int mode = 0; mode < 3; ++mode) {
        for (const auto& c : cases) {
            FuseSetting setting(mode != 1);
            g_pVM->debugChecks = mode == 2;
            CompileScripts();
            Variable_Global_SetDeclared(Code_Variable_Find("gx"), false);
            const std::string program =
                "gx = 1; global.gx = 5; global.passes = 0; var i, r; r = 0;"
                " for (i = 0; i < 3; i += 1) { r += gx; if (i == 1) r += tv_change(" +
                std::to_string(static_cast<int>(c.change)) + ") + 10; global.passes += 1; } return r";
            const double result = RunReal(program);
            if (c.change != kStop) EXPECT_EQ(result, c.result) << "change " << c.change << " mode " << mode;
            EXPECT_EQ(RunReal("return global.passes"), c.passes) << "change " << c.change << " mode " << mode;
        }
    }
    g_pVM->debugChecks = savedChecks;
    Variable_Global_SetDeclared(Code_Variable_Find("gx"), false);
}

// Traced calls name the script they call every time, also from a call entry
// that remembered its script before the trace was switched on mid-run.
TEST_F(VMFormsTest, TracedCallsNameTheirScriptEachTime) {
    AddScript("leaf", "return 1");
    CompileScripts();
    const struct {
        bool tracedFirst;  // the trace is on from the start; switched over after the second round
        int lines;
    } cases[] = {{false, 2}, {true, 2}};
    for (const auto& c : cases) {
        DebugConsoleCapture console;
        VM_SetTrace(c.tracedFirst);
        EXPECT_EQ(
            RunReal(std::string("var i, s; s = 0; for (i = 0; i < 4; i += 1) { s += leaf(); if (i == 1) tv_trace(") +
                    (c.tracedFirst ? "0" : "1") + "); } return s"),
            4);
        VM_SetTrace(false);
        const std::string text = console.Text();
        int lines = 0;
        for (size_t at = text.find("script call = leaf\n"); at != std::string::npos;
             at = text.find("script call = leaf\n", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.tracedFirst << "\n" << text;
    }
}
