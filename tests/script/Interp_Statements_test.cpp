// Tree interpreter: statements. Conditions and loops with their truth
// thresholds, repeat counts, switch matching, with over instances, variables
// and their scopes, and the errors each statement records.
#include <cmath>

#include "Interp_TestSupport.h"
#include "platform/os/OS_Signals.h"

using namespace interp_test;

namespace {

struct FlowCase {
    const char* source;
    const char* expected;  // the text of r after the run
};
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.source; }

class InterpFlow : public InterpTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(InterpFlow, LeavesExpectedValue) {
    const FlowCase& c = GetParam();
    Outcome outcome = Run(c.source);
    EXPECT_TRUE(outcome.ok) << c.source << "\n" << outcome.error;
    EXPECT_EQ(Var("r"), c.expected) << c.source;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, InterpFlow,
                         ::testing::Values(
                             // if needs more than 0.5; NaN-free reals only
                             FlowCase{"if (0.5) r = 1 else r = 2", "2"},
                             FlowCase{"if (0.5000001) r = 1 else r = 2", "1"}, FlowCase{"if (0) r = 1", "<unset>"},
                             // the loops need 0.5 or more in single precision
                             FlowCase{"r = 0; c = 0.5; while (c) { r += 1; c = 0 }", "1"},
                             FlowCase{"r = 0; c = 0.49999999; while (c) { r += 1; c = 0 }", "1"},
                             FlowCase{"r = 0; c = 0.4999; while (c) { r += 1; c = 0 }", "0"},
                             FlowCase{"r = 0; for (c = 0.5; c; c = 0) r += 1", "1"},
                             FlowCase{"r = 0; do r += 1 until (0.49999999)", "1"},
                             FlowCase{"r = 0; do r += 1 until (r >= 3)", "3"}),
                         SourceCaseName());

INSTANTIATE_TEST_SUITE_P(Loops, InterpFlow,
                         ::testing::Values(
                             // repeat rounds its count to the nearest integer, halves to even
                             FlowCase{"r = 0; repeat (2.5) r += 1", "2"}, FlowCase{"r = 0; repeat (3.5) r += 1", "4"},
                             FlowCase{"r = 0; repeat (2.7) r += 1", "3"}, FlowCase{"r = 0; repeat (-1) r += 1", "0"},
                             FlowCase{"r = 0; repeat (0.4) r += 1", "0"},
                             // continue counts as a pass of repeat, goes to the condition of do-until
                             FlowCase{"r = 0; repeat (3) { r += 1; continue; r += 100 }", "3"},
                             FlowCase{"r = 0; do { r += 1; continue; r += 100 } until (r >= 3)", "3"},
                             FlowCase{"r = 0; for (i = 0; i < 5; i += 1) { if (i == 1) continue; r += 1 }", "4"},
                             FlowCase{"r = 0; while (true) { r += 1; if (r == 4) break }", "4"},
                             FlowCase{"r = 0; repeat (10) { r += 1; if (r == 4) break }", "4"},
                             FlowCase{"r = 0; for (i = 0; i < 10; i += 1) { r = i; if (i == 6) break }", "6"},
                             // exit ends the whole run, from inside a loop too
                             FlowCase{"r = 1; repeat (5) { exit; } r = 2", "1"}),
                         SourceCaseName());

INSTANTIATE_TEST_SUITE_P(Switches, InterpFlow,
                         ::testing::Values(
                             // a case matches only a value of its kind that is exactly equal
                             FlowCase{"s = \"1\"; switch (s) { case 1: r = 1; break; default: r = 2 }", "2"},
                             FlowCase{"x = 1.0000001; switch (x) { case 1: r = 1; break; default: r = 2 }", "2"},
                             FlowCase{"switch (\"ab\") { case \"a\" + \"b\": r = 1 }", "1"},
                             FlowCase{"switch (3) { case 1: r = 1 }", "<unset>"},
                             // statements run from the matching label to the end, labels skipped
                             FlowCase{"r = 0; switch (2) { case 1: r += 1; case 2: r += 10; case 3: r += 100 }", "110"},
                             FlowCase{"r = 0; switch (7) { default: r += 1; case 7: r += 10 }", "11"},
                             FlowCase{"r = 0; switch (2) { case 1: case 2: case 3: r += 5; break; r += 100 }", "5"},
                             // a case with an expression, and one whose value fails to evaluate
                             FlowCase{"y = 2; switch (3) { case y + 1: r = 1 }", "1"},
                             FlowCase{"switch (3) { case \"a\" + z: r = 9; case 3: r = 3 }", "3"},
                             // continue inside a switch goes on with the enclosing loop
                             FlowCase{"r = 0; for (i = 0; i < 3; i += 1) { switch (i) { case 1: continue; } r += 1 }",
                                      "2"}),
                         SourceCaseName());

