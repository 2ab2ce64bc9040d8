// The built-in "debug" font: its sheet and table, text measured and drawn
// with it when no font is set, and its sheet made again on a new device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gamedata/Font_Builtin.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"

namespace {

// Checks the built-in font at three levels: the raw glyph sheet, the measurements of text and the
// pixels that reach a device. Sheet unpacks the font image and turns a character's box into rows
// of '#' and '.', with a '/' after each row. The drawing fixture turns back-buffer pixels into the
// same form, so a drawn character and its sheet glyph compare as plain strings. That fixture
// builds on the measuring one, whose set-up and tear-down reset the shared font and text state
// around each test.
struct Sheet {
    std::vector<uint8_t> coverage = std::vector<uint8_t>(size_t(kBuiltinFontWidth) * kBuiltinFontHeight);
    std::vector<int16_t> rects = std::vector<int16_t>(size_t(kBuiltinFontGlyphs) * 4);
    // Font_BuiltinImage gets bare pointers without sizes, so both vectors must already have their
    // full length; the member initialisers run before this body and see to that.
    Sheet() { Font_BuiltinImage(coverage.data(), rects.data()); }
    // The ink of character c as rows of '#' and '.'.
    std::string Glyph(int c) const {
        // Four numbers per character, in the order x, y, width, height. c must lie between
        // kBuiltinFontFirst and kBuiltinFontLast for the index to stay inside the table.
        const int16_t* r = &rects[size_t(c - kBuiltinFontFirst) * 4];
        std::string s;
        for (int y = 0; y < r[3]; ++y) {
            for (int x = 0; x < r[2]; ++x) s += coverage[size_t(r[1] + y) * kBuiltinFontWidth + r[0] + x] ? '#' : '.';
            s += '/';
        }
        return s;
    }
};

TEST(BuiltinFont, SheetHoldsOneDistinctGlyphPerCharacterInsideItsBox) {
    const Sheet sheet;
    std::set<std::string> seen;
    size_t inkInBoxes = 0;
    for (int c = kBuiltinFontFirst; c <= kBuiltinFontLast; ++c) {
        const int16_t* r = &sheet.rects[size_t(c - kBuiltinFontFirst) * 4];
        // These bounds are assertions because Glyph() indexes the sheet straight from the box: a
        // box past an edge has to end the test before its pixels are read.
        ASSERT_GE(r[0], 0);
        ASSERT_GE(r[1], 0);
        ASSERT_LE(r[0] + r[2], kBuiltinFontWidth) << c;
        ASSERT_LE(r[1] + r[3], kBuiltinFontHeight) << c;
        EXPECT_EQ(r[2], kBuiltinFontCellWidth);
        EXPECT_EQ(r[3], kBuiltinFontCellHeight);
        const std::string g = sheet.Glyph(c);
        inkInBoxes += size_t(std::count(g.begin(), g.end(), '#'));
        if (c == ' ') {
            EXPECT_EQ(g.find('#'), std::string::npos);
        } else if (c < 127) {
            EXPECT_NE(g.find('#'), std::string::npos) << "no ink for " << char(c);
            EXPECT_TRUE(seen.insert(g).second) << "glyph of " << char(c) << " repeats another";
        }
    }
    // No ink outside the boxes, so neighbours never bleed into each other.
    size_t ink = 0;
    // A lit pixel shared by two boxes is counted twice in inkInBoxes but once here, so overlapping
    // ink upsets the equality too.
    for (uint8_t a : sheet.coverage) ink += a != 0;
    EXPECT_EQ(ink, inkInBoxes);
    EXPECT_EQ(sheet.Glyph('H'), "....../#...#./#...#./#...#./#####./#...#./#...#./#...#./....../....../");
}

class BuiltinFontText : public ::testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        GR_Text_Reset();
    }
    void TearDown() override {
        GR_Text_Shutdown();
        Font_Init();
    }
};

