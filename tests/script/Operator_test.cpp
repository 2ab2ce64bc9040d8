// Operators on constant values (the folding and tree-interpreter rules): a
// table of binary and unary cases with their results or messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script/Code_Operators.h"
#include "value/SValue.h"

namespace {

// Each case builds its operands, runs Code_Operator_BinaryValue or Code_Operator_UnaryValue on
// them, and checks the returned flag, the message and the left operand. The operators work in
// place: on success the left value becomes the result, and on failure it must still hold what it
// held before. Table rows store operands in a plain literal form, and Make turns each into an
// SValue that the binary table hands to SValue_Free after its checks. The last test calls the two
// integer conversions directly, at the edges of the 32-bit range.
struct V {
    bool isString;
    double real;
    const char* text;
};
V R(double d) { return {false, d, nullptr}; }
V S(const char* t) { return {true, 0, t}; }
// A string value with a null pointer is a different operand from S(""), yet the rows expect it to
// act as empty text: null + "x" gives "x", and null equals "".
V NullText() { return {true, 0, nullptr}; }

SValue Make(const V& v) {
    SValue s;
    if (v.isString) {
        s.kind = VALUE_STRING;
        // Set before the test below, so a row without text yields a string value whose pointer is
        // null.
        s.str = nullptr;
        if (v.text) {
            SValue tmp;
            tmp.kind = VALUE_STRING;
            // The literal is only lent to tmp, which is never freed; s gets its text through
            // SValue_Copy, and s is what the test later passes to SValue_Free.
            tmp.str = const_cast<char*>(v.text);
            SValue_Copy(&s, &tmp);
        }
    } else {
        s.kind = VALUE_REAL;
        s.real = v.real;
    }
    return s;
}

// Failing rows give {} as their result. That reads as a real 0 but is never looked at, because a
// non-null message selects the failure checks.
struct BinaryCase {
    V left;
    int32_t op;
    V right;
    V result;             // used when message is null
    const char* message;  // the failure's message
};

TEST(Operators, BinaryTable) {
    // The integer rows differ in how they convert. div truncates both operands first: 7.9 div -2.9
    // is 7 / -2, giving -3, and 7 div 0.5 divides by 0. mod keeps fractions but needs a quotient
    // that fits 32 bits: 5.5 mod 2 takes 2 * 2 from 5.5 and leaves 1.5, while 1 mod 1e-300
    // overflows. Shift counts wrap: 33 acts as 1, and so does -31, so 8 >> -31 is 4.
    const BinaryCase cases[] = {
        // strings
        {S("ab"), TOKEN_PLUS, S("cd"), S("abcd"), nullptr},
        {S("ab"), TOKEN_PLUS, R(1), {}, "Wrong type of arguments to +."},
        {NullText(), TOKEN_PLUS, S("x"), S("x"), nullptr},
        {R(3), TOKEN_TIMES, S("ab"), S("ababab"), nullptr},
        {R(2.5), TOKEN_TIMES, S("x"), S("xx"), nullptr},  // halves round to even
        {R(3.5), TOKEN_TIMES, S("x"), S("xxxx"), nullptr},
        {R(-1), TOKEN_TIMES, S("x"), S(""), nullptr},
        {S("x"), TOKEN_TIMES, R(3), {}, "Wrong type of arguments to *."},
        {R(1e12), TOKEN_TIMES, S("x"), {}, "String too long."},
        {S("a"), TOKEN_LESS, S("b"), R(1), nullptr},
        {S("b"), TOKEN_LESS, S("a"), R(0), nullptr},
        {S("\xe9"), TOKEN_GREATER, S("a"), R(1), nullptr},  // unsigned byte comparison
        {NullText(), TOKEN_EQUAL, S(""), R(1), nullptr},
        {S("a"), TOKEN_ASSIGN, S("a"), R(1), nullptr},
        {R(1), TOKEN_LESS, S("a"), {}, "Cannot compare arguments."},
        {S("a"), TOKEN_MINUS, S("b"), {}, "Wrong type of arguments to -."},
        // comparisons are exact
        {R(1), TOKEN_EQUAL, R(1.0000001), R(0), nullptr},
        {R(1), TOKEN_NOT_EQUAL, R(1.0000001), R(1), nullptr},
        {R(2), TOKEN_LESS_EQUAL, R(2), R(1), nullptr},
        {R(2), TOKEN_GREATER_EQUAL, R(3), R(0), nullptr},
        {R(NAN), TOKEN_EQUAL, R(NAN), R(0), nullptr},
        {R(NAN), TOKEN_NOT_EQUAL, R(1), R(1), nullptr},
        {R(NAN), TOKEN_LESS, R(1), R(0), nullptr},
        {R(-0.0), TOKEN_EQUAL, R(0), R(1), nullptr},
        // logic: 0.5 thresholds
        {R(0.5), TOKEN_AND, R(0.5), R(1), nullptr},
        {R(0.49), TOKEN_AND, R(1), R(0), nullptr},
        {R(0.49), TOKEN_OR, R(0.5), R(1), nullptr},
        {R(0.4), TOKEN_OR, R(0.4), R(0), nullptr},
        {R(1), TOKEN_XOR, R(1), R(0), nullptr},
        {R(1), TOKEN_XOR, R(0), R(1), nullptr},
        {S("a"), TOKEN_AND, R(1), {}, "Wrong type of arguments for &&."},
        {R(1), TOKEN_OR, S("a"), {}, "Wrong type of arguments for ||."},
        {R(1), TOKEN_XOR, S("a"), {}, "Wrong type of arguments for ^^."},
        // arithmetic
        {R(7), TOKEN_DIVIDE, R(2), R(3.5), nullptr},
        {R(1), TOKEN_DIVIDE, R(0), {}, "Division by 0."},
        {S("a"), TOKEN_DIVIDE, R(1), {}, "Wrong type of arguments to /."},
        {R(7), TOKEN_DIV, R(2), R(3), nullptr},
        {R(-7), TOKEN_DIV, R(2), R(-3), nullptr},
        {R(7.9), TOKEN_DIV, R(-2.9), R(-3), nullptr},
        {R(7), TOKEN_DIV, R(0.5), {}, "Division by 0."},
        {R(-2147483648.0), TOKEN_DIV, R(-1), {}, "Integer overflow in div."},
        {R(1e10), TOKEN_DIV, R(2), {}, "Integer overflow in div."},
        {R(-2147483648.0), TOKEN_DIV, R(2), R(-1073741824.0), nullptr},
        {S("7"), TOKEN_DIV, R(2), {}, "Wrong type of arguments to div."},
        {R(7), TOKEN_MOD, R(-2), R(1), nullptr},
        {R(-7), TOKEN_MOD, R(2), R(-1), nullptr},
        {R(5.5), TOKEN_MOD, R(2), R(1.5), nullptr},
        {R(5), TOKEN_MOD, R(0), {}, "Modulo by 0."},
        {R(-2147483648.0), TOKEN_MOD, R(-1), {}, "Integer overflow in mod."},
        {R(1), TOKEN_MOD, R(1e-300), {}, "Integer overflow in mod."},
        {R(1), TOKEN_MOD, S("2"), {}, "Wrong type of arguments to mod."},
        // bitwise: operands rounded, halves to even
        {R(2.5), TOKEN_BIT_OR, R(0), R(2), nullptr},
        {R(3.5), TOKEN_BIT_OR, R(0), R(4), nullptr},
        {R(12), TOKEN_BIT_AND, R(10), R(8), nullptr},
        {R(12), TOKEN_BIT_XOR, R(10), R(6), nullptr},
        {R(-1), TOKEN_BIT_AND, R(255), R(255), nullptr},
        {S("a"), TOKEN_BIT_OR, R(0), {}, "Wrong type of arguments for |."},
        {S("a"), TOKEN_BIT_AND, R(0), {}, "Wrong type of arguments for &."},
        {S("a"), TOKEN_BIT_XOR, R(0), {}, "Wrong type of arguments for ^."},
        // shifts: modulo 32, >> keeps the sign
        {R(1), TOKEN_SHIFT_LEFT, R(33), R(2), nullptr},
        {R(1), TOKEN_SHIFT_LEFT, R(31), R(-2147483648.0), nullptr},
        {R(-8), TOKEN_SHIFT_RIGHT, R(1), R(-4), nullptr},
        {R(8), TOKEN_SHIFT_RIGHT, R(-31), R(4), nullptr},
        {S("a"), TOKEN_SHIFT_LEFT, R(1), {}, "Wrong type of arguments for <<."},
        {S("a"), TOKEN_SHIFT_RIGHT, R(1), {}, "Wrong type of arguments for >>."},
        {R(1), TOKEN_DOT, R(1), {}, "Internal error: unknown binary operator."},
    };
    for (const BinaryCase& c : cases) {
        // Built anew for every row, since the operator overwrites left.
        SValue left = Make(c.left), right = Make(c.right);
        // Starts as null, so a failure that sets no message shows up as a mismatch instead of
        // matching one from an earlier row.
        const char* message = nullptr;
        bool ok = Code_Operator_BinaryValue(c.op, &left, &right, &message);
        // Names the row in a failure report by operator and left operand. Null text is spelled out
        // because appending a null char pointer to a std::string is undefined.
        std::string what = "op " + std::to_string(c.op) + " left " +
                           (c.left.isString ? std::string("\"") + (c.left.text ? c.left.text : "<null>") + "\""
                                            : std::to_string(c.left.real));
        if (c.message) {
            EXPECT_FALSE(ok) << what;
            EXPECT_STREQ(message, c.message) << what;
            // The operands are left as they were.
            if (c.left.isString) {
                // An ASSERT, since the next check reads str, which is meaningful only for a string
                // value. It leaves the whole test, so later rows do not run.
                ASSERT_EQ(left.kind, static_cast<uint32_t>(VALUE_STRING)) << what;
                // EXPECT_STREQ tells null from "", so both sides map null to "" before they are
                // compared.
                EXPECT_STREQ(left.str ? left.str : "", c.left.text ? c.left.text : "") << what;
            } else {
                ASSERT_EQ(left.kind, static_cast<uint32_t>(VALUE_REAL)) << what;
                // NaN never equals itself, so an unchanged NaN operand needs the second test.
                EXPECT_TRUE(left.real == c.left.real || (std::isnan(left.real) && std::isnan(c.left.real))) << what;
            }
        } else {
            EXPECT_TRUE(ok) << what << ": " << (message ? message : "");
            if (c.result.isString) {
                ASSERT_EQ(left.kind, static_cast<uint32_t>(VALUE_STRING)) << what;
                // There is no null mapping here: a string result must have a real pointer even
                // when empty, as for -1 * "x", which expects "".
                EXPECT_STREQ(left.str, c.result.text) << what;
            } else {
                ASSERT_EQ(left.kind, static_cast<uint32_t>(VALUE_REAL)) << what;
                EXPECT_EQ(left.real, c.result.real) << what;
            }
        }
        // On success this releases the result, which has taken the place of the left operand.
        SValue_Free(&left);
        SValue_Free(&right);
    }
}

TEST(Operators, WrongKindsOfValue) {
    // Only plain reals and strings are operands: a marked real, an integer or
    // undefined is a wrong type, even against the same kind.
    SValue marked;
    // The flag is combined into the kind while the payload stays an ordinary real 1, so an
    // operator that masked the flag away would wrongly accept it.
    marked.kind = static_cast<uint32_t>(VALUE_REAL) | static_cast<uint32_t>(VALUE_FLAG_DS_LIST);
    marked.real = 1;
    SValue i64;
    i64.kind = VALUE_INT64;
    i64.i64 = 1;
    SValue undef;
    undef.kind = VALUE_UNDEFINED;
    undef.ptr = nullptr;
    SValue one;
    one.kind = VALUE_REAL;
    one.real = 1;
    const char* message = nullptr;
    for (SValue* v : {&marked, &i64, &undef}) {
        // One copy serves all three calls below, which relies on each refused operator leaving it
        // unchanged.
        SValue left = *v;
        EXPECT_FALSE(Code_Operator_BinaryValue(TOKEN_PLUS, &left, &one, &message));
        EXPECT_STREQ(message, "Wrong type of arguments to +.");
        EXPECT_FALSE(Code_Operator_BinaryValue(TOKEN_EQUAL, &left, v, &message));
        EXPECT_STREQ(message, "Cannot compare arguments.");
        EXPECT_FALSE(Code_Operator_UnaryValue(TOKEN_MINUS, &left, &message));
        EXPECT_STREQ(message, "Wrong type of arguments to unary operator.");
    }
}

TEST(Operators, UnaryTable) {
    struct UnaryCase {
        int32_t op;
        double value;
        double result;
    };
    // Not treats anything below 0.5 as false, negatives included, so !(-3) is 1. Bitwise not
    // rounds first, halves to even: 2.5 becomes 2 and ~2 is -3, while 3.5 becomes 4 and ~4 is -5.
    const UnaryCase cases[] = {
        {TOKEN_NOT, 0.4, 1},      {TOKEN_NOT, 0.5, 0},    {TOKEN_NOT, -3, 1},       {TOKEN_PLUS, 2.5, 2.5},
        {TOKEN_MINUS, 2.5, -2.5}, {TOKEN_BIT_NOT, 0, -1}, {TOKEN_BIT_NOT, 2.5, -3}, {TOKEN_BIT_NOT, 3.5, -5},
    };
    for (const UnaryCase& c : cases) {
        SValue v;
        v.kind = VALUE_REAL;
        v.real = c.value;
        const char* message = nullptr;
        EXPECT_TRUE(Code_Operator_UnaryValue(c.op, &v, &message)) << c.op;
        EXPECT_EQ(v.real, c.result) << "op " << c.op << " of " << c.value;
    }
    // Unary minus of 0 is -0, which compares equal to 0.
    SValue zero;
    zero.kind = VALUE_REAL;
    zero.real = 0;
    const char* message = nullptr;
    ASSERT_TRUE(Code_Operator_UnaryValue(TOKEN_MINUS, &zero, &message));
    // The sign bit is tested because -0 == 0 would let a plain 0 pass.
    EXPECT_TRUE(std::signbit(zero.real));
    SValue plain;
    plain.kind = VALUE_REAL;
    plain.real = 0;
    // zero is the left operand, so it now holds the comparison's result, 1, and no longer -0.
    ASSERT_TRUE(Code_Operator_BinaryValue(TOKEN_EQUAL, &zero, &plain, &message));
    EXPECT_EQ(zero.real, 1.0);

    SValue text;
    text.kind = VALUE_STRING;
    text.str = nullptr;
    // The kind alone decides the refusal; the text pointer is null here.
    EXPECT_FALSE(Code_Operator_UnaryValue(TOKEN_NOT, &text, &message));
    EXPECT_STREQ(message, "Wrong type of arguments to unary operator.");
    SValue real;
    real.kind = VALUE_REAL;
    real.real = 1;
    // The operand is a valid real, so this failure comes from the operator, and the value must
    // survive it.
    EXPECT_FALSE(Code_Operator_UnaryValue(TOKEN_TIMES, &real, &message));
    EXPECT_STREQ(message, "Internal error: unknown unary operator.");
    EXPECT_EQ(real.real, 1.0);
}

TEST(Operators, IntegerConversionsAreDefinedEverywhere) {
    EXPECT_EQ(Code_RoundToInt32(2.5), 2);
    EXPECT_EQ(Code_RoundToInt32(-2.5), -2);
    EXPECT_EQ(Code_RoundToInt32(2147483647.4), 2147483647);
    // 2147483647.6 rounds to 2147483648, one past the largest int32_t. Whatever does not fit, NaN
    // and infinities included, gives INT32_MIN.
    EXPECT_EQ(Code_RoundToInt32(2147483647.6), INT32_MIN);
    EXPECT_EQ(Code_RoundToInt32(NAN), INT32_MIN);
    EXPECT_EQ(Code_RoundToInt32(-INFINITY), INT32_MIN);
    EXPECT_EQ(Code_TruncToInt32(-2.7), -2);
    EXPECT_EQ(Code_TruncToInt32(2147483647.9), 2147483647);
    // Truncation gives exactly -2147483648, which fits. INT32_MIN is thus a genuine result here,
    // and a caller cannot tell it from the out-of-range answer below.
    EXPECT_EQ(Code_TruncToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(Code_TruncToInt32(1e300), INT32_MIN);
}

}  // namespace
