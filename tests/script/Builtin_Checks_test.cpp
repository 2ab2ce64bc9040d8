// The argument checks the builtins share: what each kind letter accepts, the
// count, and the texts, prefix and fatality each group reports with.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "script/Builtin_Checks.h"
#include "script/Error_Capture.h"

namespace {

// A value of the kind word given; only the kind is read by the checks.
SValue Marked(uint32_t kind, uint32_t flag = 0) {
    SValue v = SValue_Real(1);
    v.kind = kind | flag;
    return v;
}

TEST(BuiltinChecks, KindLetters) {
    const SValue text = Marked(VALUE_STRING);
    const SValue array = Marked(VALUE_ARRAY);
    const SValue list = Marked(VALUE_REAL, VALUE_FLAG_DS_LIST);
    const SValue markedText = Marked(VALUE_STRING, VALUE_FLAG_DS_LIST);
    const SValue markedArray = Marked(VALUE_ARRAY, VALUE_FLAG_DS_LIST);
    const SValue values[] = {SValue_Real(1), SValue_Int32(2), SValue_Int64(3),   text, array, list,
                             markedText,     markedArray,     SValue_Undefined()};
    // One row per letter: whether it accepts each value above, in order.
    const struct {
        char letter;
        const char* accepts;  // real, int32, int64, string, array, marked real, marked string, marked array, undefined
    } rows[] = {
        {'r', "100000000"}, {'s', "000100000"}, {'a', "000010000"}, {'n', "111000000"}, {'R', "110001000"},
        {'S', "000100100"}, {'A', "000010010"}, {'I', "001000000"}, {'?', "111111111"}, {'x', "000000000"},
    };
    for (const auto& row : rows)
        for (int i = 0; i < int(std::size(values)); ++i)
            EXPECT_EQ(Arg_KindIs(values[i], row.letter), row.accepts[i] == '1') << row.letter << " value " << i;
}

TEST(BuiltinChecks, CountsKindsAndTexts) {
    ErrorCapture errors;
    const SValue args[] = {SValue_Real(1), SValue_Real(2), SValue_Int64(3)};
    const SArgCheckTexts surface{"Invalid argument count", "Invalid arguments"};
    const SArgCheckTexts vertex{.fatal = true, .prefix = "vertex_end: "};
    const struct {
        int argc;
        const char* kinds;
        const SArgCheckTexts* texts;  // null: the default texts
        const char* message;          // "" when the check passes
        bool fatal;
    } cases[] = {
        {2, "rr", nullptr, "", false},
        {3, "rrI", nullptr, "", false},
        {1, "rr", nullptr, "Illegal argument count", false},
        {3, "rr", nullptr, "Illegal argument count", false},
        {3, "rrr", nullptr, "Illegal argument type", false},
        {0, "", nullptr, "", false},
        {1, "rr", &surface, "Invalid argument count", false},
        {3, "rrs", &surface, "Invalid arguments", false},
        {1, "", &vertex, "vertex_end: Illegal argument count", true},
        {2, "rs", &vertex, "vertex_end: Illegal argument type", true},
    };
    for (const auto& c : cases) {
        Code_Error_Reset();
        errors.Rearm();
        const bool ok =
            c.texts != nullptr ? Arg_Check(c.argc, args, c.kinds, *c.texts) : Arg_Check(c.argc, args, c.kinds);
        const std::string expected = c.message;
        EXPECT_EQ(ok, expected.empty()) << c.kinds << " " << c.argc;
        EXPECT_EQ(errors.LastMessage().find(expected) != std::string::npos, true) << errors.LastMessage();
        if (expected.empty()) EXPECT_EQ(errors.LastMessage(), "");
        EXPECT_EQ(Code_ErrorState().quitting, c.fatal) << c.message;  // a fatal report ends the game
    }
}

TEST(BuiltinChecks, RangesOfCounts) {
    ErrorCapture errors;
    const SValue args[] = {SValue_Real(1), SValue_Int32(2), SValue_Int64(3), SValue_Real(4), SValue_Real(5)};
    const SArgCheckTexts shader{.count = "shader_set_uniform_f: Illegal argument count"};
    for (int argc = 0; argc <= 5; ++argc) {
        Code_Error_Reset();
        errors.Rearm();
        EXPECT_EQ(Arg_CheckEach(argc, args, 2, 5, 'n', shader), argc >= 2) << argc;
        EXPECT_EQ(errors.LastMessage().find("shader_set_uniform_f: Illegal argument count") != std::string::npos,
                  argc < 2)
            << errors.LastMessage();
    }
    Code_Error_Reset();
    errors.Rearm();
    EXPECT_FALSE(Arg_CheckEach(3, args, 0, INT_MAX, 'r', {}));  // the 32-bit integer is no plain real
    EXPECT_NE(errors.LastMessage().find("Illegal argument type"), std::string::npos);
    Code_Error_Reset();
    errors.Rearm();
    EXPECT_TRUE(Arg_CheckCount(4, 4));
    EXPECT_FALSE(Arg_CheckCount(4, 0, 3));
    EXPECT_NE(errors.LastMessage().find("Illegal argument count"), std::string::npos);
}

}  // namespace
