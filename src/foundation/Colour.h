// Colour conversions between the script's colour integers (0x00BBGGRR: red
// in bits 0-7, green 8-15, blue 16-23), RGB byte triples (blue, green, red)
// and HSV byte triples (hue, saturation, value; every quantity a byte 0..255,
// the hue standing for 0..360 degrees), and the mixing of two colours.
#pragma once

#include <cstdint>

// triple[0] blue, [1] green, [2] red; the low 8 bits of each argument kept.
void Colour_MakeRGB(uint8_t triple[3], int red, int green, int blue);
// triple[0] hue, [1] saturation, [2] value; the low 8 bits of each kept.
void Colour_MakeHSV(uint8_t triple[3], int hue, int saturation, int value);
// The script colour of an RGB triple.
uint32_t Colour_RGBToInt(const uint8_t rgb[3]);
// The HSV triple of a script colour.
void Colour_GetHSV(uint8_t hsv[3], uint32_t colour);
// The HSV triple of a colour laid out 0x00RRGGBB (red in bits 16-23).
void Colour_IntToHSV(uint8_t hsv[3], uint32_t colour);
// The RGB triple of an HSV triple.
void Colour_HSVToRGB(uint8_t rgb[3], const uint8_t hsv[3]);
// The script colour of an HSV triple.
uint32_t Colour_HSVToInt(const uint8_t hsv[3]);
// Mixes two script colours: each channel c1 (1 - t) + c2 t, rounded to the
// nearest integer (ties to even) and taken modulo 256; t is not clamped.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float t);
