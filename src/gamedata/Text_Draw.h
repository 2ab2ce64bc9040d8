// Text drawing with the current font: the font and alignment state, lines
// split at breaks and (given a width) at blanks, measuring, and the four
// drawing forms. Colours are script colours; angles degrees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFontWF;

struct STextState {
    int font = -1;   // below 0 or naming no font: the built-in font
    int halign = 0;  // 0 left, 1 centre, 2 right
    int valign = 0;  // 0 top, 1 middle, 2 bottom
};
extern STextState g_Text;

// The lines of one text: views into one buffer of 16-bit characters.
struct STextLines {
    std::u16string buffer;
    std::vector<std::u16string_view> lines;
};

void GR_Text_SetFont(int font);
void GR_Text_SetHAlign(int value);
void GR_Text_SetVAlign(int value);
// The font of the current id when it is loaded, else the built-in font.
CFontWF* GR_Text_GetFont();
// The built-in font, made on first use (it has no glyphs when the program
// carries no built-in font image).
CFontWF* GR_Text_DefaultFont();

// Rewrites `text` ("#" becomes a line break, "\#" a "#"); width < 0 means
// no wrapping.
void GR_Text_SplitLines(char* text, int width, STextLines& out);
int GR_Text_Width(const char* text, int separation, int width);
int GR_Text_Height(const char* text, int separation, int width);
void GR_Text_Draw(float x, float y, const char* text, int separation, int width);
void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int width, float xscale, float yscale,
                             float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int separation, int width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int width, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha);
// Game end: font -1, alignments 0, draw colour opaque black.
void GR_Text_Reset();
// Program end: the built-in font goes too.
void GR_Text_Shutdown();
