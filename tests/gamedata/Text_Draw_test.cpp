// Text: splitting into lines at breaks and blanks, measuring, the font and
// alignment state, and lines drawn where their alignment puts them (OpenGL
// under SDL's offscreen driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/Font_Main.h"
#include "gamedata/Font_TestSupport.h"
#include "gamedata/Text_Draw.h"
#include "gamedata/Text_TestSupport.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"

namespace {

using wftest::AddBlockFont;

class TextState : public ::testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        GR_Text_Reset();
        GR_Text_SetFont(AddBlockFont(-1));
    }
    void TearDown() override {
        GR_Text_Shutdown();
        Font_Init();
    }
    static std::vector<std::u16string> Split(const char* text, int width) {
        std::string copy = text;
        STextLines lines;
        GR_Text_SplitLines(copy.data(), width, lines);
        return {lines.lines.begin(), lines.lines.end()};
    }
};

TEST_F(TextState, SplitsAtBreaksAndBlanks) {
    using L = std::vector<std::u16string>;
    struct Case {
        const char* text;
        int width;
        L lines;
    };
    const Case cases[] = {
        {"A#B", -1, {u"A", u"B"}},
        {"A\\#B", -1, {u"A#B"}},
        {"A\r\nB", -1, {u"A", u"B"}},
        {"A\n\rB", -1, {u"A", u"B"}},
        {"A\r\rB", -1, {u"A", u"", u"B"}},
        {"AB\r", -1, {u"AB"}},
        {"", -1, {}},
        {"ABC DEF", 6 * 3 + 4 + 6, {u"ABC", u"DEF"}},  // first word, blank and one letter fit
        {"ABCDEF", 6 * 4, {u"ABCD", u"EF"}},           // a word too wide is cut where it overflows
        {"AB  CD", 6 * 2 + 3, {u"AB", u" CD"}},        // blanks before the break go; the next line keeps the rest
        {"A\nB", 100, {u"A\nB"}},                      // wrapping breaks only at carriage returns
        {"A#B", 100, {u"A", u"B"}},
        {"ABC", 0, {}},  // not one character fits
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

TEST_F(TextState, MeasuresAndKeepsItsState) {
    EXPECT_EQ(GR_Text_Width("AB#ABC", -1, -1), 18);
    EXPECT_EQ(GR_Text_Width("A B", -1, -1), 16);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("A", -1, -1), 10);
    EXPECT_EQ(GR_Text_Height("A#B", -1, -1), 20);
    EXPECT_EQ(GR_Text_Height("A#B", 20, -1), 30);
    EXPECT_EQ(GR_Text_Width("ABC", -1, 0), 0);
    EXPECT_EQ(GR_Text_Height("ABC", -1, 0), 0);

    const int font = g_Text.font;
    GR_Text_SetFont(-5);  // stored; draws with the built-in font
    EXPECT_EQ(g_Text.font, -5);
    EXPECT_EQ(GR_Text_GetFont(), GR_Text_DefaultFont());
    GR_Text_SetFont(12);  // from 9 up: font 0
    EXPECT_EQ(g_Text.font, 0);
    EXPECT_EQ(GR_Text_GetFont(), Font_Get(font));
    GR_Text_SetHAlign(3);
    EXPECT_EQ(g_Text.halign, 0);
    GR_Text_SetVAlign(2);
    EXPECT_EQ(g_Text.valign, 2);
    GR_SetColour(0xFF);
    GR_Text_Reset();
    EXPECT_EQ(g_Text.font, -1);
    EXPECT_EQ(g_Text.valign, 0);
    EXPECT_EQ(GR_GetColour(), 0xFF000000u);
}

class TextDraw : public wftest::BlockFontFrameTest {
protected:
    // The lit columns and rows of the back buffer: {left, top, right, bottom}.
    static std::vector<int> Bounds() {
        const auto p = wftest::ReadBackBuffer();
        int l = kW, t = kH, r = -1, b = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((p[size_t(y) * kW + x] & 0xFFFFFF) != 0) {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
                }
        return {l, t, r, b};
    }
    static std::vector<int> DrawnBounds(int halign, int valign, const char* text) {
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_Text_SetHAlign(halign);
        GR_Text_SetVAlign(valign);
        GR_SetColour(0xFFFFFF);
        GR_Text_Draw(80, 60, text, 15, -1);
        return Bounds();
    }
};

TEST_F(TextDraw, AlignmentMovesTheBlock) {
    const auto plain = DrawnBounds(0, 0, "AB#AB#AB");
    ASSERT_LE(plain[0], plain[2]) << "nothing drawn";
    EXPECT_NEAR(plain[0], 80, 1);
    EXPECT_NEAR(plain[1], 60, 1);
    EXPECT_NEAR(plain[3] - plain[1], 2 * 15 + 10, 1);  // three lines 15 apart, 10 high
    const auto centred = DrawnBounds(1, 1, "AB#AB#AB");
    EXPECT_EQ(centred[0], plain[0] - 6);   // half of 12
    EXPECT_EQ(centred[1], plain[1] - 22);  // (15 x 3) / 2 in integers
    const auto right = DrawnBounds(2, 2, "AB#AB#AB");
    EXPECT_EQ(right[0], plain[0] - 12);
    EXPECT_EQ(right[1], plain[1] - 45);
}

}  // namespace
