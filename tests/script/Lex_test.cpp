// The lexer: token kinds, texts and positions of a table of sources, and its
// one error.
#include <gtest/gtest.h>

#include <string>

#include "script/Code_Lex.h"

namespace {

// "kind:text@position" for tokens with a text, "kind@position" otherwise.
std::string Lex(const char* source, bool* ok = nullptr, int32_t* bad = nullptr) {
    SCodeTokenList tokens;
    int32_t badPosition = -1;
    bool result = Code_LexText(source, &tokens, &badPosition);
    if (ok) *ok = result;
    if (bad) *bad = badPosition;
    std::string out;
    for (int32_t i = 0; i < tokens.count; ++i) {
        const SCodeToken& t = tokens.tokens[i];
        if (i) out += ' ';
        out += std::to_string(t.kind);
        if (t.text) {
            out += ':';
            out += t.text;
        }
    }
    Code_FreeTokens(&tokens);
    return out;
}

struct LexCase {
    const char* source;
    const char* tokens;
};

TEST(Lexer, TokensOfSources) {
    const LexCase cases[] = {
        {"", "-2"},
        {"a=b", "0:a 101 0:b -2"},
        {"a==b", "0:a 206 0:b -2"},
        {"a:=b", "0:a 101 0:b -2"},
        {"x<>y", "0:x 207 0:y -2"},
        {"x!=y", "0:x 207 0:y -2"},
        {"x<<2", "0:x 221 1:2 -2"},
        {"x>>2 x>=1 x<=1 x<1 x>1", "0:x 222 1:2 0:x 208 1:1 0:x 205 1:1 0:x 204 1:1 0:x 209 1:1 -2"},
        {"$FF", "1:$FF -2"},
        {"$ ", "1:$ -2"},
        {"$1aG", "1:$1a 0:G -2"},
        {"1.2.3", "1:1.2 1:.3 -2"},
        {".5 5. 12", "1:.5 1:5. 1:12 -2"},
        {"a.b", "0:a 112 0:b -2"},
        {"'it\\'s'", "2:it\\ 0:s 2:   -2"},
        {"\"a'b\" 'c\"d'", "2:a'b 2:c\"d -2"},
        {"\"", "2:   -2"},
        {"\"abc", "2:abc   -2"},
        {"\"line\nbreak\"", "2:line\nbreak -2"},
        {"ab\xc3\xa9"
         "cd",
         "0:ab 0:cd -2"},
        {"a // comment\nb", "0:a 0:b -2"},
        {"a // comment", "0:a -2"},
        {"a /* x */ b /* open", "0:a 0:b -2"},
        {"/*/a", "0:a -2"},
        {"{ } begin end", "11 12 11:begin 12:end -2"},
        {"if then else while do for until repeat exit break continue with return switch case default var globalvar",
         "13:if 14:then 15:else 16:while 17:do 18:for 19:until 20:repeat 21:exit 22:break 23:continue 24:with "
         "25:return 26:switch 27:case 28:default 29:var 30:globalvar -2"},
        {"and or not div mod xor", "201:and 202:or 203:not 214:div 215:mod 216:xor -2"},
        {"If AND globalvars continuex _x1", "0:If 0:AND 0:globalvars 0:continuex 0:_x1 -2"},
        {"+= -= *= /= |= &= ^=", "102 103 104 105 114 115 116 -2"},
        {"( ) ; , [ ] . :", "106 107 108 109 110 111 112 113 -2"},
        {"&& || ! ^^ + - * / % | & ^ ~", "201 202 203 216 210 211 212 213 215 217 218 219 220 -2"},
        {"a\t\r\n\x01 b", "0:a 0:b -2"},
    };
    for (const LexCase& c : cases) {
        bool ok = false;
        std::string got = Lex(c.source, &ok);
        EXPECT_TRUE(ok) << c.source;
        EXPECT_EQ(got, c.tokens) << "source: " << c.source;
    }
}

TEST(Lexer, LongNamesAreNamesAndKeepTheirText) {
    std::string name(2000, 'n');
    EXPECT_EQ(Lex(name.c_str()), "0:" + name + " -2");
}

TEST(Lexer, Positions) {
    SCodeTokenList tokens;
    int32_t bad = 0;
    ASSERT_TRUE(Code_LexText("ab  'str' $1 ", &tokens, &bad));
    ASSERT_EQ(tokens.count, 4);
    EXPECT_EQ(tokens.tokens[0].position, 0);
    EXPECT_EQ(tokens.tokens[1].position, 5);  // the character after the opening quote
    EXPECT_EQ(tokens.tokens[2].position, 10);
    EXPECT_EQ(tokens.tokens[3].position, 16);  // end token: past the text and the three blanks
    Code_FreeTokens(&tokens);
}

TEST(Lexer, BadSymbolStopsWithItsPosition) {
    for (const char* source : {"a = #b", "a = ?b", "a = @b", "a = `b", "a = \\b",
                               "a = \x7f"
                               "b"}) {
        bool ok = true;
        int32_t bad = -1;
        Lex(source, &ok, &bad);
        EXPECT_FALSE(ok) << source;
        EXPECT_EQ(bad, 4) << source;
    }
}

TEST(Lexer, NullTextGivesNoTokensAndTheBufferIsReused) {
    SCodeTokenList tokens;
    EXPECT_TRUE(Code_LexText(nullptr, &tokens, nullptr));
    EXPECT_EQ(tokens.count, 0);
    // A long text followed by a short one: the short one is not polluted by the first.
    std::string longText(10000, 'x');
    EXPECT_EQ(Lex(longText.c_str()).size(), longText.size() + 2 + 3);
    EXPECT_EQ(Lex("\"ab"), "2:ab   -2");
}

}  // namespace