// A default label before a case: both statements run for every value.
TEST_F(InterpTest, DefaultBeforeCaseRunsBothForEveryValue) {
    for (const char* value : {"1", "5", "\"text\""}) {
        std::string source = std::string("a = 0; b = 0; switch (") + value + ") { default: a = 1; case 1: b = 1 }";
        EXPECT_TRUE(Run(source.c_str()).ok);
        EXPECT_EQ(Var("a"), "1") << value;
        EXPECT_EQ(Var("b"), "1") << value;
    }
}

// ---------------------------------------------------------------------------
// Errors: each recorded as a compile error of the code at the node at fault,
// the run fails, and nothing is shown or ended (the caller reports it).

struct ErrorCase {
    const char* source;
    const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class InterpErrors : public InterpTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(InterpErrors, RecordsMessageAndFails) {
    const ErrorCase& c = GetParam();
    Outcome outcome = Run(c.source);
    EXPECT_FALSE(outcome.ok) << c.source;
    EXPECT_NE(outcome.error.find(c.message), std::string::npos) << c.source << "\n" << outcome.error;
    EXPECT_TRUE(capture.exitCodes.empty());
    EXPECT_TRUE(capture.roomChanges.empty());
    EXPECT_EQ(capture.LastMessage(), "");  // nothing shown
}

INSTANTIATE_TEST_SUITE_P(
    Statements, InterpErrors,
    ::testing::Values(ErrorCase{"if (\"a\") x = 1", "Expression expected"},
                      ErrorCase{"if (int32(1)) x = 1", "Expression expected"},
                      ErrorCase{"while (\"a\") {}", "bool expression expected"},
                      ErrorCase{"do {} until (\"a\")", "bool expression expected"},
                      ErrorCase{"for (i = 0; \"a\"; i += 1) {}", "Expression expected"},
                      ErrorCase{"repeat (\"a\") {}", "Repeat count must be a number"},
                      ErrorCase{"with (\"a\") {}", "Object id expected"},
                      ErrorCase{"with (global) {}", "Cannot use global in with statement."},
                      ErrorCase{"with (local) {}", "Cannot use local in with statement."},
                      ErrorCase{"case 1: x = 1", "Case statement only allowed inside switch statement."},
                      ErrorCase{"default: x = 1", "Default statement only allowed inside switch statement."},
                      ErrorCase{"{ switch (1) { case 1: { case 2: x = 1 } } }",
                                "Case statement only allowed inside switch statement."}),
    SourceCaseName());

INSTANTIATE_TEST_SUITE_P(
    Variables, InterpErrors,
    ::testing::Values(
        ErrorCase{"a[0] = 1; x = a[-1]", "Negative array index"}, ErrorCase{"x = a[32000]", "Array index >= 32000"},
        ErrorCase{"x = a[1, 32000]", "Array index >= 32000"}, ErrorCase{"x = a[\"s\"]", "Wrong type of array index"},
        ErrorCase{"n = 0; x = a[n / n]", "Division by 0."}, ErrorCase{"a[-0.5] = 1", "Negative array index"},
        ErrorCase{"v = \"s\"; x = v.y", "Wrong type of variable index"},
        ErrorCase{"noone.x = 1", "Cannot assign to the variable"}, ErrorCase{"x = noone.y", "Unknown variable y"},
        ErrorCase{"a[0] = 1; x = a[5]", "Unknown variable a or array index out of bounds"},
        ErrorCase{"x = (123456).y", "Unknown variable y"},
        ErrorCase{"a = \"a\"; x = a + 1", "Wrong type of arguments to +."},
        ErrorCase{"x = 1; x += \"a\"", "Wrong type of arguments to +."},
        ErrorCase{"a = \"a\"; x = -a", "Wrong type of arguments to unary operator."}),
    SourceCaseName());

// A NaN index is refused rather than read as some index.
TEST_F(InterpTest, NanIndexIsRefused) {
    const int id = Code_Variable_AddUser("nan_value");
    SValue nan = SValue_Real(std::nan(""));
    world.self->i_variables->Set(id, kArrayNoIndex, &nan);
    Outcome outcome = Run("a[0] = 1; x = a[nan_value]");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("Wrong type of array index"), std::string::npos) << outcome.error;
}

