// Colour conversions: HSV of primaries and greys, HSV to colour, mixing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Colour.h"

namespace {

struct HSV {
    int h, s, v;
};

HSV GetHSV(uint32_t colour) {
    uint8_t t[3];
    Colour_GetHSV(t, colour);
    return {t[0], t[1], t[2]};
}

uint32_t FromHSV(int h, int s, int v) {
    uint8_t t[3];
    Colour_MakeHSV(t, h, s, v);
    return Colour_HSVToInt(t);
}

}  // namespace

TEST(Colour, HSVOfScriptColours) {
    const struct {
        uint32_t colour;
        HSV hsv;
    } cases[] = {
        {0x0000FF, {0, 255, 255}},    // red
        {0x00FF00, {85, 255, 255}},   // green: 120 degrees
        {0xFF0000, {170, 255, 255}},  // blue: 240 x 255 / 360 = 170.0
        {0x000000, {0, 0, 0}},       {0x808080, {0, 0, 128}},
        {0xFFFFFF, {0, 0, 255}},     {0xFF00FF, {213, 255, 255}},  // magenta: 300 degrees = 212.5, rounded up
        {0x0080FF, {21, 255, 255}},                                // orange: 30.1 degrees
        {0xC08040, {149, 170, 192}},                               // red 0x40, green 0x80, blue 0xC0: 210 degrees
    };
    for (const auto& c : cases) {
        const HSV got = GetHSV(c.colour);
        EXPECT_EQ(got.h, c.hsv.h) << std::hex << c.colour;
        EXPECT_EQ(got.s, c.hsv.s) << std::hex << c.colour;
        EXPECT_EQ(got.v, c.hsv.v) << std::hex << c.colour;
    }
}

TEST(Colour, ScriptColourFromHSV) {
    EXPECT_EQ(FromHSV(0, 255, 255), 0x0000FFu);
    EXPECT_EQ(FromHSV(255, 255, 255), 0x0000FFu);  // hue 255 wraps to 0
    EXPECT_EQ(FromHSV(170, 255, 255), 0xFF0000u);
    EXPECT_EQ(FromHSV(85, 255, 255), 0x00FF00u);
    for (int h : {0, 17, 200}) EXPECT_EQ(FromHSV(h, 0, 128), 0x808080u);
    EXPECT_EQ(FromHSV(300 + 256, 255 - 512, 255), FromHSV(44, 255, 255));  // low 8 bits kept

    // Every colour of a coarse grid survives the round trip within the
    // precision of byte-sized hue and saturation.
    for (uint32_t r = 0; r < 256; r += 15)
        for (uint32_t g = 0; g < 256; g += 15)
            for (uint32_t b = 0; b < 256; b += 15) {
                const uint32_t colour = b << 16 | g << 8 | r;
                const HSV hsv = GetHSV(colour);
                const uint32_t back = FromHSV(hsv.h, hsv.s, hsv.v);
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int diff = int((back >> shift) & 0xFF) - int((colour >> shift) & 0xFF);
                    ASSERT_LE(std::abs(diff), 4) << std::hex << colour << " -> " << back;
                }
            }
}

TEST(Colour, RGBTriples) {
    uint8_t t[3];
    Colour_MakeRGB(t, 0x11, 0x22, 0x133);
    EXPECT_EQ(t[0], 0x33);
    EXPECT_EQ(t[1], 0x22);
    EXPECT_EQ(t[2], 0x11);
    EXPECT_EQ(Colour_RGBToInt(t), 0x332211u);
    uint8_t hsv[3];
    Colour_IntToHSV(hsv, 0xFF0000);  // red in the 0x00RRGGBB layout
    EXPECT_EQ(hsv[0], 0);
    EXPECT_EQ(hsv[1], 255);
}

TEST(Colour, Merge) {
    const struct {
        uint32_t c1, c2;
        float t;
        uint32_t expected;
    } cases[] = {
        {0x000000, 0x0000FF, 0.5f, 0x000080},  // 127.5 rounds to the even 128
        {0x000000, 0x000003, 0.5f, 0x000002},  // 1.5 rounds to 2
        {0x000000, 0x000005, 0.5f, 0x000002},  // 2.5 rounds to 2
        {0x102030, 0x102030, 0.3f, 0x102030},  {0xFF0000, 0x00FF00, 0.0f, 0xFF0000},
        {0xFF0000, 0x00FF00, 1.0f, 0x00FF00},  {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 modulo 256
        {0x000000, 0x0000FF, -1.0f, 0x000001},                                        // -255 modulo 256
        {0x0000FF, 0x000000, 1e30f, 0x000000},                                        // beyond any integer: 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Colour_Merge(c.c1, c.c2, c.t), c.expected) << std::hex << c.c1 << " " << c.c2 << " " << c.t;
    }
}
