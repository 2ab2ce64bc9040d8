// draw_highscore under SDL's offscreen driver: ten rows a tenth of the given
// height apart, names from the left edge, scores ending at the right edge,
// and the text alignment the game set left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "builtins/services/Function_Dialog.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Font_TestSupport.h"
#include "gamedata/Text_Draw.h"
#include "gamedata/Text_TestSupport.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"
#include "world/saves/HighScore.h"

namespace {

class HighScoreDraw : public wftest::BlockFontFrameTest {
protected:
    void SetUp() override {
        BlockFontFrameTest::SetUp();
        if (HasFatalFailure()) return;
        GR_SetColour(0xFFFFFF);
        HighScore_SetNobody("N");
        HighScore_Clear();
    }
    void TearDown() override {
        BlockFontFrameTest::TearDown();
        HighScore_SetNobody("<nobody>");
        HighScore_Clear();
    }
    // The lit columns of the back buffer's rows top..bottom: {left, right}.
    static std::pair<int, int> LitColumns(const std::vector<uint32_t>& p, int top, int bottom) {
        int l = kW, r = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < kW; ++x)
                if ((p[size_t(y) * kW + x] & 0xFFFFFF) != 0) l = std::min(l, x), r = std::max(r, x);
        return {l, r};
    }
};

TEST_F(HighScoreDraw, RowsNamesAndScores) {
    HighScore_Add("AB", 12345);
    GR_Text_SetHAlign(2);
    GR_Text_SetVAlign(1);
    SValue args[4] = {SValue_Real(10), SValue_Real(0), SValue_Real(150), SValue_Real(100)};
    SValue result = SValue_Real(0);
    F_DrawHighscore(&result, nullptr, nullptr, 4, args);
    const auto p = wftest::ReadBackBuffer();
    // Row 1: "AB" at 10..21, then "12345" ending at x 150.
    const auto row1 = LitColumns(p, 0, 9);
    EXPECT_NEAR(row1.first, 10, 1);  // glyph edges may spread by a pixel
    EXPECT_EQ(row1.second, 149);
    EXPECT_NE(p[5 * kW + 18] & 0xFFFFFF, 0u);   // "AB"
    EXPECT_NE(p[5 * kW + 122] & 0xFFFFFF, 0u);  // "12345" from 120
    EXPECT_EQ(p[5 * kW + 110] & 0xFFFFFF, 0u);
    // The score "0" of rows 2..10 is one glyph wide, ending at 150; the
    // nobody name "N" is one glyph at x 10.
    for (int y = 10; y < 100; y += 10) {
        EXPECT_EQ(LitColumns(p, y, y + 9), LitColumns(p, 0, 9)) << "one row " << y;
        EXPECT_NE(p[size_t(y + 5) * kW + 146] & 0xFFFFFF, 0u) << y;
        EXPECT_EQ(p[size_t(y + 5) * kW + 141] & 0xFFFFFF, 0u) << y;
        EXPECT_NE(p[size_t(y + 5) * kW + 12] & 0xFFFFFF, 0u) << y;
        EXPECT_EQ(p[size_t(y + 5) * kW + 18] & 0xFFFFFF, 0u) << y;
    }
    EXPECT_EQ(LitColumns(p, 100, kH - 1).second, -1);  // nothing below the tenth row
    EXPECT_EQ(g_Text.halign, 2);
    EXPECT_EQ(g_Text.valign, 1);
}

}  // namespace
