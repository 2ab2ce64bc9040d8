// Values, operators, comparisons and conversions of the machine, run from
// assembled listings: results by kind, and the exact error texts.
#include <cmath>

#include "VM_TestSupport.h"
#include "support/Restore.h"

namespace {

// One row of the table in OperatorResultsByKind. The kind selects which of the two expected fields
// is compared, so the other one is only a filler (0 or nullptr).
struct OpCase {
    std::string listing;  // leaves one .v on the stack for ret.v
    // Checked before the value itself. Rows whose result came from an int32 still expect
    // VALUE_REAL here: 7 div 2 through conv.i.v comes back as real 3.
    uint32_t kind;
    double real;       // for reals, int32 and int64
    const char* text;  // for strings
};

// Completes a listing. The leading line break is needed because the rows end without one, and
// ret.v would otherwise join the last instruction.
std::string Ret(const std::string& body) { return body + "\nret.v\n"; }

}  // namespace

// Runs each row as its own small program. The left operand is pushed first, while the suffixes
// name the top of the stack first: add.i.v has the int32 on top of the .v, and mul.s.i has the
// string on top of its repeat count.
TEST_F(VMTest, OperatorResultsByKind) {
    // push.s takes a string by its table index, so the strings are added first and their indices
    // are spliced into the listings.
    const int s_ab = VM_Strings_Add("ab");
    const int s_a = VM_Strings_Add("a");
    const int s_b = VM_Strings_Add("b");
    const int s_true = VM_Strings_Add("true");
    const int s_True = VM_Strings_Add("True");
    auto S = [](int i) { return std::to_string(i); };
    // Edge rows worth tracing: an int32 shift count wraps, so 1 shl 33 is 1 shl 1 = 2, but an
    // int64 shift by 64 gives 0 and -8 shr 70 gives -1. 5000000000 as int32 keeps the low 32 bits:
    // 5000000000 - 4294967296 = 705032704. Reals beyond int32 become -2147483648 whatever their
    // sign. In the swap row 1 ends on top and popz.v drops it, leaving 2.
    const OpCase cases[] = {
        // rem (the script's div), mod and / on reals
        {"push.d 5\npush.d 2\nrem.d.d\nconv.d.v", VALUE_REAL, 2, nullptr},
        {"push.d 5\npush.d 2\nmod.d.d\nconv.d.v", VALUE_REAL, 1, nullptr},
        {"push.d 5\npush.d 2\ndiv.d.d\nconv.d.v", VALUE_REAL, 2.5, nullptr},
        {"push.d -7\npush.d 2\nmod.d.d\nconv.d.v", VALUE_REAL, -1, nullptr},
        // int32 pairs stay int32 inside .v results; a real makes a real
        {"push.i 7\npush.i 2\ndiv.i.i\nconv.i.v", VALUE_REAL, 3, nullptr},
        {"push.d 0.5\nconv.d.v\npush.i 7\nadd.i.v", VALUE_REAL, 7.5, nullptr},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nconv.i.d\nconv.d.v", VALUE_REAL, -2147483648.0, nullptr},
        {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.d\nconv.d.v", VALUE_REAL, -2147483648.0, nullptr},
        {"push.l 4\nconv.l.v\npush.i 3\nmul.i.v", VALUE_REAL, 12, nullptr},
        {"push.l 4\npush.i 3\nmul.i.l\nconv.l.d\nconv.d.v", VALUE_REAL, 12, nullptr},
        // shifts
        {"push.i 1\npush.i 33\nshl.i.i\nconv.i.d\nconv.d.v", VALUE_REAL, 2, nullptr},
        {"push.l 1\npush.l 64\nshl.l.l\nconv.l.d\nconv.d.v", VALUE_REAL, 0, nullptr},
        {"push.l -8\npush.l 70\nshr.l.l\nconv.l.d\nconv.d.v", VALUE_REAL, -1, nullptr},
        // strings
        {("push.e 3\npush.s " + S(s_ab) + "\nmul.s.i\nconv.s.v"), VALUE_STRING, 0, "ababab"},
        {("push.e -1\npush.s " + S(s_ab) + "\nmul.s.i\nconv.s.v"), VALUE_STRING, 0, ""},
        {("push.s " + S(s_a) + "\npush.s " + S(s_b) + "\nadd.s.s\nconv.s.v"), VALUE_STRING, 0, "ab"},
        {("push.s " + S(s_a) + "\nconv.s.v\npush.s " + S(s_b) + "\nconv.s.v\nadd.v.v"), VALUE_STRING, 0, "ab"},
        // comparisons
        {"push.d 1.000001\npush.d 1\nseq.d.d\nconv.b.v", VALUE_REAL, 1, nullptr},
        {"push.d 1.1\npush.d 1\nsgt.d.d\nconv.b.v", VALUE_REAL, 1, nullptr},
        {("push.s " + S(s_a) + "\npush.s " + S(s_b) + "\nslt.s.s\nconv.b.v"), VALUE_REAL, 1, nullptr},
        {("push.s " + S(s_ab) + "\npush.s " + S(s_ab) + "\nseq.s.s\nconv.b.v"), VALUE_REAL, 1, nullptr},
        // conversions
        {("push.s " + S(s_true) + "\nconv.s.b\nconv.b.v"), VALUE_REAL, 1, nullptr},
        {("push.s " + S(s_True) + "\nconv.s.b\nconv.b.v"), VALUE_REAL, 0, nullptr},
        {"push.d 0.5\nconv.d.b\nconv.b.v", VALUE_REAL, 0, nullptr},
        {"push.d 0.51\nconv.d.b\nconv.b.v", VALUE_REAL, 1, nullptr},
        {"push.d 2.5\nconv.d.s\nconv.s.v", VALUE_STRING, 0, "2.5"},
        {"push.e 1\nconv.i.b\nconv.b.s\nconv.s.v", VALUE_STRING, 0, "true"},
        {"push.d 3e10\nconv.d.i\nconv.i.v", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d -3e10\nconv.d.i\nconv.i.v", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d 2147483647.9\nconv.d.i\nconv.i.v", VALUE_REAL, 2147483647.0, nullptr},
        {"push.d -2147483648.9\nconv.d.i\nconv.i.v", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d -2.9\nconv.d.i\nconv.i.v", VALUE_REAL, -2, nullptr},
        {"push.l 5000000000\nconv.l.i\nconv.i.v", VALUE_REAL, 705032704, nullptr},
        // unary
        {"push.e 5\nneg.i\nconv.i.v", VALUE_REAL, -5, nullptr},
        {"push.e 0\nnot.i\nconv.i.v", VALUE_REAL, -1, nullptr},
        {"push.b 0\nnot.b\nconv.b.v", VALUE_REAL, 1, nullptr},
        {"push.d 2.7\nnot.d\nconv.d.v", VALUE_REAL, -3, nullptr},
        // bools
        {"push.b 1\npush.b 1\nand.b.b\nconv.b.v", VALUE_REAL, 1, nullptr},
        {"push.b 2\npush.b 0\nxor.b.b\nconv.b.v", VALUE_REAL, 1, nullptr},
        // dup of .v copies a string
        {("push.s " + S(s_a) + "\nconv.s.v\ndup.v 0\nadd.v.v"), VALUE_STRING, 0, "aa"},
        // swap
        {"push.e 1\nconv.i.v\npush.e 2\nconv.i.v\npop.e.v 4 0\npopz.v", VALUE_REAL, 2, nullptr},
    };
    for (const OpCase& c : cases) {
        // A failure names its listing, since all rows share the same checks.
        SCOPED_TRACE(c.listing);
        SValue v = RunAsm(Ret(c.listing));
        // Stops the whole test on a wrong kind, because the branches below read the member that
        // belongs to the expected kind.
        ASSERT_EQ(v.Kind(), c.kind);
        if (c.kind == VALUE_STRING)
            EXPECT_STREQ(v.str, c.text);
        else if (c.kind == VALUE_INT32)
            EXPECT_EQ(v.i32, c.real);
        else if (c.kind == VALUE_INT64)
            EXPECT_EQ(v.i64, c.real);
        else
            EXPECT_EQ(v.real, c.real);
        SValue_Free(&v);
    }
    // One check covers the whole table: no row may have ended with a recorded exit code.
    EXPECT_TRUE(errors.exitCodes.empty()) << errors.Output();
}

TEST_F(VMTest, EpsilonFollowsTheSetting) {
    SValue v;
    {
        // The inner block limits this setting to the one run. With an epsilon of 0 the two reals
        // differ, while the same listing yields 1 in OperatorResultsByKind under the default
        // setting.
        Restore<double> exact(g_ValueState.realEpsilon, 0);
        v = RunAsm(Ret("push.d 1.000001\npush.d 1\nseq.d.d\nconv.b.v"));
    }
    EXPECT_EQ(v.real, 0);
}

TEST_F(VMTest, UndefinedComparesApart) {
    // An unset read gives real 0 by default; an undefined comes from a builtin.
    Code_Function_Add(
        "t_undef", [](SValue* r, CInstance*, CInstance*, int, SValue*) { *r = SValue_Undefined(); }, 0);
    // call.i names a builtin by its number, which is known only after the registration above.
    const int id = vmtest::FunctionId("t_undef");
    // Compares an undefined, pushed first, with int32 0 on top. The result passes through
    // conv.b.v, so it is a real that owns no memory and needs no freeing.
    auto run = [&](const char* op) {
        SValue v = RunAsm(Ret("call.i " + std::to_string(id) + " 0\npush.e 0\n" + op + ".i.v\nconv.b.v"));
        return v.real;
    };
    EXPECT_EQ(run("seq"), 0);
    EXPECT_EQ(run("sne"), 1);
    // Two undefined values do equal each other, unlike undefined and 0.
    SValue v =
        RunAsm(Ret("call.i " + std::to_string(id) + " 0\ncall.i " + std::to_string(id) + " 0\nseq.v.v\nconv.b.v"));
    EXPECT_EQ(v.real, 1);
}

// Each listing must fail. A divisor of 0.5 counts as zero for rem, though it is not zero as a
// real. The two break.e rows sit just outside the allowed indices 0 to 31999.
TEST_F(VMTest, RuntimeErrorsHaveTheirExactTexts) {
    const int s_ab = VM_Strings_Add("ab");
    const std::string S = std::to_string(s_ab);
    const struct {
        std::string listing;
        const char* message;
    } cases[] = {
        {"push.e 5\npush.e 0\nmod.i.i\nconv.i.v", "DoMod :: Divide by zero"},
        {"push.d 5\npush.d 0.5\nrem.d.d\nconv.d.v", "DoRem :: Divide by zero"},
        {"push.d 5\npush.d 0\ndiv.d.d\nconv.d.v", "DoDiv :: Divide by zero"},
        {"push.s " + S + "\npush.e 3\nmul.i.s\nconv.s.v", "DoMul :: Execution Error"},
        {"push.s " + S + "\npush.s " + S + "\nsub.s.s\nconv.s.v",
         "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.s " + S + "\npush.e 1\nadd.i.s\nconv.s.v", "DoAdd :: Execution Error"},
        {"push.s " + S + "\npush.e 1\nslt.i.s\nconv.b.v", "DoSet :: Invalid comparison type"},
        {"push.s " + S + "\nneg.s\nconv.s.v", "DoNeg :: Execution Engine - Cannot operate on string type"},
        {"push.e -1\nbreak.e 0xffff\nconv.i.v", "Array index must be +'ve"},
        {"push.i 32000\nbreak.e 0xffff\nconv.i.v", "Array index must be < 32000"},
        {"push.e 1\nconv.i.v\npop.v.v -3.100000\npush.e 0\nconv.i.v",
         "Pop :: Execution Error - Variable references invalid object (-3)."},
        {"push.e 0\nconv.i.v\npush.e -7\npushenv +1\npopenv +0", "Cannot use local in with statement"},
    };
    for (const auto& c : cases) {
        // Rearmed before each run, so that the message checked below belongs to this row and not
        // to the one before.
        errors.Rearm();
        SValue v = RunAsm(c.listing + "\nret.v\n");
        SValue_Free(&v);
        // A substring search, so the machine may put more text around the expected message.
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << c.listing << "\n" << errors.LastMessage();
    }
}

// Goes through compiled source rather than listings. The order matters: each run that is meant to
// fail is followed by its message check and then a rearm, before the next run.
TEST_F(VMTest, VariablesThroughScopes) {
    // Locals never set read as 0 unless unset reads fail.
    EXPECT_EQ(RunReal("var q; return q + 1"), 1);
    {
        Restore<bool> unsetFails(g_Variables.unsetReadFails, true);
        RunSource("var q; return q");
    }
    // The -7 in the text is the local scope, the same number the with-statement row pushes in
    // RuntimeErrorsHaveTheirExactTexts.
    EXPECT_NE(errors.LastMessage().find("Push :: Execution Error - Variable Get -7.q"), std::string::npos)
        << errors.LastMessage();
    errors.Rearm();
    // Arrays: out-of-range reads name the index record.
    RunSource("arr[2] = 1; return arr[5]");
    // Setting arr[2] makes row 0 three entries long (0 to 2), so the text reports index [0,5]
    // against a range of [1,3].
    EXPECT_NE(errors.LastMessage().find("Push :: Execution Error - Variable Index [0,5] out of range [1,3]"),
              std::string::npos)
        << errors.LastMessage();
    errors.Rearm();
    // Strings and arrays stored and read back, other and global scopes.
    EXPECT_EQ(RunReal("g[1, 2] = 7; other.h = g; global.k = other.h[1, 2] + 1; return global.k"), 8);
    // s goes from "a" to "ab" and then, added to itself, to "abab"; the last step reads s twice
    // while assigning to it.
    SValue v = RunSource("var s; s = \"a\"; s += \"b\"; s = s + s; return s");
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "abab");
    // The returned string belongs to the caller, so it is freed only after the comparison has read
    // it.
    SValue_Free(&v);
}
