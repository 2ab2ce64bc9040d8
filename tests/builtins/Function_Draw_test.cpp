// The drawing builtins' argument conversions and colour arithmetic, the
// switches with their checks, and the text builtins' measures and
// non-string texts.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/draw/Function_Draw.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Texture_Draw.h"
#include "world/run/Run_State.h"

namespace {

using Routine = void (*)(SValue*, CInstance*, CInstance*, int, SValue*);

// The number is read before SValue_Free releases the result. The arguments are not freed here,
// which is what lets Str lend out literals.
double Call(Routine f, std::vector<SValue> args) {
    SValue result = SValue_Real(0);
    f(&result, nullptr, nullptr, int(args.size()), args.data());
    const double r = result.real;
    SValue_Free(&result);
    return r;
}

// The value only borrows the text, so it must never be passed to SValue_Free.
SValue Str(const char* s) {
    SValue v;
    v.kind = VALUE_STRING;
    v.str = const_cast<char*>(s);
    return v;
}

class DrawBuiltins : public ::testing::Test {
protected:
    // These initialisers run when the fixture is built, before the test body, and so copy the
    // state as it was. A test that changes another global must add it here and in TearDown.
    SDrawColourState savedColour_ = GR_DrawColour();
    bool savedDrawEvents_ = Game().run.drawEvents;
    bool savedCornerIds_ = GR_CornerIdEnabled();
    SVectorAntiAlias savedAA_ = g_VectorAntiAlias;
    void TearDown() override {
        GR_DrawColour() = savedColour_;
        Game().run.drawEvents = savedDrawEvents_;
        GR_CornerIdEnabled() = savedCornerIds_;
        g_VectorAntiAlias = savedAA_;
        GR_Text_Shutdown();
        Font_Init();
    }
};

TEST_F(DrawBuiltins, ColourArithmetic) {
    struct Case {
        Routine f;
        std::vector<double> args;
        double expected;
    };
    // Channels are not clamped: 300 is 256 + 44, so red reads 44 and the carry shows as green 1.
    // The answers for -1 fit signed arithmetic, where -1 % 256 is -1 and -1 / 256 is 0. Blue sits
    // in the highest of the three bytes.
    const Case cases[] = {
        {F_ColourGetRed, {-1}, -1},     {F_ColourGetGreen, {-1}, 0},           {F_ColourGetBlue, {16777215}, 255},
        {F_MakeColour, {1.9, 0, 0}, 1}, {F_MakeColour, {300, 0, 0}, 300},      {F_ColourGetRed, {300}, 44},
        {F_ColourGetGreen, {300}, 1},   {F_MakeColour, {0, 0, 255}, 0xFF0000},
    };
    for (const Case& c : cases) {
        std::vector<SValue> args;
        for (double a : c.args) args.push_back(SValue_Real(a));
        EXPECT_EQ(Call(c.f, args), c.expected);
    }
}

TEST_F(DrawBuiltins, ColourAndAlphaState) {
    Call(F_DrawSetColour, {SValue_Real(255)});
    Call(F_DrawSetAlpha, {SValue_Real(0.5)});
    EXPECT_EQ(Call(F_DrawGetColour, {}), 255);
    // Alpha is held in a byte: 0.5 * 255 is 127.5, cut to 127, so it reads back as about 0.498.
    EXPECT_FLOAT_EQ(float(Call(F_DrawGetAlpha, {})), 127.0f / 255.0f);
    // Values above 1 are limited to 1 and do not wrap in the byte.
    Call(F_DrawSetAlpha, {SValue_Real(2)});
    EXPECT_EQ(Call(F_DrawGetAlpha, {}), 1.0);
}

TEST_F(DrawBuiltins, SwitchesCheckTheirArgument) {
    Call(F_DrawEnableDrawEvent, {SValue_Real(0.4)});
    EXPECT_FALSE(Game().run.drawEvents);
    // Drawing is off at this point, so a text "1" taken as a number would show.
    Call(F_DrawEnableDrawEvent, {Str("1")});  // wrong type: nothing changes
    EXPECT_FALSE(Game().run.drawEvents);
    Call(F_DrawEnableDrawEvent, {SValue_Real(0.5)});
    EXPECT_TRUE(Game().run.drawEvents);
    EXPECT_EQ(Call(F_ShaderEnableCornerId, {SValue_Real(1)}), -1);
    EXPECT_TRUE(GR_CornerIdEnabled());
    // The reverse case: the switch is on, and a "0" taken as a number would turn it off.
    EXPECT_EQ(Call(F_ShaderEnableCornerId, {Str("0")}), -1);
    EXPECT_TRUE(GR_CornerIdEnabled());
    // A level above 1 is limited to 1.
    Call(F_DrawSetSwfAALevel, {SValue_Real(3)});
    EXPECT_EQ(Call(F_DrawGetSwfAALevel, {}), 1.0);
    Call(F_DrawSetSwfAALevel, {SValue_Real(-1), SValue_Real(0)});  // wrong count
    EXPECT_EQ(Call(F_DrawGetSwfAALevel, {}), 1.0);
}

TEST_F(DrawBuiltins, TextMeasuresAndAlignments) {
    std::vector<int16_t> rects;
    // Four numbers for each of the 59 characters from 32 to 90, each 6 wide and 10 high, so the
    // sizes below can be worked out by hand.
    for (int c = 32; c <= 90; ++c) rects.insert(rects.end(), {0, 0, 6, 10});
    auto* font = new CFontWF();
    font->InitBuiltin(rects.data(), 32, 90, -1);
    Call(F_DrawSetFont, {SValue_Real(Font_AddLoaded(font) + 0.7)});  // rounded down
    // "#" breaks the line, and the widest line counts: "AB" is 2 * 6 = 12.
    EXPECT_EQ(Call(F_StringWidth, {Str("AB#C")}), 12);
    EXPECT_EQ(Call(F_StringHeight, {Str("")}), 0);
    EXPECT_EQ(Call(F_StringHeight, {Str("A")}), 10);
    // The plain measures refuse a number with -1, whereas the Ext form below turns it into text
    // first.
    EXPECT_EQ(Call(F_StringWidth, {SValue_Real(5)}), -1);  // not a string
    EXPECT_EQ(Call(F_StringHeight, {SValue_Real(5)}), -1);
    EXPECT_EQ(Call(F_StringHeightExt, {Str("A#B"), SValue_Real(20), SValue_Real(-1)}), 30);
    EXPECT_EQ(Call(F_StringWidthExt, {SValue_Real(2.5), SValue_Real(-1), SValue_Real(-1)}), 4 * 6);  // "2.50"
    // 1.9 is cut to 1, and 3, outside the known alignments, falls back to 0.
    Call(F_DrawSetHAlign, {SValue_Real(1.9)});
    EXPECT_EQ(g_Text.halign, 1);
    Call(F_DrawSetHAlign, {SValue_Real(3)});
    EXPECT_EQ(g_Text.halign, 0);
    // Converting a double this large to int is undefined in C++, so the range has to be checked
    // before the conversion.
    Call(F_DrawSetFont, {SValue_Real(1e20)});  // far out of range: the built-in font, no overflow
    EXPECT_EQ(GR_Text_GetFont(), GR_Text_DefaultFont());
}

}  // namespace
