// Colour conversions: script colours, RGB and HSV byte triples, mixing.
#include "foundation/Colour.h"

#include <cmath>

namespace {

// A byte from a quantity already scaled to 0..255: plus 0.5, truncated,
// then limited to 0..255.
uint8_t ByteOf(float scaled) {
    const float x = scaled + 0.5f;
    // Written as a negated comparison because NaN fails every comparison and so ends here too.
    if (!(x >= 0.0f)) return 0;  // negative or NaN
    if (x >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(x));
}

// The low 8 bits of a real rounded to the nearest integer, ties to even.
uint32_t LowByteRounded(double v) {
    const double r = std::nearbyint(v);
    // Converting a double outside the int64 range is undefined, so such values, infinities and NaN
    // give 0.
    if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) return 0;
    // Going through a signed integer makes negative values wrap: -1 gives 255, and 256 gives 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r)) & 0xFF);
}

}  // namespace

void Colour_MakeRGB(uint8_t triple[3], int red, int green, int blue) {
    triple[0] = static_cast<uint8_t>(blue);
    triple[1] = static_cast<uint8_t>(green);
    triple[2] = static_cast<uint8_t>(red);
}

void Colour_MakeHSV(uint8_t triple[3], int hue, int saturation, int value) {
    triple[0] = static_cast<uint8_t>(hue);
    triple[1] = static_cast<uint8_t>(saturation);
    triple[2] = static_cast<uint8_t>(value);
}

uint32_t Colour_RGBToInt(const uint8_t rgb[3]) {
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

void Colour_GetHSV(uint8_t hsv[3], uint32_t colour) {
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    // Red and blue swap places to suit Colour_IntToHSV: script red 0x0000FF is passed on as
    // 0xFF0000.
    Colour_IntToHSV(hsv, red << 16 | green << 8 | blue);
}

void Colour_IntToHSV(uint8_t hsv[3], uint32_t colour) {
    const float r = float((colour >> 16) & 0xFF) / 255.0f;
    const float g = float((colour >> 8) & 0xFF) / 255.0f;
    const float b = float(colour & 0xFF) / 255.0f;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    float hue = 0.0f, saturation = 0.0f;
    // Black would divide by zero here, and a grey would below; both keep hue 0 and saturation 0.
    if (max != 0.0f) {
        saturation = (max - min) / max;
        if (saturation != 0.0f) {
            const float delta = max - min;
            // The greatest channel picks the base angle and the other two shift it by up to 60
            // degrees. For red 255, green 128, blue 0 the hue is about 30 degrees, stored as 21.
            if (r == max)
                hue = 60.0f * (g - b) / delta;
            else if (g == max)
                hue = 120.0f + 60.0f * (b - r) / delta;
            else
                hue = 240.0f + 60.0f * (r - g) / delta;
            // The hue is negative when red is greatest and blue exceeds green: red and blue full
            // with no green gives -60, which becomes 300.
            if (hue < 0.0f) hue += 360.0f;
        }
    }
    hsv[0] = ByteOf(hue * 255.0f / 360.0f);
    hsv[1] = ByteOf(saturation * 255.0f);
    hsv[2] = ByteOf(max * 255.0f);
}

void Colour_HSVToRGB(uint8_t rgb[3], const uint8_t hsv[3]) {
    const float s = float(hsv[1]) / 255.0f;
    const float v = float(hsv[2]) / 255.0f;
    float red = v, green = v, blue = v;
    if (s != 0.0f) {
        float h = float(hsv[0]) * 360.0f / 255.0f;
        // Hue byte 255 means 360 degrees, the same as 0. Left alone it would reach the default
        // case and turn red into magenta.
        if (h == 360.0f) h = 0.0f;
        h /= 60.0f;
        // The circle has six sectors of 60 degrees, and f is the position within one. Hue byte 85
        // is 120 degrees, so sector 2 with f 0, which at full saturation and value gives pure
        // green.
        const int sector = static_cast<int>(h);
        const float f = h - float(sector);
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (sector) {
            case 0: red = v, green = t, blue = p; break;
            case 1: red = q, green = v, blue = p; break;
            case 2: red = p, green = v, blue = t; break;
            case 3: red = p, green = q, blue = v; break;
            case 4: red = t, green = p, blue = v; break;
            default: red = v, green = p, blue = q; break;
        }
    }
    rgb[0] = ByteOf(blue * 255.0f);
    rgb[1] = ByteOf(green * 255.0f);
    rgb[2] = ByteOf(red * 255.0f);
}

uint32_t Colour_HSVToInt(const uint8_t hsv[3]) {
    uint8_t rgb[3];
    Colour_HSVToRGB(rgb, hsv);
    return Colour_RGBToInt(rgb);
}

uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float t) {
    const float oneMinusT = 1.0f - t;
    uint32_t result = 0;
    // Channels are mixed separately, so none carries into the next, and bits 24 to 31 are dropped.
    // Mixing 0 and 255 at t 0.5 gives 127.5, hence 128; 0 and 200 at t 2 gives 400, which wraps to
    // 144.
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c1 = double((colour1 >> shift) & 0xFF);
        const double c2 = double((colour2 >> shift) & 0xFF);
        result |= LowByteRounded(c1 * double(oneMinusT) + c2 * double(t)) << shift;
    }
    return result;
}
