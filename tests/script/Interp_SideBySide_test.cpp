// The same sources on the virtual machine and on the tree interpreter
// (-oldexec), side by side. Both engines agree except in the ways that make
// -oldexec what it is: the truth threshold of loop conditions, the rounding
// of repeat counts, the order of with over three or more instances, the exact
// matching of switch, comparisons without the real epsilon, and errors that
// are reported as non-fatal instead of ending the game. Every row names the
// difference it shows, or none; a row without one must agree.
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

#include "Host_TestSupport.h"
#include "Interp_TestSupport.h"
#include "VM_TestSupport.h"
#include "script/Code_Interpret.h"
#include "script/VM_Machine.h"
#include "support/Restore.h"

namespace {

enum class Difference {
    None,
    LoopTruth,     // loops need 0.5 or more in single precision; the machine more than 0.5
    RepeatRounds,  // repeat rounds its count (halves to even); the machine truncates
    WithOrder,     // with visits in list order; the machine visits 3+ instances last first
    SwitchExact,   // a case matches a value of its own kind exactly; the machine compares
    NoEpsilon,     // comparisons of values take no epsilon
    NonFatal,      // errors are reported and the game goes on; the machine's end it
    ProgramValue,  // code without return gives what its last statement left; the machine 0
};

const char* Name(Difference d) {
    switch (d) {
        case Difference::None: return "";
        case Difference::LoopTruth: return "loop truth";
        case Difference::RepeatRounds: return "repeat rounding";
        case Difference::WithOrder: return "with order";
        case Difference::SwitchExact: return "exact switch";
        case Difference::NoEpsilon: return "no epsilon";
        case Difference::NonFatal: return "non-fatal error";
        case Difference::ProgramValue: return "program value";
    }
    return "?";
}

struct Row {
    const char* source;
    Difference difference;
    const char* vm;    // what the virtual machine leaves: r, and whether an error was reported
    const char* tree;  // the same under -oldexec; null: as on the machine
};

const Row kRows[] = {
    // Both engines agree.
    {"r = 7 div 2 + 5 mod 3 * 10 - 1 / 4", Difference::None, "r=22.75", nullptr},
    {"k = 3; s = \"xy\"; r = k * s + \"!\"", Difference::None, "r=xyxyxy!", nullptr},
    {"r = 0; for (i = 0; i < 10; i += 1) { if (i mod 2 == 0) continue; if (i > 7) break; r += i }", Difference::None,
     "r=16", nullptr},
    {"r = 0; i = 0; while (i < 5) { i += 1; r += i }", Difference::None, "r=15", nullptr},
    {"r = 0; do { r += 2 } until (r > 7)", Difference::None, "r=8", nullptr},
    {"a[2] = 5; a[1, 3] = 4; r = a[2] + a[1, 3]", Difference::None, "r=9", nullptr},
    {"r = 0; switch (3) { case 1: r = 1; break; case 3: r = 3; case 4: r += 10; break; default: r = -1 }",
     Difference::None, "r=13", nullptr},
    {"switch (\"b\") { case \"a\": r = 1; break; case \"b\": r = 2 }", Difference::None, "r=2", nullptr},
    {"r = 0; for (i = 0; i < 4; i += 1) { switch (i) { case 1: continue; default: r += 1 } }", Difference::None, "r=3",
     nullptr},
    {"var t; t = 4; r = t * t", Difference::None, "r=16", nullptr},
    {"globalvar g; g = 5; r = g + global.g", Difference::None, "r=10", nullptr},
    {"r = fact(6)", Difference::None, "r=720", nullptr},
    {"r = script_execute(0, 5) + noreturn()", Difference::ProgramValue, "r=120", "r=121"},
    {"r = 0; repeat (2.5) r += 1", Difference::None, "r=2", nullptr},
    {"if (0.5) r = 1 else r = 2", Difference::None, "r=2", nullptr},
    {"if (0.5000001) r = 1 else r = 2", Difference::None, "r=1", nullptr},
    {"seq = 0; with (6) other.seq = other.seq * 10 + n; r = seq", Difference::None, "r=12", nullptr},
    {"r = (1 < 2) && (2 < 3) || 0", Difference::None, "r=1", nullptr},
    {"other.q = 4; r = other.q; with (other) q += 1; r += other.q", Difference::None, "r=9", nullptr},
    {"s = \"\"; for (i = 0; i < 3; i += 1) s += \"x\"; r = s", Difference::None, "r=xxx", nullptr},

    // The documented differences.
    {"r = 0; c = 0.5; while (c) { r += 1; c = 0 }", Difference::LoopTruth, "r=0", "r=1"},
    {"r = 0; for (c = 0.5; c; c = 0) r += 1", Difference::LoopTruth, "r=0", "r=1"},
    {"r = 0; c = 0.5; do { r += 1; if (r >= 5) c = 1 } until (c)", Difference::LoopTruth, "r=5", "r=1"},
    {"r = 0; repeat (3.5) r += 1", Difference::RepeatRounds, "r=3", "r=4"},
    {"r = 0; repeat (2.7) r += 1", Difference::RepeatRounds, "r=2", "r=3"},
    {"seq = 0; with (5) other.seq = other.seq * 10 + n; r = seq", Difference::WithOrder, "r=321", "r=123"},
    {"x = 1.0000001; switch (x) { case 1: r = 1; break; default: r = 2 }", Difference::SwitchExact, "r=1", "r=2"},
    {"switch (int32(1)) { case 1: r = 1; break; default: r = 2 }", Difference::SwitchExact, "r=1", "r=2"},
    {"x = 1.0000001; r = x == 1", Difference::NoEpsilon, "r=1", "r=0"},
    {"a[0] = 1; x = a[5]; r = 1", Difference::NonFatal, "r=<unset> [fatal]", "r=<unset> [non-fatal]"},
    {"z = 0; r = 0; r = 5 mod z", Difference::NonFatal, "r=0 [fatal]", "r=0 [non-fatal]"},
};

// Script calls of the tree interpreter, as the scripts subsystem makes them:
// the arguments go into the shared slots for the run and back afterwards.
bool TreeScriptPerform(int index, CInstance* self, CInstance* other, int argc, SValue* result, const SValue* args) {
    CCode* code = nullptr;
    const char* name = nullptr;
    if (!TestScripts::Current()->GetScript(index, &code, &name) || code == nullptr) return false;
    SValue saved[16];
    memcpy(saved, g_pVM->arguments, sizeof(saved));
    for (int i = 0; i < 16; ++i) {
        g_pVM->arguments[i] = SValue_Real(0);
        if (i < argc) SValue_Copy(&g_pVM->arguments[i], &args[i]);
    }
    const bool ok = Code_ExecuteForValue(self, other, code, result);
    for (SValue& slot : g_pVM->arguments) SValue_Free(&slot);
    memcpy(g_pVM->arguments, saved, sizeof(saved));
    return ok;
}

class InterpSideBySide : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        interp_test::RegisterTestBuiltins();
        m_host.scriptPerform = TreeScriptPerform;
        m_hostInstalled.emplace(g_CodeInterpretHost, &m_host);
        Code_Interpret_Install();
        // object 5: three instances, object 6: two; each with its own n
        CObjectType* three = NewObject(5);
        for (int k = 0; k < 3; ++k) three->m_Instances.Add(NewInstance(200010 + k, 5));
        CObjectType* two = NewObject(6);
        for (int k = 0; k < 2; ++k) two->m_Instances.Add(NewInstance(200020 + k, 6));
        AddScript("fact", "var n; n = arg(0); if (n <= 1) return 1; return n * fact(n - 1)");
        AddScript("noreturn", "var z; z = 1");
        CompileScripts();
    }
    void TearDown() override {
        m_hostInstalled.reset();
        VMTest::TearDown();
    }
    Restore<CodeTreeExecutor> m_executor{Code_TreeExecutor()};
    Restore<bool> m_vmEnabled{g_VMEnabled};
    TestInterpretHost m_host;
    std::optional<TServiceGuard<ICodeInterpretHost>> m_hostInstalled;

    // Every instance starts from the same variables, the globals empty.
    void ResetWorld() {
        // The globals' values go; the globalvar declarations that compiling
        // for the machine made stay, as they do in a game.
        Variable_Global_List()->Clear();
        for (auto& instance : instances) {
            instance->i_variables->Clear();
            if (instance->i_objindex >= 5) {
                SValue n = SValue_Real(instance->i_id % 10 + 1);
                instance->i_variables->Set(Code_Variable_Find("n"), kArrayNoIndex, &n);
            }
        }
        errors.Rearm();
    }

    // Runs the code on one engine as an event runs: what r holds afterwards,
    // and whether an error was reported, fatal or not.
    std::string Observe(CCode* code, bool vm) {
        ResetWorld();
        const size_t exits = errors.exitCodes.size();
        const size_t changes = errors.roomChanges.size();
        const size_t output = errors.Output().size();
        SValue result = SValue_Undefined();
        {
            Restore<bool> engine(g_VMEnabled, vm);
            Code_ExecuteAndReport(self, other, code, &result);
        }
        SValue_Free(&result);

        std::string seen = "r=" + interp_test::VarText(self, "r");
        const bool reported = errors.Output().find("ERROR!!!", output) != std::string::npos;
        const bool fatal = errors.exitCodes.size() > exits || errors.roomChanges.size() > changes;
        if (fatal)
            seen += " [fatal]";
        else if (reported)
            seen += " [non-fatal]";
        return seen;
    }
};

