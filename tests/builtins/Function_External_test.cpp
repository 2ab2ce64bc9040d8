// The external-function builtins: their argument checks and messages, and
// what reaches the library layer (here a recording one; without one every
// definition fails and every call answers 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/services/Function_Misc.h"
#include "script/Error_Capture.h"

namespace {

// Drives the define, call and free routines directly and checks what they return, report and pass
// on. TServiceGuard puts a RecordingCalls into g_ExternalCalls, which the routines reach, while
// ErrorCapture collects the messages. Definitions must come before calls, because an id is the
// position of its definition in the recorder.
class RecordingCalls : public IExternalCalls {
public:
    int Define(const char* dll, const char* name, int, int n, const bool* strings, bool stringResult) override {
        defined.push_back(std::string(dll) + ":" + name + ":" + std::to_string(n));
        flags.assign(strings, strings + n);
        // The parameter hides the field of the same name, hence this->.
        this->stringResult = stringResult;
        counts.push_back(n);
        // The count is pushed first, so the first definition gets id 0 and the second id 1.
        return static_cast<int>(counts.size()) - 1;
    }
    // An id that was never handed out gives -1, which no real argument count can equal.
    int ArgumentCount(int id) override { return id >= 0 && id < static_cast<int>(counts.size()) ? counts[id] : -1; }
    // Answers the last argument, or -7 without arguments, so a test can tell a call that arrived
    // from a refused one, which answers 0.
    void Call(int id, int n, const SValue* args, SValue* result) override {
        calls.push_back(id);
        *result = SValue_Real(n > 0 ? args[n - 1].real : -7.0);
    }
    void Free(const char* dll) override { freed.push_back(dll); }

