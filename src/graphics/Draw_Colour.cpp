// The draw colour, colour conversions, clears and the circle tables.
#include "graphics/Draw_Colour.h"

#include <algorithm>
#include <cmath>

#include "graphics/Device_Main.h"
#include "graphics/Graphics_State.h"

namespace {

// Keeps the draw colour packed in device order, with its alpha held a second time as a byte, and
// the cosine and sine tables that round shapes index. Setting the colour rebuilds the packed word
// from the stored alpha, and setting the alpha replaces its top byte, so the two calls work in
// either order. Both states live in one graphics part reached through the two accessors.
SCircleTables MakeTables(int precision) {
    SCircleTables t;
    t.precision = precision;
    // The loop includes precision itself, so the last entry closes the turn and a caller can read
    // i + 1 without wrapping.
    for (int i = 0; i <= precision; ++i) {
        const float a = 2.0f * 3.1415927f * float(i) / float(precision);
        t.cosines[i] = std::cos(a);
        t.sines[i] = std::sin(a);
    }
    return t;
}

// The draw colour and the circle tables.
struct SDrawColourPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::DrawColour;
    SDrawColourState colour;
    SCircleTables circle = MakeTables(24);
};

}  // namespace

SDrawColourState& GR_DrawColour() { return GR_Part<SDrawColourPart>().colour; }
SCircleTables& GR_Circle() { return GR_Part<SDrawColourPart>().circle; }

uint32_t GR_ColourToDevice(uint32_t c, int a) {
    // Red and blue change places and the top byte of c is dropped: 0x0000FF with alpha 255 becomes
    // 0xFFFF0000.
    return uint32_t(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

int GR_AlphaToByte(float a) {
    if (a > 1.0f) return 255;
    if (a < 0.0f) return 0;
    // Truncates, so 0.5 gives 127.
    return int(a * 255.0f);
}

uint32_t Colour_MakeARGB(uint32_t colour, float alpha) { return GR_ColourToDevice(colour, GR_AlphaToByte(alpha)); }

uint32_t GR_MakeColourRGB(int red, int green, int blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

uint32_t GR_MergeColour(uint32_t c1, uint32_t c2, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // t is not clamped here; the 0xFF mask below keeps a channel from spilling into its
        // neighbour.
        const double v = double(c2 >> shift & 0xFF) * t + double(c1 >> shift & 0xFF) * (1.0 - double(t));
        out |= (uint32_t(int64_t(std::nearbyint(v))) & 0xFF) << shift;
    }
    return out;
}

void GR_SetColour(uint32_t colour) { GR_DrawColour().colour = GR_ColourToDevice(colour, GR_DrawColour().alpha); }

void GR_SetAlpha(float alpha) {
    GR_DrawColour().alpha = GR_AlphaToByte(alpha);
    GR_DrawColour().colour = (GR_DrawColour().colour & 0xFFFFFFu) | uint32_t(GR_DrawColour().alpha) << 24;
}

uint32_t GR_GetColour() {
    const uint32_t c = GR_DrawColour().colour;
    return (c & 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

float GR_GetAlpha() { return float(GR_DrawColour().alpha) / 255.0f; }

void GR_ResetDrawColour() { GR_DrawColour() = SDrawColourState{}; }

void GR_Clear(uint32_t colour) { GR_D3D_Clear(colour, 1.0f, 0, 7); }

void GR_ClearAlpha(uint32_t colour, float alpha) {
    GR_Clear((colour & 0xFFFFFFu) | uint32_t(GR_AlphaToByte(alpha)) << 24);
}

void GR_SetCirclePrecision(int precision) {
    // 30 becomes 28; rounded rectangles rely on the multiple of 4 to split the tables into
    // quarters.
    precision = std::clamp(precision, 4, kCirclePrecisionMax) & ~3;
    GR_Circle() = MakeTables(precision);
}

void GR_ResetCirclePrecision() { GR_SetCirclePrecision(24); }