TEST_F(InterpSideBySide, SameSourcesDifferOnlyAsDocumented) {
    std::ostringstream table;
    table << "virtual machine      | tree interpreter       | difference      | source\n";
    for (const Row& row : kRows) {
        sources.push_back(row.source);
        codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
        CCode* code = codes.back().get();
        ASSERT_TRUE(code->Compile("Test.side")) << row.source;

        const std::string vm = Observe(code, true);
        const std::string tree = Observe(code, false);
        const std::string wantTree = row.tree != nullptr ? row.tree : row.vm;
        EXPECT_EQ(vm, row.vm) << row.source;
        EXPECT_EQ(tree, wantTree) << row.source;
        if (row.difference == Difference::None) {
            EXPECT_EQ(vm, tree) << "an undocumented difference: " << row.source;
        } else {
            EXPECT_NE(vm, tree) << "the difference does not show: " << row.source;
        }
        char line[512];
        snprintf(line, sizeof(line), "%-20s | %-22s | %-15s | %s\n", vm.c_str(), tree.c_str(), Name(row.difference),
                 row.source);
        table << line;
    }
    std::cout << table.str();
}

// The non-fatal errors carry the interpreter's own messages, in the report
// of a runtime error of the event.
TEST_F(InterpSideBySide, NonFatalErrorsAreReportedWithTheirMessages) {
    sources.push_back("a[0] = 1; x = a[5]");
    codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
    ASSERT_TRUE(codes.back()->Compile("Test.side"));
    EXPECT_EQ(Observe(codes.back().get(), false), "r=<unset> [non-fatal]");
    EXPECT_NE(errors.LastMessage().find("Unknown variable a or array index out of bounds"), std::string::npos)
        << errors.LastMessage();
    EXPECT_NE(errors.LastMessage().find("ERROR in\naction number"), std::string::npos) << errors.LastMessage();
    EXPECT_EQ(errors.LastMessage().find("FATAL"), std::string::npos) << errors.LastMessage();
}

// Long loops on the tree interpreter keep the window responsive: every 4096th
// pass pumps the messages, as every 4096th branch does on the machine.
TEST_F(InterpSideBySide, LongLoopsPumpMessages) {
    sources.push_back("r = 0; repeat (10000) r += 1; i = 0; while (i < 10000) i += 1");
    codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
    ASSERT_TRUE(codes.back()->Compile("Test.pump"));
    const int before = host.pumps;
    EXPECT_EQ(Observe(codes.back().get(), false), "r=10000");
    EXPECT_GE(host.pumps - before, 4);
    EXPECT_LE(host.pumps - before, 5);
}

}  // namespace