TEST_F(BuiltinFontText, MeasuresAndWrapsWithNoFontSet) {
    for (int font : {-1, -5, 3}) {  // none set, a negative id, an id naming no font
        GR_Text_SetFont(font);
        EXPECT_STREQ(GR_Text_GetFont()->GetName(), "debug");
        EXPECT_EQ(GR_Text_Width("Hello", -1, -1), 5 * kBuiltinFontCellWidth) << font;
        EXPECT_EQ(GR_Text_Height("Hello", -1, -1), kBuiltinFontCellHeight) << font;
        EXPECT_EQ(GR_Text_Height("ab#cd", -1, -1), 2 * kBuiltinFontCellHeight) << font;
        // The limit is four cells and "abc def" needs seven, so it breaks at the space into two
        // lines of three.
        EXPECT_EQ(GR_Text_Height("abc def", -1, 4 * kBuiltinFontCellWidth), 2 * kBuiltinFontCellHeight) << font;
    }
    EXPECT_EQ(GR_Text_GetFont()->GetFirst(), 32);
    EXPECT_EQ(GR_Text_GetFont()->GetLast(), 136);
    EXPECT_EQ(GR_Text_GetFont()->GetShift(136), kBuiltinFontCellWidth);
    EXPECT_EQ(GR_Text_GetFont()->GetShift(137), 0);
}

class BuiltinFontDraw : public BuiltinFontText {
protected:
    static constexpr int kW = 64, kH = 32;
    wftest::LeakCheckPause pause_;
    std::unique_ptr<wftest::GraphicsDevice> dev_;

    void StartDevice() {
        // Destroys the old device first; assigning the new one directly would build it while the
        // old one still existed.
        dev_.reset();
        dev_ = std::make_unique<wftest::GraphicsDevice>(ED3DBackend::OpenGL, kW, kH);
        ASSERT_TRUE(dev_->ok()) << "no OpenGL 3.3 device under the offscreen driver";
    }
    void TearDown() override {
        // The base tear-down shuts text down, so it runs while the device still exists.
        BuiltinFontText::TearDown();
        dev_.reset();
    }
    // Draws `text` in white at (x, y) with no font set; the lit pixels as rows.
    static std::string Drawn(const char* text, int x, int y, int width, int height) {
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_SetColour(0xFFFFFF);
        GR_Text_Draw(float(x), float(y), text, -1, -1);
        const auto p = wftest::ReadBackBuffer();
        GR_End_Frame(true);
        std::string s;
        for (int row = y; row < y + height; ++row) {
            // White text on a black clear lets the lowest colour byte alone tell lit from unlit.
            // The area asked for must lie inside the 64 by 32 window.
            for (int col = x; col < x + width; ++col) s += (p[size_t(row) * kW + col] & 0xFF) > 127 ? '#' : '.';
            s += '/';
        }
        return s;
    }
};

TEST_F(BuiltinFontDraw, DrawsItsGlyphsWhereTheTextGoesOnEveryDevice) {
    const Sheet sheet;
    for (int round = 0; round < 2; ++round) {  // a new device empties the texture table
        StartDevice();
        GR_Text_SetFont(-1);
        EXPECT_EQ(Drawn("H", 10, 5, kBuiltinFontCellWidth, kBuiltinFontCellHeight), sheet.Glyph('H'))
            << "round " << round;
        const std::string two = Drawn("Hi", 20, 8, 2 * kBuiltinFontCellWidth, kBuiltinFontCellHeight);
        std::string i;
        // A row of the two-cell string is 13 characters, 6 + 6 and the '/', so the second cell of
        // row 1 is characters 19 to 24.
        for (size_t row = 0; row < size_t(kBuiltinFontCellHeight); ++row)
            i += two.substr(row * (2 * kBuiltinFontCellWidth + 1) + kBuiltinFontCellWidth, kBuiltinFontCellWidth) + "/";
        EXPECT_EQ(i, sheet.Glyph('i')) << "round " << round;
    }
}

}  // namespace
