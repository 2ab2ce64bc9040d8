// The draw colour and alpha, the conversions between the colour a script
// sees (ScriptColour 0xBBGGRR, alpha apart as a real 0..1) and the colour a
// vertex carries (DeviceColour 0xAARRGGBB), clears, and the circle precision
// of round shapes.
#pragma once

#include <cstdint>

struct SDrawColourState {
    uint32_t colour = 0xFF000000u;  // DeviceColour; its top byte is always the alpha
    int alpha = 255;                // 0..255
};
SDrawColourState& GR_DrawColour();

constexpr int kCirclePrecisionMax = 64;
struct SCircleTables {
    int precision = 24;  // a multiple of 4 in 4..64
    float cosines[kCirclePrecisionMax + 1];
    float sines[kCirclePrecisionMax + 1];
};
SCircleTables& GR_Circle();

uint32_t GR_ColourToDevice(uint32_t scriptColour, int alphaByte);
int GR_AlphaToByte(float alpha);
// A script colour and an alpha as a vertex colour (the colour's top byte is
// ignored, the alpha clamped to 0..255).
uint32_t Colour_MakeARGB(uint32_t scriptColour, float alpha);
uint32_t GR_MakeColourRGB(int red, int green, int blue);
uint32_t GR_MergeColour(uint32_t colour1, uint32_t colour2, float t);

void GR_SetColour(uint32_t scriptColour);
void GR_SetAlpha(float alpha);
// The draw colour in script order with the alpha byte on top.
uint32_t GR_GetColour();
float GR_GetAlpha();
// The draw colour and alpha back to opaque black.
void GR_ResetDrawColour();

// Clears colour, depth (1.0) and stencil (0) of the current target; the word
// is a script colour with an alpha byte on top.
void GR_Clear(uint32_t colour);
void GR_ClearAlpha(uint32_t scriptColour, float alpha);

// Clamps to 4..64, rounds down to a multiple of 4 and rebuilds the tables.
void GR_SetCirclePrecision(int precision);
void GR_ResetCirclePrecision();
