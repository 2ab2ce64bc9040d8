// Variables by name: whole values of plain variables, array positions with
// the 32000 limit, the exists forms with and without strict reads, the
// calling instance's variables and builtin variables, and the debug message.
#include <gtest/gtest.h>

#include <string>

#include "builtins/services/Function_Misc.h"
#include "foundation/Run_CommandLine.h"
#include "script/Builtin_Variables.h"
#include "script/Error_Capture.h"
#include "script/Variable_Main.h"
#include "script/World_Access.h"
#include "support/Restore.h"
#include "world/instances/World_Instance.h"

namespace {

// A string argument owned by the test.
struct Text {
    // The member initializer makes value a real 0 before this body runs, so SValue_SetString
    // receives an initialised value.
    explicit Text(const char* text) { SValue_SetString(&value, text); }
    ~Text() { SValue_Free(&value); }
    SValue value = SValue_Real(0.0);
};

// Calls a routine with the arguments; the result is freed by the holder.
struct Call {
    // Every argument is copied into a local array, and those copies are freed once the routine
    // returns; the caller's values stay the caller's to free. The array has 8 slots and no bounds
    // check, so a list may hold at most 8 arguments.
    Call(BuiltinFn routine, std::initializer_list<SValue> list, CGameInstance* self = nullptr) {
        SValue args[8];
        int n = 0;
        for (const SValue& a : list) SValue_Copy(&args[n++], &a);
        routine(&result, self, nullptr, n, args);
        for (int i = 0; i < n; ++i) SValue_Free(&args[i]);
    }
    // An unnamed Call lives until the end of its full expression, so its result can still be read
    // inside an EXPECT. A string needed in later statements requires a named Call.
    ~Call() { SValue_Free(&result); }
    SValue result = SValue_Real(0.0);
};

class VariableBuiltins : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so globals set by one test are torn down
    // before the next. The errors member is constructed before this body and destroyed after the
    // destructor's, so it covers both steps.
    VariableBuiltins() { Variable_Global_Init(); }
    ~VariableBuiltins() override { Variable_FreeGlobals(); }
    ErrorCapture errors;
};

TEST_F(VariableBuiltins, PlainFormsReadAndWriteTheWholeValue) {
    Text name("vb_plain");
    Text hello("hello");
    Call(F_VariableGlobalSet, {name.value, hello.value});
    Call get(F_VariableGlobalGet, {name.value});
    ASSERT_EQ(get.result.Kind(), VALUE_STRING);
    EXPECT_STREQ(get.result.str, "hello");
    EXPECT_EQ(errors.LastMessage(), "");

    // Setting a real over it replaces the value; it never becomes an array.
    Call(F_VariableGlobalSet, {name.value, SValue_Real(4.0)});
    Call again(F_VariableGlobalGet, {name.value});
    EXPECT_EQ(again.result.Kind(), VALUE_REAL);
    EXPECT_EQ(again.result.real, 4.0);
}

TEST_F(VariableBuiltins, ArrayFormsAddressPackedPositionsBelow32000) {
    Text name("vb_array");
    Call(F_VariableGlobalArraySet, {name.value, SValue_Real(2.0), SValue_Real(7.0)});
    Call(F_VariableGlobalArray2Set, {name.value, SValue_Real(1.0), SValue_Real(3.0), SValue_Real(9.0)});
    EXPECT_EQ(Call(F_VariableGlobalArrayGet, {name.value, SValue_Real(2.0)}).result.real, 7.0);
    EXPECT_EQ(Call(F_VariableGlobalArray2Get, {name.value, SValue_Real(1.0), SValue_Real(3.0)}).result.real, 9.0);
    EXPECT_EQ(errors.LastMessage(), "");

    struct Case {
        double i, j;
        bool refused;
    };
    // Both indices are tested against the limit. 31999.5 is refused while 31999.4 passes, as
    // rounding to the nearest integer gives 32000 and 31999.
    const Case cases[] = {
        {32000, 0, true}, {31999.5, 0, true}, {31999.4, 0, false}, {0, 32000, true}, {5, 31999, false}};
    for (const Case& c : cases) {
        // The captured output accumulates over the loop, so only the text added after this point
        // belongs to the current case.
        const size_t before = errors.Output().size();
        Call get(F_VariableGlobalArray2Get, {name.value, SValue_Real(c.i), SValue_Real(c.j)});
        const std::string report = errors.Output().substr(before);
        EXPECT_EQ(report.find("Array index >= 32000") != std::string::npos, c.refused) << c.i << "," << c.j;
        // Call starts its result at real 0, so this also holds when the routine leaves the result
        // untouched.
        if (c.refused) EXPECT_EQ(get.result.real, 0.0);
    }
    // A refused index is reported without an exit being recorded.
    EXPECT_TRUE(errors.exitCodes.empty());
}