// The error text is a compile error of the running code: its line and column.
TEST_F(InterpTest, ErrorTextQuotesLineAndPosition) {
    Outcome outcome = Run("x = 1;\n  y = a[-1];\nz = 2");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Error in code at line 2:\n     y = a[-1];\n\nat position 9: Negative array index");
    EXPECT_EQ(Var("x"), "1");
    EXPECT_EQ(Var("z"), "<unset>");  // the run stopped at the error
}

// ---------------------------------------------------------------------------
// Variables and scopes

TEST_F(InterpTest, AssignmentsAndCompoundOperators) {
    Outcome outcome =
        Run("a = 5; a += 2; a -= 1; a *= 3; a /= 4;"
            "b = 6; b |= 1; c = 6; c &= 3; d = 6; d ^= 3;"
            "s = \"ab\"; s += \"cd\"; t = 3 * \"xy\";"
            "m[1, 2] = 7; m[0] = 1; e = m[1, 2] + m[0]");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Var("a"), "4.50");
    EXPECT_EQ(Var("b"), "7");
    EXPECT_EQ(Var("c"), "2");
    EXPECT_EQ(Var("d"), "5");
    EXPECT_EQ(Var("s"), "abcd");
    EXPECT_EQ(Var("t"), "xyxyxy");
    EXPECT_EQ(Var("e"), "8");
}

// Arrays are shared on assignment and copied by the first write of a holder
// that does not own them, also when a builtin made the array.
TEST_F(InterpTest, ArraysFromBuiltinsAreSharedAndCopiedOnWrite) {
    Outcome outcome = Run("a = array3(); b = a; b[0] = 99; c = a; c[1] += 5; r = a[0] + a[1] + a[2]; s = b[0] + c[1]");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Var("r"), "60");
    EXPECT_EQ(Var("s"), "124");
}

TEST_F(InterpTest, ScopesOfSelfOtherGlobalAndInstanceId) {
    Outcome outcome =
        Run("other.o = 1; self.s = 2; global.g = 3; x = other.o + global.g;"
            "(100001).p = 4; y = (100001).p");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(VarText(world.other, "o"), "1");
    EXPECT_EQ(VarText(world.other, "p"), "4");
    EXPECT_EQ(Var("s"), "2");
    EXPECT_EQ(Var("x"), "4");
    EXPECT_EQ(Var("y"), "4");
    EXPECT_EQ(Var("g"), "<unset>");  // global, not self's
    SValue g = SValue_Undefined();
    Variable_Global_Get(Code_Variable_FindUser("g"), kArrayNoIndex, &g);
    EXPECT_EQ(Text(g), "3");
}

TEST_F(InterpTest, LocalsLiveForOneRun) {
    ASSERT_TRUE(Run("var i; i = 5; x = i").ok);
    EXPECT_EQ(Var("x"), "5");
    EXPECT_EQ(Var("i"), "<unset>");  // the local never reached self
    // a new run starts without locals: a declared local that was never set
    // reads as any unset variable does (real 0), not as an error
    Outcome outcome = Run("var i; y = i");
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Var("y"), "0");
}

TEST_F(InterpTest, GlobalvarRoutesUnqualifiedNamesToTheGlobals) {
    ASSERT_TRUE(Run("globalvar gv; gv = 3").ok);
    EXPECT_EQ(Var("gv"), "<unset>");
    ASSERT_TRUE(Run("x = gv + 1; global.gv = 10; y = gv").ok);
    EXPECT_EQ(Var("x"), "4");
    EXPECT_EQ(Var("y"), "10");
}

// The option that makes reads of unset variables fail: the interpreter then
// reads every failed read as 0, and a compound assignment to an unset variable
// does nothing.
TEST_F(InterpTest, UnsetReadsWithTheOptionOffAndOn) {
    ASSERT_TRUE(Run("u += 1").ok);
    EXPECT_EQ(Var("u"), "1");

    g_Variables.unsetReadFails = true;
    Outcome outcome = Run("w += 1; y = never_set; z = noone.q; k = a[3]");
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Var("w"), "<unset>");
    EXPECT_EQ(Var("y"), "0");
    EXPECT_EQ(Var("z"), "0");
    EXPECT_EQ(Var("k"), "0");
}

// ---------------------------------------------------------------------------
// with

class InterpWith : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        for (int n = 1; n <= 3; ++n) {
            CGameInstance* i = world.Spawn();
            SValue v = SValue_Real(n);
            i->i_variables->Set(Code_Variable_AddUser("n"), kArrayNoIndex, &v);
            room.push_back(i);
        }
    }
    std::vector<CGameInstance*> room;
};

