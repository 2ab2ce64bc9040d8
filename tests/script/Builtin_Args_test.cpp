// The argument conventions the builtins share: rounding halves to even,
// truncation, the processor's answer for values out of range, kind tests on
// the whole kind word, reads past the arguments, and character positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "script/Builtin_Args.h"

namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

TEST(BuiltinArgs, RealsBecomeIntegers) {
    struct Case {
        double in;
        int32_t rounded;
        int32_t truncated;
    };
    const Case cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 3},
        {-2.5, -2, -2},
        {-0.5, 0, 0},
        {0.49999999999999994, 0, 0},
        {-2.7, -3, -2},
        {1.5, 2, 1},
        {2147483647.4, 2147483647, 2147483647},
        {2147483647.5, kMin32, 2147483647},
        {-2147483648.5, kMin32, kMin32},
        {-2147483648.6, kMin32, kMin32},
        {1e10, kMin32, kMin32},
        {std::nan(""), kMin32, kMin32},
        {INFINITY, kMin32, kMin32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real_RoundEven32(c.in), c.rounded) << c.in;
        EXPECT_EQ(Real_Trunc32(c.in), c.truncated) << c.in;
    }
    EXPECT_EQ(Real_Trunc64(-3.9), -3);
    EXPECT_EQ(Real_Trunc64(1e300), std::numeric_limits<int64_t>::min());
}

TEST(BuiltinArgs, DirectReadsNeverFailAndStopAtTheArgumentCount) {
    SValue marked = SValue_Real(3.0);
    marked.kind |= VALUE_FLAG_DS_LIST;
    char text[] = "abc";
    SValue str{};
    str.kind = VALUE_STRING;
    str.str = text;
    const SValue args[] = {SValue_Real(2.5), SValue_Int32(-7), SValue_Int64(1ll << 40), marked, str};
    constexpr int argc = 5;

    EXPECT_TRUE(Arg_IsReal(argc, args, 0));
    EXPECT_FALSE(Arg_IsReal(argc, args, 1));  // an integer is not a real
    EXPECT_FALSE(Arg_IsReal(argc, args, 3));  // a marked real is not a plain one
    EXPECT_TRUE(Arg_IsString(argc, args, 4));
    EXPECT_FALSE(Arg_IsReal(argc, args, 5));  // past the arguments

    EXPECT_EQ(Arg_Real(argc, args, 1), -7.0);
    EXPECT_EQ(Arg_Real(argc, args, 2), 1099511627776.0);
    EXPECT_EQ(Arg_Real(argc, args, 3), 3.0);
    EXPECT_EQ(Arg_Real(argc, args, 4), 0.0);  // a string read as a number
    EXPECT_EQ(Arg_Real(argc, args, 9), 0.0);
    EXPECT_EQ(Arg_Real(0, nullptr, 0), 0.0);
    EXPECT_EQ(Arg_Round(argc, args, 0), 2);
    EXPECT_EQ(Arg_Trunc(argc, args, 0), 2);
    EXPECT_TRUE(Arg_Flag(argc, args, 0));
    EXPECT_FALSE(Arg_Flag(argc, args, 1));
    EXPECT_STREQ(Arg_Text(argc, args, 4), "abc");
    EXPECT_STREQ(Arg_Text(argc, args, 0), "");
    EXPECT_STREQ(Arg_Text(argc, args, 7), "");
}

// The two flag rules around their edge, and past the integers' range (a
// real too large to round to an int32 is still on).
TEST(BuiltinArgs, AFlagIsOnAboveHalfAndAnAtLeastFlagFromHalf) {
    struct Case {
        double value;
        bool above, atLeast;
    };
    const Case cases[] = {{0.49, false, false},  {0.5, false, true},          {0.51, true, true},
                          {-0.5, false, false},  {1.0, true, true},           {1e12, true, true},
                          {-1e12, false, false}, {std::nan(""), false, false}};
    for (const Case& c : cases) {
        const SValue args[] = {SValue_Real(c.value)};
        EXPECT_EQ(Arg_Flag(1, args, 0), c.above) << c.value;
        EXPECT_EQ(Arg_FlagAtLeast(1, args, 0), c.atLeast) << c.value;
    }
    EXPECT_FALSE(Arg_Flag(0, nullptr, 0));  // missing: off
    EXPECT_FALSE(Arg_FlagAtLeast(0, nullptr, 0));
}

TEST(BuiltinArgs, CharacterPositionsCountFromOneInUtf8) {
    const char* text = "h\xC3\xA9l\xE2\x82\xAC!";  // h é l € !
    EXPECT_EQ(Text_CharOffset(text, 1), 0);
    EXPECT_EQ(Text_CharOffset(text, 0), 0);
    EXPECT_EQ(Text_CharOffset(text, -5), 0);
    EXPECT_EQ(Text_CharOffset(text, 3), 3);
    EXPECT_EQ(Text_CharOffset(text, 5), 7);
    EXPECT_EQ(Text_CharOffset(text, 6), 8);  // the terminator
    EXPECT_EQ(Text_CharOffset(text, 100), 8);
    EXPECT_EQ(Text_CharOffset("a\xE2", 3), 2);  // a cut-short character stops at the terminator
    EXPECT_EQ(Text_CharOffset(nullptr, 2), 0);
}

}  // namespace