TEST_F(VariableBuiltins, ExistsFollowsTheStrictReadOption) {
    Text name("vb_never_set");
    // With strict reads off, even a name that was never set counts as existing.
    EXPECT_EQ(Call(F_VariableGlobalExists, {name.value}).result.real, 1.0);
    Restore<bool> strict(g_Variables.unsetReadFails, true);
    EXPECT_EQ(Call(F_VariableGlobalExists, {name.value}).result.real, 0.0);
    Call(F_VariableGlobalSet, {name.value, SValue_Real(1.0)});
    EXPECT_EQ(Call(F_VariableGlobalExists, {name.value}).result.real, 1.0);
    EXPECT_GE(Code_Variable_FindUser("vb_never_set"), VARIABLE_USER_BASE);
}

// Ignores the instance and the index; the fixed 42 cannot be confused with the 1 the test tries to
// write.
bool ReadOnlyGetter(CInstance*, int, SValue* result) {
    *result = SValue_Real(42.0);
    return true;
}

TEST_F(VariableBuiltins, LocalFormsUseTheCallingInstanceAndItsBuiltinVariables) {
    CGameInstance self;
    self.i_variables = new CVariableList();  // the instance's own, freed with it
    Text name("vb_local");
    Call(F_VariableLocalSet, {name.value, SValue_Real(3.0)}, &self);
    EXPECT_EQ(Call(F_VariableLocalGet, {name.value}, &self).result.real, 3.0);
    EXPECT_EQ(Call(F_VariableLocalExists, {name.value}, &self).result.real, 1.0);
    Call(F_VariableLocalArraySet, {name.value, SValue_Real(1.0), SValue_Real(5.0)}, &self);
    EXPECT_EQ(Call(F_VariableLocalArrayGet, {name.value, SValue_Real(1.0)}, &self).result.real, 5.0);
    EXPECT_EQ(Call(F_VariableLocalExists, {name.value}, nullptr).result.real, 0.0);  // no instance

    // A builtin variable: read through its getter; without a setter a write
    // leaves it as it is.
    struct TableBack {
        // Being a destructor, this clears the builtin table on every way out of the test, so the
        // added entry does not reach later tests.
        ~TableBack() { Variable_BuiltIn_Clear(); }
    } tableBack;
    Variable_BuiltIn_Add("vb_builtin", &ReadOnlyGetter, nullptr);
    Text builtin("vb_builtin");
    Call(F_VariableLocalSet, {builtin.value, SValue_Real(1.0)}, &self);
    EXPECT_EQ(Call(F_VariableLocalGet, {builtin.value}, &self).result.real, 42.0);
    EXPECT_EQ(Call(F_VariableLocalExists, {builtin.value}, &self).result.real, 1.0);
}

TEST_F(VariableBuiltins, DebugMessageWritesTheTextFormAndALineBreak) {
    Text text("hi there");
    Call(F_ShowDebugMessage, {text.value});
    Call(F_ShowDebugMessage, {SValue_Real(3.0)});
    Call(F_ShowDebugMessage, {SValue_Real(0.5)});
    Call(F_ShowDebugMessage, {});
    // A whole real prints without decimals and 0.5 with two; the call without arguments adds
    // nothing, not even a line break.
    EXPECT_EQ(errors.Output(), "hi there\n3\n0.50\n");
}

TEST_F(VariableBuiltins, DebugOverlaySwitchesOnlyItsShowBitForOneRealArgument) {
    Restore<int> flags(CommandLineOption().debugOverlay, 0x10);
    Call(F_ShowDebugOverlay, {SValue_Real(1.0)});
    // The show bit is 0x02: 0x10 becomes 0x12, and the unrelated 0x10 bit must survive.
    EXPECT_EQ(CommandLineOption().debugOverlay, 0x12);
    Text text("0");
    // Read as a number this would be 0 and switch the overlay off, so an unchanged 0x12 shows that
    // it was ignored.
    Call(F_ShowDebugOverlay, {text.value});                          // a string: no change
    Call(F_ShowDebugOverlay, {SValue_Real(0.0), SValue_Real(0.0)});  // two arguments: no change
    Call(F_ShowDebugOverlay, {});
    EXPECT_EQ(CommandLineOption().debugOverlay, 0x12);
    // 0.5 counts as off, so a nonzero argument is not enough to set the bit: 0x12 goes back to
    // 0x10.
    Call(F_ShowDebugOverlay, {SValue_Real(0.5)});
    EXPECT_EQ(CommandLineOption().debugOverlay, 0x10);
}

}  // namespace