TEST_F(InterpWith, VisitsInstancesInListOrderWithSelfAndOther) {
    ASSERT_TRUE(Run("seq = 0; with (0) other.seq = other.seq * 10 + n").ok);
    EXPECT_EQ(Var("seq"), "123");
    ASSERT_TRUE(Run("seq = 0; with (all) other.seq = other.seq * 10 + n").ok);
    EXPECT_EQ(Var("seq"), "123");
    // self and other are back afterwards
    ASSERT_TRUE(Run("with (0) { v = 1 } after = 1").ok);
    EXPECT_EQ(Var("after"), "1");
    EXPECT_EQ(VarText(room[2], "v"), "1");
    EXPECT_EQ(Var("v"), "<unset>");
}

TEST_F(InterpWith, SingleTargets) {
    ASSERT_TRUE(Run("with (self) a = 1; with (other) b = 2; with (100011) c = 3; with (noone) d = 4;"
                    "with (999999) e = 5; with (-9) f = 6")
                    .ok);
    EXPECT_EQ(Var("a"), "1");
    EXPECT_EQ(VarText(world.other, "b"), "2");
    EXPECT_EQ(VarText(room[1], "c"), "3");
    EXPECT_EQ(Var("d"), "<unset>");
    EXPECT_EQ(Var("e"), "<unset>");
    EXPECT_EQ(Var("f"), "<unset>");
    // with (other) makes the old self the other
    ASSERT_TRUE(Run("tag = 7; with (other) copied = other.tag").ok);
    EXPECT_EQ(VarText(world.other, "copied"), "7");
}

TEST_F(InterpWith, SkipsInactiveAndLaterDestroyedInstances) {
    room[1]->i_deactivated = true;
    ASSERT_TRUE(Run("seq = 0; with (0) other.seq = other.seq * 10 + n").ok);
    EXPECT_EQ(Var("seq"), "13");
    ASSERT_TRUE(Run("with (100011) hit = 1").ok);  // deactivated: not visited
    EXPECT_EQ(VarText(room[1], "hit"), "<unset>");
    room[1]->i_deactivated = false;
    // the first pass destroys the last instance, which is then skipped
    ASSERT_TRUE(Run("seq = 0; with (all) { if (n == 1) mark(100012); other.seq = other.seq * 10 + n }").ok);
    EXPECT_EQ(Var("seq"), "12");
}

// Instances created by the body are not visited: the loop ends.
TEST_F(InterpWith, InstancesCreatedByTheBodyAreNotVisited) {
    ASSERT_TRUE(Run("count = 0; with (0) { spawn(); other.count += 1 } with (all) { spawn(); other.count += 1 }").ok);
    // 3 passes over the object's 3 instances, then 6 over the 6 in the room
    EXPECT_EQ(Var("count"), "9");
}

TEST_F(InterpWith, BreakContinueAndReturnInsideWith) {
    ASSERT_TRUE(Run("seq = 0; with (0) { if (n == 2) break; other.seq = other.seq * 10 + n }").ok);
    EXPECT_EQ(Var("seq"), "1");
    ASSERT_TRUE(Run("seq = 0; with (0) { if (n == 2) continue; other.seq = other.seq * 10 + n }").ok);
    EXPECT_EQ(Var("seq"), "13");
    Outcome outcome = Run("with (0) { if (n == 2) return n * 100 } return -1");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.value, "200");
}

}  // namespace

// A stop asked for from outside (SIGINT, SIGTERM) ends every kind of loop at
// its next pass, quietly; the flag is put back.
TEST_F(InterpTest, StopRequestEndsEndlessLoopsQuietly) {
    struct StopGuard {
        StopGuard() { OS_SetStopRequested(true); }
        ~StopGuard() { OS_SetStopRequested(false); }
    } stop;
    const char* cases[] = {
        "after = 0; n = 0; while (true) { n += 1 } after = 1",
        "after = 0; n = 0; do { n += 1 } until (false) after = 1",
        "after = 0; n = 0; for (i = 0; true; i += 1) { n += 1 } after = 1",
        "after = 0; n = 0; repeat (2000000000) { n += 1 } after = 1",
        "after = 0; n = 0; while (true) { while (true) { n += 1 } } after = 1",
    };
    for (const char* source : cases) {
        const Outcome outcome = Run(source);
        EXPECT_TRUE(outcome.ok) << source << ": " << outcome.error;
        EXPECT_EQ(Var("n"), "1") << source;
        EXPECT_EQ(Var("after"), "0") << source;
    }
}