    std::vector<std::string> defined, freed;
    // Holds the string flags of the latest definition only, as does stringResult; the other fields
    // accumulate.
    std::vector<bool> flags;
    bool stringResult = false;
    std::vector<int> counts, calls;
};

SValue Str(const char* text) {
    SValue v = SValue_Real(0.0);
    SValue_SetString(&v, text);
    return v;
}

// Runs a routine with the arguments and frees them.
SValue Invoke(BuiltinFn routine, std::vector<SValue> args) {
    SValue result = SValue_Real(0.0);
    routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    // Strings in the list end here, so a caller should treat a list as used up once passed.
    for (SValue& a : args) SValue_Free(&a);
    return result;
}

// Five fixed slots come first, with the declared count n at index 4 and the type values from index
// 5. n and argumentTypes are separate so that a test can make them disagree.
std::vector<SValue> DefineArgs(int n, int argumentTypes, double typeValue = 0.0) {
    std::vector<SValue> args = {Str("lib.so"), Str("fn"), SValue_Real(0), SValue_Real(0), SValue_Real(n)};
    for (int k = 0; k < argumentTypes; ++k) args.push_back(SValue_Real(typeValue));
    return args;
}

TEST(ExternalBuiltins, DefineChecksItsArgumentsInOrder) {
    ErrorCapture errors;
    RecordingCalls calls;
    TServiceGuard<IExternalCalls> installed(g_ExternalCalls, &calls);
    struct Case {
        std::vector<SValue> args;
        const char* message;
    };
    std::vector<SValue> oneString = DefineArgs(5, 5);
    // Index 7 is the third argument's type (5 + 2). The old value is freed before it is
    // overwritten with 1, which marks a string.
    SValue_Free(&oneString[7]);
    oneString[7] = SValue_Real(1.0);
    Case cases[] = {
        {DefineArgs(2, 1), "Wrong number of arguments to external_define()"},
        {{Str("a"), Str("b")}, "Wrong number of arguments to external_define()"},
        {DefineArgs(17, 17), "DLL functions can have at most 16 arguments"},
        {oneString, "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    for (Case& c : cases) {
        // Output accumulates, so each case searches only the text added after this point.
        const size_t before = errors.Output().size();
        const SValue result = Invoke(F_ExternalDefine, c.args);
        EXPECT_NE(errors.Output().substr(before).find(c.message), std::string::npos) << c.message;
        EXPECT_EQ(result.real, 0.0);
    }
    // A refused definition answers 0, which is also the first valid id, so only the empty record
    // proves that nothing was defined.
    EXPECT_TRUE(calls.defined.empty());

    const size_t before = errors.Output().size();
    // Five real arguments pass, since the limit of 4 applies only when a string is among them.
    EXPECT_EQ(Invoke(F_ExternalDefine, DefineArgs(5, 5)).real, 0.0);  // id 0
    EXPECT_EQ(Invoke(F_ExternalDefine, DefineArgs(2, 2, 1.0)).real, 1.0);
    EXPECT_EQ(calls.defined, (std::vector<std::string>{"lib.so:fn:5", "lib.so:fn:2"}));
    EXPECT_EQ(calls.flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(errors.Output().substr(before), "");
}

TEST(ExternalBuiltins, WithoutALibraryLayerDefinitionsFailAndCallsAnswerZero) {
    ErrorCapture errors;
    // No recorder is installed here. A failed definition answers -1, unlike the 0 given for bad
    // arguments.
    const SValue defined = Invoke(F_ExternalDefineK<1>, {Str("missing.so"), Str("fn"), SValue_Real(1), SValue_Real(0)});
    EXPECT_EQ(defined.real, -1.0);
    EXPECT_NE(errors.LastMessage().find("Error defining an external function."), std::string::npos);
    EXPECT_EQ(Invoke(F_ExternalCall, {SValue_Real(0), SValue_Real(5)}).real, 0.0);
    EXPECT_EQ(Invoke(F_ExternalCallK<1>, {SValue_Real(0), SValue_Real(5)}).real, 0.0);
    Invoke(F_ExternalFree, {Str("missing.so")});
    EXPECT_TRUE(errors.exitCodes.empty());
}

TEST(ExternalBuiltins, CallsReachTheLayerOnlyWithTheDefinedCount) {
    ErrorCapture errors;
    RecordingCalls calls;
    TServiceGuard<IExternalCalls> installed(g_ExternalCalls, &calls);
    // external_define2(dll, name, type 1, type 2, result type): a string first argument, real result.
    EXPECT_EQ(Invoke(F_ExternalDefineK<2>, {Str("l"), Str("f"), SValue_Real(1), SValue_Real(0), SValue_Real(0)}).real,
              0.0);
    EXPECT_EQ(calls.flags, (std::vector<bool>{true, false}));
    EXPECT_FALSE(calls.stringResult);
    // external_define6(dll, name, result type): six real arguments.
    EXPECT_EQ(Invoke(F_ExternalDefineK<6>, {Str("l"), Str("g"), SValue_Real(1)}).real, 1.0);
    // The third value is the result type in this form, so 1 asks for a string result.
    EXPECT_TRUE(calls.stringResult);

    EXPECT_EQ(Invoke(F_ExternalCallK<2>, {SValue_Real(0), SValue_Real(4), SValue_Real(8)}).real, 8.0);
    EXPECT_EQ(Invoke(F_ExternalCall, {SValue_Real(0), SValue_Real(4), SValue_Real(9)}).real, 9.0);
    // Definition 0 takes two arguments and only one follows the id.
    EXPECT_EQ(Invoke(F_ExternalCall, {SValue_Real(0), SValue_Real(4)}).real, 0.0);      // one short
    EXPECT_EQ(Invoke(F_ExternalCallK<2>, {SValue_Real(0), SValue_Real(4)}).real, 0.0);  // fewer than it reads
    std::vector<SValue> many = {SValue_Real(1)};
    for (int k = 0; k < 20; ++k) many.push_back(SValue_Real(k));
    EXPECT_EQ(Invoke(F_ExternalCall, many).real, 0.0);  // more than 16: refused before anything is copied
    // Only the two full calls to id 0 arrived; the three refused ones left no entry.
    EXPECT_EQ(calls.calls, (std::vector<int>{0, 0}));

    Invoke(F_ExternalFree, {Str("l")});
    // A number in place of the library name is ignored, so freed keeps its single entry.
    Invoke(F_ExternalFree, {SValue_Real(3)});
    EXPECT_EQ(calls.freed, (std::vector<std::string>{"l"}));
}

}  // namespace
