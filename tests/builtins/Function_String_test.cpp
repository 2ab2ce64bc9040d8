// The string builtins: conversions, characters and bytes, searching and
// cutting by characters, case and filters; formatting and case conversions
// against tables from a Python run; bad arguments and overlong results.
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "builtins/Math_TestSupport.h"
#include "builtins/text/Text_Position.h"
#include "foundation/UTF8.h"
#include "script/Builtin_Args.h"
#include "value/SValueArray.h"

namespace {

using StringBuiltins = MathBuiltins;

// The unit written `units` times.
std::string Repeat(const char* unit, int units) {
    std::string t;
    for (int i = 0; i < units; ++i) t += unit;
    return t;
}

TEST_F(StringBuiltins, Conversions) {
    EXPECT_EQ(Real("real", {"12.5"}), 12.5);
    EXPECT_EQ(Real("real", {3.0}), 3.0);
    EXPECT_EQ(Text("string", {3.0}), "3");
    EXPECT_EQ(Text("string", {2.5}), "2.50");
    EXPECT_EQ(Text("string", {"abc"}), "abc");
    Value i = Call("int64", {"42"});
    EXPECT_EQ(i.v.Kind(), VALUE_INT64);
    EXPECT_EQ(i.v.i64, 42);
    Value p = Call("ptr", {"ff"});
    EXPECT_EQ(p.v.Kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.v.ptr), 0xFFu);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(StringBuiltins, FormatAgainstPython) {
    // Python's '%*.*f' % (total + decimals, decimals, value).
    const struct {
        double value;
        int total, decimals;
        const char* expected;
    } cases[] = {
        {3.14159, 4, 2, "  3.14"},    {-2.5, 3, 0, " -2"},   {0.3333333333333333, 1, 10, "0.3333333333"},
        {12345.678, 0, 1, "12345.7"}, {2.675, 2, 2, "2.67"}, {1e+20, 0, 0, "100000000000000000000"},
        {-0.004, 2, 2, "-0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text("string_format", {c.value, c.total, c.decimals}), c.expected) << c.value;
    EXPECT_EQ(Text("string_format", {"x", 4, 2}), "x");
    // A negative width aligns left; a width far beyond any fixed buffer is
    // sized to fit; negative decimals mean none.
    EXPECT_EQ(Text("string_format", {1.5, -6, 1}), "1.5  ");
    EXPECT_EQ(Text("string_format", {7.0, 1000, 2}).size(), 1002u);
    EXPECT_EQ(Text("string_format", {2.0, 500, 500}).size(), 1000u);
    EXPECT_EQ(Text("string_format", {2.25, 3, -1}), " 2");
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(StringBuiltins, FormatIgnoresTheProcessLocale) {
    // Formatting never reads the C locale's decimal point.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "C.UTF-8") == nullptr) GTEST_SKIP();
    EXPECT_EQ(Text("string_format", {3.25, 1, 2}), "3.25");
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(StringBuiltins, CharactersAndBytes) {
    EXPECT_EQ(Text("chr", {65.0}), "A");
    EXPECT_EQ(Text("chr", {321.0}), "A");     // low 8 bits
    EXPECT_EQ(Text("chr", {65.9}), "A");      // truncated
    EXPECT_EQ(Text("chr", {233.0}), "\xE9");  // one byte, not UTF-8
    Value none = Call("chr", {0.0});
    EXPECT_TRUE(none.IsString());
    EXPECT_EQ(none.Text(), "");
    EXPECT_EQ(Text("ansi_char", {65.5}), "B");  // 66, the even neighbour
    EXPECT_EQ(Text("ansi_char", {64.5}), "@");

    EXPECT_EQ(Real("ord", {"A"}), 65.0);
    EXPECT_EQ(Real("ord", {"\xC3\xA9t\xC3\xA9"}), 0xE9);
    EXPECT_EQ(Real("ord", {"\xE2\x82\xAC"}), 0x20AC);
    EXPECT_EQ(Real("ord", {""}), 0.0);

    EXPECT_EQ(Real("string_length", {"h\xC3\xA9llo"}), 5.0);
    EXPECT_EQ(Real("string_byte_length", {"h\xC3\xA9llo"}), 6.0);
    EXPECT_EQ(Real("string_length", {3.0}), 0.0);

    EXPECT_EQ(Text("string_char_at", {"abc", 0.0}), "a");
    EXPECT_EQ(Text("string_char_at", {"abc", 4.0}), "");
    EXPECT_EQ(Text("string_char_at", {"a\xE2\x82\xAC"
                                      "c",
                                      2.0}),
              "\xE2\x82\xAC");
    EXPECT_EQ(Text("string_char_at", {"abc", "2"}), "");  // needs a real
    EXPECT_EQ(Real("string_ord_at", {"abc", 9.0}), -1.0);
    EXPECT_EQ(Real("string_ord_at", {"a\xC3\xA9", 2.0}), 0xE9);
    EXPECT_EQ(Real("string_ord_at", {5.0, 1.0}), -1.0);

    EXPECT_EQ(Real("string_byte_at", {"\xC3\xA9", 1.0}), -61.0);
    EXPECT_EQ(Real("string_byte_at", {"abc", -4.0}), 97.0);
    EXPECT_EQ(Real("string_byte_at", {"abc", 40.0}), 99.0);  // the last byte
    EXPECT_EQ(Real("string_byte_at", {"", 1.0}), 0.0);
    EXPECT_EQ(Real("string_byte_at", {"abc"}), 0.0);

    EXPECT_EQ(Text("string_set_byte_at", {"abc", 2.0, 321.0}), "aAc");
    EXPECT_EQ(NewErrors(), "");
    EXPECT_EQ(Text("string_set_byte_at", {"abc", 4.0, 65.0}), "abc");
    EXPECT_NE(NewErrors().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    EXPECT_EQ(Text("string_set_byte_at", {"abc", 0.0, 65.0}), "abc");
    EXPECT_NE(NewErrors().find("index beyond end of string"), std::string::npos);
}

TEST_F(StringBuiltins, SearchingAndCounting) {
    EXPECT_EQ(Real("string_pos", {"lo", "hello"}), 4.0);
    EXPECT_EQ(Real("string_pos", {"x", "hello"}), 0.0);
    EXPECT_EQ(Real("string_pos", {"", "hello"}), 0.0);
    EXPECT_EQ(Real("string_pos", {"h", ""}), 0.0);
    EXPECT_EQ(Real("string_pos", {"hello!", "hello"}), 0.0);
    // Positions count characters, not bytes.
    EXPECT_EQ(Real("string_pos", {"c",
                                  "\xC3\xA9\xE2\x82\xAC"
                                  "c"}),
              3.0);
    EXPECT_EQ(Real("string_pos", {"\xE2\x82\xAC", "a\xE2\x82\xAC"}), 2.0);

    EXPECT_EQ(Real("string_count", {"aa", "aaaa"}), 3.0);  // overlapping
    EXPECT_EQ(Real("string_count", {"ab", "abxab"}), 2.0);
    EXPECT_EQ(Real("string_count", {"", "aaaa"}), 0.0);
    EXPECT_EQ(Real("string_count", {"a", ""}), 0.0);
    EXPECT_EQ(Real("string_count", {"\xA9", "\xC3\xA9\xC3\xA9"}), 2.0);  // bytes
}

TEST_F(StringBuiltins, Cutting) {
    const struct {
        Value text, index, count;
        const char* expected;
        bool error;
    } copies[] = {
        {"abcdef", 2.5, 2.0, "bc", false},  // 2.5 rounds to 2
        {"abcdef", 3.5, 2.0, "de", false},
        {"abc", 4.0, 1.0, "", false},
        {"abc", 5.0, 1.0, "", true},
        {"abc", -3.0, 2.0, "ab", false},
        {"abc", 2.0, -1.0, "", false},
        {"abc", 2.0, 99.0, "bc", false},
        {"h\xC3\xA9\xE2\x82\xAC!", 2.0, 2.0, "\xC3\xA9\xE2\x82\xAC", false},
        {"", 1.0, 1.0, "", false},
    };
    for (const auto& c : copies) {
        EXPECT_EQ(Text("string_copy", {c.text, c.index, c.count}), c.expected)
            << c.text.Text() << " " << c.index.Real();
        EXPECT_EQ(NewErrors().find("Index is out of bounds") != std::string::npos, c.error) << c.text.Text();
    }
    Text("string_copy", {"abc", 5.0, 1.0});
    EXPECT_NE(NewErrors().find("string_copy(abc, 5, 1): Index is out of bounds"), std::string::npos);
    EXPECT_EQ(Text("string_copy", {"abc", 1.0}), "");
    EXPECT_EQ(Text("string_copy", {"abc", "1", 2.0}), "");

    EXPECT_EQ(Text("string_delete", {"hello", 2.0, 2.0}), "hlo");
    EXPECT_EQ(Text("string_delete", {"hello", 2.0, 0.0}), "hello");
    EXPECT_EQ(Text("string_delete", {"hello", 0.0, 2.0}), "hello");
    EXPECT_EQ(Text("string_delete", {"hello", 6.0, 2.0}), "hello");
    EXPECT_EQ(Text("string_delete", {"hello", 4.0, 99.0}), "hel");
    EXPECT_EQ(Text("string_delete", {"\xC3\xA9\xE2\x82\xAC"
                                     "b",
                                     2.0, 1.0}),
              "\xC3\xA9"
              "b");

    EXPECT_EQ(Text("string_insert", {"X", "abc", 99.0}), "abcX");
    EXPECT_EQ(Text("string_insert", {"X", "abc", 0.0}), "Xabc");
    EXPECT_EQ(Text("string_insert", {"X", "abc", 2.0}), "aXbc");
    EXPECT_EQ(Text("string_insert", {"X", "\xC3\xA9\xC3\xA9", 2.0}), "\xC3\xA9X\xC3\xA9");
    EXPECT_EQ(Text("string_insert", {"", "abc", 2.0}), "abc");
    Value noText = Call("string_insert", {1.0, "abc", 2.0});
    EXPECT_TRUE(noText.IsString());
    EXPECT_EQ(noText.Text(), "");
    EXPECT_EQ(NewErrors(), "");
}

// A text scanned by position, forwards or backwards, costs what its length
// does: each look-up walks on (or back) from the one before, and a text of
// one-byte characters is indexed directly. The answers are those of a walk
// from the start for every kind of text (one-byte, two and three-byte
// characters, stray continuation bytes, four-byte leads, a character cut
// short at the end), also after the text grew in place.
TEST_F(StringBuiltins, ScanByPositionIsLinear) {
    const struct {
        const char* name;
        const char* unit;  // repeated to make the text
        bool stepsBack;    // UTF-8 throughout: a walk may step back
    } kinds[] = {
        {"ascii", "abcd", true},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC", true},
        {"stray continuation",
         "a\x80\xBF"
         "b",
         false},
        {"four-byte lead", "\xF0\x9F\x98\x80x", false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The work of a scan forwards and one backwards, at two sizes.
        auto scanSteps = [&](int units, bool backwards) {
            Value text(Repeat(kind.unit, units));
            const int64_t chars = UTF8_Length(text.v.str);
            // Where each character starts, by a walk from the start.
            std::vector<int64_t> starts(size_t(chars) + 2, 0);
            for (int64_t n = 2; n <= chars + 1; ++n)
                starts[size_t(n)] = starts[size_t(n) - 1] + Text_CharOffset(text.v.str + starts[size_t(n) - 1], 2);
            int64_t steps = 0;
            for (int64_t n = 1; n <= chars; ++n) {
                const int64_t position = backwards ? chars + 1 - n : n;
                int64_t stepped = 0;
                const int64_t offset = Text_FindChar(text.v.str, position, &stepped);
                steps += stepped;
                if (offset != starts[size_t(position)]) {
                    ADD_FAILURE() << "position " << position;
                    break;
                }
            }
            return std::pair<int64_t, int64_t>(chars, steps);
        };
        for (const bool backwards : {false, true}) {
            if (backwards && !kind.stepsBack) {
                // Bytes that are not UTF-8 leave no way back but from the
                // start: the answers alone are checked.
                scanSteps(300, true);
                continue;
            }
            const auto [smallChars, smallSteps] = scanSteps(5000, backwards);
            const auto [largeChars, largeSteps] = scanSteps(20000, backwards);
            EXPECT_LE(largeSteps, 4 * largeChars + 4 * 64 * 64) << (backwards ? "backwards" : "forwards");
            EXPECT_LE(largeSteps, 4 * smallSteps + 4 * 64 * 64) << (backwards ? "backwards" : "forwards");
        }
    }

    // Jumps about, through the builtins, before and after the text grows in
    // place (a character cut short at the end is completed by the append).
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Value text(Repeat(kind.unit, 300) + "\xE2\x82");
        auto expectAt = [&](int64_t position) {
            const char* t = text.v.str;
            const int64_t offset = Text_CharOffset(t, int(position));
            const char* at = t + offset;
            // The character alone, as a text of its own, gives the answers.
            const Value alone(std::string(at, at + Text_CharOffset(at, 2)));
            EXPECT_EQ(Text("string_char_at", {text, double(position)}), Text("string_char_at", {alone, 1.0}))
                << position;
            EXPECT_EQ(Real("string_ord_at", {text, double(position)}), Real("string_ord_at", {alone, 1.0})) << position;
            if (*at != '\0')
                EXPECT_EQ(Text("string_copy", {text, double(position), 1.0}), Text("string_copy", {alone, 1.0, 1.0}))
                    << position;
            EXPECT_EQ(Text_FindChar(t, position), offset) << position;
        };
        for (const int64_t position : {900, 1201, 1200, 100, 70, 1199, 650, 64, 66, 1300, 1, 0, 800, 1202, 400})
            expectAt(position);
        SValue_AppendString(&text.v,
                            "\xAC"
                            "zz",
                            3);
        for (const int64_t position : {1199, 1200, 1201, 1202, 1203, 1204, 700, 1201}) expectAt(position);
    }
    EXPECT_EQ(NewErrors(), "");
}

// The usual scans and searches of a text read it a bounded number of times:
// eight times the text is about eight times the characters read (at most
// ten times), not 64. The length asked at every step of a scan, a multi-byte text read
// from both ends, characters asked for past the end, and a search whose
// needle nearly matches everywhere (n/2 "a" then "b" in n "a").
TEST_F(StringBuiltins, ScansAndSearchesGrowWithTheText) {
    struct Case {
        const char* what;
        std::function<void(int)> work;
    };
    const Case cases[] = {
        {"length at every step",
         [&](int n) {
             const Value text(Repeat("ab", n / 2));
             for (int i = 1; i <= Real("string_length", {text}); i += 1) Call("string_char_at", {text, i});
         }},
        {"length at every step, multi-byte",
         [&](int n) {
             const Value text(Repeat("\xC3\xA9\xE2\x82\xAC", n / 2));
             for (int i = 1; i <= Real("string_length", {text}); i += 1) Call("string_ord_at", {text, i});
         }},
        {"both ends, multi-byte",
         [&](int n) {
             const Value text(Repeat("\xC3\xA9x", n / 2));
             for (int i = 1; i <= n / 2; ++i) {
                 Call("string_char_at", {text, i});
                 Call("string_char_at", {text, n + 1 - i});
             }
         }},
        {"past the end",
         [&](int n) {
             const Value text(Repeat("\xC3\xA9", n));
             for (int i = 1; i <= n; ++i) Call("string_ord_at", {text, n + i});
         }},
        {"string_pos",
         [&](int n) {
             const Value text(std::string(size_t(n), 'a'));
             const Value sub(std::string(size_t(n / 2), 'a') + "b");
             // Searched many times: the search, not making the texts, is counted.
             for (int r = 0; r < 20; ++r) EXPECT_EQ(Real("string_pos", {sub, text}), 0.0);
         }},
        {"string_replace_all",
         [&](int n) {
             const Value text(std::string(size_t(n), 'a'));
             const Value sub(std::string(size_t(n / 2), 'a') + "b");
             for (int r = 0; r < 20; ++r) EXPECT_EQ(Text("string_replace_all", {text, sub, "x"}).size(), size_t(n));
         }},
    };
    // The characters the scans walked over and the searches compared.
    auto charsRead = [](const Case& c, int n) {
        const uint64_t before = Text_CharsRead();
        c.work(n);
        return Text_CharsRead() - before;
    };
    for (const Case& c : cases) {
        const uint64_t small = charsRead(c, 1250), large = charsRead(c, 10000);
        EXPECT_GT(small, 0u) << c.what;
        EXPECT_LE(large, small * 10) << c.what << ": " << small << " then " << large;
    }
    EXPECT_EQ(NewErrors(), "");
}

// Searches answer as a comparison of the needle with every place does,
// whatever the bytes: needles with borders, overlapping places, multi-byte
// characters, an overlong zero (which matches the text's end), characters
// cut short, stray continuation bytes; random texts of such pieces against
// a search that compares every place.
TEST_F(StringBuiltins, SearchesAgreeWithAComparisonAtEveryPlace) {
    // The first place, by characters from 1, where the needle compares equal.
    auto reference = [](const std::string& sub, const std::string& text) {
        const int chars = UTF8_Length(sub.c_str());
        const char* p = text.c_str();
        for (int n = 0; *p != '\0'; ++n) {
            if (UTF8_CompareN(p, sub.c_str(), chars) == 0) return n + 1;
            UTF8_Decode(&p);
        }
        return 0;
    };
    const char* pieces[] = {"a", "b", "\xC3\xA9", "\xC0\x80", "\xE2\x82\xAC", "\x80", "\xF0\x9F\x98\x80"};
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto randomText = [&](int pieceCount, uint32_t kinds) {
        std::string t;
        for (int i = 0; i < pieceCount; ++i) t += pieces[next(kinds)];
        return t;
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"aab", "aaab"},
        {"abab", "ababab"},
        {"abac", "ababac"},
        {"\xC3\xA9", "x\xC3\xA9y"},
        {"a\xC0\x80", "ba"},
        {"\xC0\x80", "ab"},
        {"b\xE2\x82", "ab\xE2\x82"},
        {"\xE2\x82", "ab\xE2\x82"},
        {"\x80"
         "b",
         "a\x80"
         "b"},
    };
    for (int k = 0; k < 400; ++k) {
        const uint32_t kinds = k < 200 ? 2 : 7;
        cases.emplace_back(randomText(1 + int(next(4)), kinds), randomText(int(next(24)), kinds));
    }
    for (const auto& [sub, text] : cases) {
        EXPECT_EQ(Real("string_pos", {sub, text}), double(reference(sub, text))) << sub << " in " << text;
        // Replacing every place, as the places one after another find them;
        // the text between is written again character by character, and
        // the result ends at its first zero.
        auto reencode = [](const char* from, const char* to) {
            std::string out;
            while (from < to) {
                char bytes[4];
                char* end = bytes;
                UTF8_Encode(&end, UTF8_Decode(&from));
                out.append(bytes, size_t(end - bytes));
            }
            return out;
        };
        std::string replaced, rest = text;
        for (int at; !rest.empty() && (at = reference(sub, rest)) > 0;) {
            const char* start = rest.c_str() + Text_CharOffset(rest.c_str(), at);
            replaced += reencode(rest.c_str(), start) + "<>";
            const char* after = start + Text_CharOffset(start, UTF8_Length(sub.c_str()) + 1);
            rest = after;
        }
        replaced += reencode(rest.c_str(), rest.c_str() + rest.size());
        EXPECT_EQ(Text("string_replace_all", {text, sub, "<>"}), replaced.substr(0, replaced.find('\0')))
            << sub << " in " << text;
    }
}

// In a long text, length and characters by position are those of a walk
// from the start, wherever the look-ups jump (the text indexed on the way),
// for every kind of bytes; changed in place, the text is counted anew.
TEST_F(StringBuiltins, LongTextsAnswerAsAWalkWherever) {
    // A stray continuation byte before "b", a four-byte lead before "x".
    const std::string units[] = {"ab", "a\xC3\xA9\xE2\x82\xAC", std::string("a\x80\xBF") + "b",
                                 std::string("\xF0\x9F\x98\x80") + "x"};
    uint32_t seed = 77;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const std::string& unit : units) {
        SCOPED_TRACE(unit);
        std::string built;
        for (int i = 0; i < 6000; ++i) built += unit;
        built += "\xE2\x82";  // cut short at the end
        Value text(built);
        const int64_t chars = UTF8_Length(text.v.str);
        EXPECT_EQ(Real("string_length", {text}), double(chars));
        for (int k = 0; k < 300; ++k) {
            const int64_t position = k % 3 == 0 ? chars + 1 - k : int64_t(next(uint32_t(chars + 40)));
            EXPECT_EQ(Text_FindChar(text.v.str, position), Text_CharOffset(text.v.str, int(position))) << position;
        }
        EXPECT_EQ(Real("string_ord_at", {text, double(chars + 5)}), -1.0);
        SValue_AppendString(&text.v,
                            "\xAC"
                            "zz",
                            3);
        EXPECT_EQ(Real("string_length", {text}), double(UTF8_Length(text.v.str)));
        for (const int64_t position : {chars, chars + 1, chars + 2, chars - 300, int64_t(3000)})
            EXPECT_EQ(Text_FindChar(text.v.str, position), Text_CharOffset(text.v.str, int(position))) << position;
    }
}

TEST_F(StringBuiltins, Replacing) {
    EXPECT_EQ(Text("string_replace_all", {"aaa", "a", "aa"}), "aaaaaa");  // never matched again
    EXPECT_EQ(Text("string_replace", {"abab", "b", ""}), "aab");
    EXPECT_EQ(Text("string_replace", {"abab", "x", "y"}), "abab");
    EXPECT_EQ(Text("string_replace_all", {"a-b-c", "-", "+="}), "a+=b+=c");
    EXPECT_EQ(Text("string_replace_all", {"abc", "", "x"}), "abc");
    EXPECT_EQ(Text("string_replace_all", {"\xC3\xA9x\xC3\xA9", "\xC3\xA9", "e"}), "exe");
    EXPECT_EQ(Text("string_replace_all", {"aXbXc", "X", 5.0}), "abc");  // no new text
    // Removing every occurrence leaves nothing, not the original text.
    EXPECT_EQ(Text("string_replace_all", {"aaa", "a", ""}), "");
    EXPECT_EQ(Text("string_replace", {"abc", "abc", ""}), "");
}

TEST_F(StringBuiltins, RepeatAndFilters) {
    EXPECT_EQ(Text("string_repeat", {"ab", 3.0}), "ababab");
    EXPECT_EQ(Text("string_repeat", {"ab", -1.0}), "");
    EXPECT_EQ(Text("string_repeat", {"", 5.0}), "");
    EXPECT_EQ(Text("string_repeat", {"ab", 2.5}), "abab");
    EXPECT_EQ(Text("string_letters", {"a1-b2\xC3\xA9"}), "ab");
    EXPECT_EQ(Text("string_digits", {"a1-b2\xC3\xA9"}), "12");
    EXPECT_EQ(Text("string_lettersdigits", {"a1-b2\xC3\xA9"}), "a1b2");
    EXPECT_EQ(Text("string_letters", {12.0}), "");
    EXPECT_EQ(NewErrors(), "");

    // A result too long for any text is an error, not an allocation failure.
    EXPECT_EQ(Text("string_repeat", {"abcdefgh", 2000000000.0}), "");
    EXPECT_NE(NewErrors().find("string_repeat: string result too long"), std::string::npos);
    EXPECT_EQ(Text("string_format", {1.0, 2000000000, 2000000000}), "");
    EXPECT_NE(NewErrors().find("string_format: string result too long"), std::string::npos);
    EXPECT_TRUE(errors.exitCodes.empty());
}

TEST_F(StringBuiltins, CaseAgainstPython) {
    // text, Python's text.lower(), text.upper() (characters whose mappings
    // are one character each).
    const struct {
        const char* text;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C \xC3\x91\xC3\xA7",
         "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC \xC3\xB1\xC3\xA7",
         "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C \xC3\x91\xC3\x87"},
        {"\xCE\x91\xCE\x92\xCE\x93 \xCE\xB4\xCE\xB5\xCE\xB6", "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xB4\xCE\xB5\xCE\xB6",
         "\xCE\x91\xCE\x92\xCE\x93 \xCE\x94\xCE\x95\xCE\x96"},
        {"\xD0\x94\xD0\x96\xD0\xAF \xD0\xB6\xD1\x8F", "\xD0\xB4\xD0\xB6\xD1\x8F \xD0\xB6\xD1\x8F",
         "\xD0\x94\xD0\x96\xD0\xAF \xD0\x96\xD0\xAF"},
        {"\xC3\xBF\xC5\xB8", "\xC3\xBF\xC3\xBF", "\xC5\xB8\xC5\xB8"},
        {"\xC4\xB1\xC5\xBF", "\xC4\xB1\xC5\xBF", "IS"},
        {"\xC8\xBA\xE2\xB1\xA5", "\xE2\xB1\xA5\xE2\xB1\xA5", "\xC8\xBA\xC8\xBA"},
        {"MiXeD 123 \xE2\x82\xAC", "mixed 123 \xE2\x82\xAC", "MIXED 123 \xE2\x82\xAC"},
    };
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(Text("string_lower", {c.text}), c.lower) << c.text;
        EXPECT_EQ(Text("string_upper", {c.text}), c.upper) << c.text;
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);  // the process's locale is untouched
    EXPECT_EQ(Text("string_upper", {5.0}), "");
}

TEST_F(StringBuiltins, WrongKindsAndMissingArguments) {
    // Every builtin of the group, called with nothing, with arrays, and with
    // reals where texts go, answers without a crash or a memory error.
    // (A second array goes where values are stored: an array stored into
    // itself would be a reference cycle.)
    Value array, other;
    const Value x("x");
    SValue_SetElement(&array.v, &x.v, 2);
    SValue_SetElement(&other.v, &x.v, 32001);
    for (int id = 0; id < Code_Function_GetCount(); ++id) {
        const char* name = Code_Function_GetName(id);
        if (std::strcmp(name, "math_set_epsilon") == 0) continue;  // fatal by design
        Call(name, {});
        Call(name, {array});
        Call(name, {array, other, other});
        Call(name, {array, other, other, other});
        Call(name, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
        errors.Rearm();
    }
}

}  // namespace
