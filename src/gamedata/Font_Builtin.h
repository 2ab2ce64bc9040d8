// The built-in "debug" font: its glyph image and table, drawn here at
// start-up. Text with no font set (or a font id naming no font) and the
// debug overlay use it.
#pragma once

#include <cstdint>

constexpr int kBuiltinFontFirst = 32;
constexpr int kBuiltinFontLast = 136;
constexpr int kBuiltinFontGlyphs = kBuiltinFontLast - kBuiltinFontFirst + 1;
constexpr int kBuiltinFontWidth = 256;  // the sheet, in pixels
constexpr int kBuiltinFontHeight = 128;
constexpr int kBuiltinFontCellWidth = 6;    // every glyph's box: 5 columns of ink and one blank
constexpr int kBuiltinFontCellHeight = 10;  // a blank row, 7 rows to the baseline, 2 below it

// Writes the sheet's alpha (kBuiltinFontWidth x kBuiltinFontHeight bytes,
// rows from the top) and the glyph table: four values (x, y, width,
// height) for each character from kBuiltinFontFirst to kBuiltinFontLast.
// Characters past 126 draw as an empty box, 127 as a full one.
void Font_BuiltinImage(uint8_t* coverage, int16_t* rects);
