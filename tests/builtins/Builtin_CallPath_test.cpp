// Builtin calls made by the virtual machine: the arguments reach the routine
// as the code gave them, whatever their count (0 to 16 from source, more from
// bytecode), their kinds (reals, texts, arrays) and where they lie on the
// operand stack (a repeat loop's 4-byte counter below them leaves them
// misaligned); the result takes their place; what the routine leaves in its
// arguments is released once (the sanitizers catch a leak or a double free);
// a call shorter than the routine's count reads neutral values.
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/Script_Builtins_Fixture.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Random.h"
#include "support/Restore.h"
#include "value/SValueArray.h"

namespace {

// The text form of each argument ("r<real>", "s<text>", "a<array length>"),
// after the count: "<argc>:r1.5,sab,a3".
std::string ArgumentsText(int argc, const SValue* args) {
    std::string text = std::to_string(argc) + ":";
    for (int k = 0; k < argc; ++k) {
        if (k > 0) text += ",";
        const SValue& a = args[k];
        char buf[64];
        switch (a.Kind()) {
            case VALUE_REAL: std::snprintf(buf, sizeof buf, "r%g", a.real); break;
            case VALUE_STRING: std::snprintf(buf, sizeof buf, "s%s", a.str ? a.str : ""); break;
            case VALUE_ARRAY:
                std::snprintf(buf, sizeof buf, "a%d",
                              a.arr != nullptr && a.arr->rowCount > 0 ? a.arr->rows[0].length : 0);
                break;
            default: std::snprintf(buf, sizeof buf, "k%u", a.Kind()); break;
        }
        text += buf;
    }
    return text;
}

// t_args<n>, a builtin of n arguments for n = 0 .. 16: the text of its
// arguments; it leaves a text of its own in each of them, as a routine may.
void RegisterArgumentBuiltins() {
    if (vmtest::FunctionId("t_args0") >= 0) return;
    for (int n = 0; n <= 16; ++n) {
        Code_Function_Add(("t_args" + std::to_string(n)).c_str(),
                          [](SValue* r, CInstance*, CInstance*, int argc, SValue* args) {
                              SValue_SetString(r, ArgumentsText(argc, args).c_str());
                              for (int k = 0; k < argc; ++k) {
                                  SValue_Free(&args[k]);
                                  SValue_SetString(&args[k], "left by the routine");
                              }
                          },
                          n);
    }
}

// The source of argument k of a call, and its text form: reals, a text
// made at run time and an array (both held by locals s and a) in turn.
std::string ArgumentSource(int k) {
    switch (k % 3) {
        case 0: return std::to_string(k) + ".5";
        case 1: return "s";
        default: return "a";
    }
}
std::string ArgumentText(int k) {
    switch (k % 3) {
        case 0: return "r" + std::to_string(k) + ".5";
        case 1: return "sab1";
        default: return "a3";
    }
}

// The locals every call's source starts with: a text and an array that
// own blocks.
constexpr const char* kLocals = "var s, a, r; s = \"ab\"; s += \"1\"; a[2] = 7;";

// A call made at the top of the stack, and the same call in a repeat loop,
// whose counter lies below the arguments.
std::vector<std::string> Placed(const std::string& call) {
    return {std::string(kLocals) + "return " + call + ";",
            std::string(kLocals) + "repeat (1) r = " + call + "; return r;"};
}

class BuiltinCallPath : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("choose") < 0) InitMathFunctions();
        RegisterArgumentBuiltins();
    }
    int32_t seed_ = Common_RandomGetSeed();
    void TearDown() override {
        Common_RandomSeed(seed_);
        ScriptBuiltins::TearDown();
    }
    // The result of a source as text: a text as it is, a real by %g.
    std::string Result(const std::string& source) {
        SValue v = RunSource(source);
        std::string text;
        if (v.Kind() == VALUE_STRING) {
            text = v.str ? v.str : "";
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v.real);
            text = buf;
        }
        SValue_Free(&v);
        return text;
    }
};

TEST_F(BuiltinCallPath, EveryCountOfArgumentsReachesTheRoutineAsGiven) {
    for (int n = 0; n <= 16; ++n) {
        std::string call = "t_args" + std::to_string(n) + "(";
        std::string expected = std::to_string(n) + ":";
        for (int k = 0; k < n; ++k) {
            call += (k > 0 ? ", " : "") + ArgumentSource(k);
            expected += (k > 0 ? "," : "") + ArgumentText(k);
        }
        call += ")";
        for (const std::string& source : Placed(call)) {
            EXPECT_EQ(Result(source), expected) << source;
            EXPECT_EQ(errors.Output(), "") << source;
        }
    }
}

// Builtins of any count read the arguments they are given, texts and
// arrays among them, wherever those lie.
TEST_F(BuiltinCallPath, BuiltinsOfAnyCountTakeWhatTheyAreGiven) {
    struct Case {
        const char* call;
        const char* expected;
        const char* error;  // in the error output ("" for none)
    };
    const Case cases[] = {
        {"max()", "0", ""},
        {"max(-2.5)", "-2.5", ""},
        {"max(1, 2)", "2", ""},
        {"max(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3)", "9", ""},
        {"max(1, s)", "0", "Error max(): illegal argument; strings not permitted"},
        {"choose()", "0", ""},
        {"choose(4.5)", "4.5", ""},
        {"choose(s)", "ab1", ""},
        {"choose(s, s, s, s)", "ab1", ""},
    };
    for (const Case& c : cases)
        for (const std::string& source : Placed(c.call)) {
            const size_t before = errors.Output().size();
            EXPECT_EQ(Result(source), c.expected) << source;
            const std::string reported = errors.Output().substr(before);
            if (c.error[0] == '\0')
                EXPECT_EQ(reported, "") << source;
            else
                EXPECT_NE(reported.find(c.error), std::string::npos) << source << ": " << reported;
        }
    // ds_list_add takes the list and any number of values: the texts and the
    // array stay the list's after the call released its items.
    const std::string add = "ds_list_add(l, 1.5, s, a, \"x\" + s)";
    const std::string read =
        "return string(ds_list_size(l)) + ds_list_find_value(l, 1) + ds_list_find_value(l, 3) + "
        "string(is_array(ds_list_find_value(l, 2)));";
    for (const std::string& statement : {add + ";", "repeat (1) " + add + ";"}) {
        const std::string source = std::string(kLocals) + "var l; l = ds_list_create(); " + statement + read;
        const size_t before = errors.Output().size();
        EXPECT_EQ(Result(source), "4ab1xab11") << source;
        EXPECT_EQ(errors.Output().substr(before), "") << source;
    }
}

// Bytecode may give a builtin fewer arguments than its count (the routine
// reads real 0 for the rest) or more than 16, on a stack where they are
// aligned for values or not.
TEST_F(BuiltinCallPath, BytecodeCallsOfAnyCountAndPlace) {
    const int clamp = vmtest::FunctionId("clamp");
    const int sum = vmtest::FunctionId("t_sum");
    struct Case {
        std::string arguments;  // pushed before the call, the last one on top
        int id;
        int count;
        double expected;
    };
    std::string twenty;
    for (int k = 1; k <= 20; ++k) twenty += "push.e " + std::to_string(k) + "\nconv.i.v\n";
    const Case cases[] = {
        {"push.e 5\nconv.i.v\n", clamp, 1, 0},                                           // clamp(5, 0, 0)
        {"push.e 1\nconv.i.v\npush.e 9\nconv.i.v\npush.e -5\nconv.i.v\n", clamp, 3, 1},  // clamp(-5, 9, 1)
        {twenty, sum, 20, 210},
    };
    for (const Case& c : cases)
        for (const bool misaligned : {false, true}) {
            // A 4-byte item below the arguments puts them off the 8-byte grid.
            const std::string listing = std::string(misaligned ? "push.i 7\n" : "") + c.arguments + "call.i " +
                                        std::to_string(c.id) + " " + std::to_string(c.count) + "\nret.v\n";
            SValue v = RunAsm(listing);
            EXPECT_EQ(v.Kind(), VALUE_REAL) << listing;
            EXPECT_EQ(v.real, c.expected) << listing;
            SValue_Free(&v);
            EXPECT_EQ(errors.Output(), "") << listing;
        }
}

// The markers a profiled run leaves: "b<id>" at a builtin's begin, "c" at
// any other's, "e" at an end.
class CMarkerNote : public IProfilerMarkers {
public:
    void Begin(int type, int id) override { log += type == PROFILE_BUILTIN ? "b" + std::to_string(id) : "c"; }
    void End() override { log += "e"; }
    std::string log;
};

// A builtin call gives the same result, and the same builtin's name in its
// errors, with the profiler on or off and wherever its arguments lie; it
// is marked for the profiler only while the profiler measures, and the
// builtin being called is put back after it.
TEST_F(BuiltinCallPath, CallsAreMarkedOnlyWhileTheProfilerMeasures) {
    const std::string clamp = std::to_string(vmtest::FunctionId("clamp"));
    const std::string args3 = std::to_string(vmtest::FunctionId("t_args3"));
    struct Case {
        const char* call;
        const char* expected;
        std::string marks;  // within the code's own while measuring (none while not)
        const char* error;  // in the error output ("" for none)
    };
    const Case cases[] = {
        {"clamp(12.5, 0, 10)", "10", "b" + clamp + "e", ""},
        {"clamp(-1, 0, 10) + clamp(3, 0, 10)", "3", "b" + clamp + "eb" + clamp + "e", ""},
        {"t_args3(0.5, s, a)", "3:r0.5,sab1,a3", "b" + args3 + "e", ""},
        {"max(1, s)", "0", "b" + std::to_string(vmtest::FunctionId("max")) + "e",
         "Error max(): illegal argument; strings not permitted"},
    };
    CMarkerNote note;
    TServiceGuard<IProfilerMarkers> markers{g_ProfilerMarkers, &note};
    Restore<bool> active{g_ProfilerActive};
    for (const bool measuring : {false, true})
        for (const Case& c : cases)
            for (const std::string& source : Placed(c.call)) {
                g_ProfilerActive = measuring;
                note.log.clear();
                const size_t before = errors.Output().size();
                EXPECT_EQ(Result(source), c.expected) << source;
                g_ProfilerActive = false;
                EXPECT_EQ(note.log, measuring ? "c" + c.marks + "e" : "") << source;
                EXPECT_EQ(g_CurrentBuiltin, nullptr) << source;
                const std::string reported = errors.Output().substr(before);
                if (c.error[0] == '\0')
                    EXPECT_EQ(reported, "") << source;
                else
                    EXPECT_NE(reported.find(c.error), std::string::npos) << source << ": " << reported;
            }
}

}  // namespace
