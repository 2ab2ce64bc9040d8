// Text drawing: the font and alignment state, the splitting of a text into
// lines, measuring, and placing each line for the font to draw.
#include "gamedata/Text_Draw.h"

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/Support.h"
#include "foundation/UTF8.h"
#include "gamedata/Font_Builtin.h"
#include "gamedata/Font_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Texture_Main.h"

// Shared by measuring and drawing: the font decides how a text is split, and the alignments shift
// the lines when they are placed. Changing it between a measurement and a draw can make the two
// disagree.
STextState g_Text;

namespace {

constexpr float kPi = 3.1415927410125732f;
// Negative widths are turned into this value, and widths from here up skip wrapping altogether.
constexpr int kNoWrap = 10000000;

// The built-in font and the texture of its sheet. The sheet is made once a
// device exists; the table generation it was made in is remembered, so a
// texture table emptied by a new device is noticed and the sheet made again.
struct SDefaultFont {
    std::unique_ptr<CFontWF> font;
    int texture = -1;
    CDeviceTexture* sheet = nullptr;
    int generation = -1;
    int fontTexture = -1;  // the id the font was last built on
};
SDefaultFont s_default;

// The id alone proves nothing, since a renewed table may give it to another texture. So the
// generation and the pointer found under the id must match as well.
bool SheetAlive() {
    return s_default.sheet != nullptr && s_default.generation == GR_Texture_TableGeneration() &&
           GR_Texture_Get(s_default.texture) == s_default.sheet;
}

void MakeSheet() {
    std::vector<uint8_t> coverage(size_t(kBuiltinFontWidth) * kBuiltinFontHeight);
    int16_t rects[kBuiltinFontGlyphs * 4];
    Font_BuiltinImage(coverage.data(), rects);
    s_default.texture = GR_Texture_CreateFromAlphaMap(kBuiltinFontWidth, kBuiltinFontHeight, coverage.data());
    s_default.sheet = GR_Texture_Get(s_default.texture);
    s_default.generation = GR_Texture_TableGeneration();
    if (s_default.sheet == nullptr) {
        // An id without a texture behind it is given back. The sheet stays null, so the next
        // GR_Text_DefaultFont call with a device tries again.
        if (s_default.texture >= 0) GR_Texture_Free(s_default.texture);
        s_default.texture = -1;
    }
}

// The lines of a text as the current font splits them, with the separation
// (below 0: the height of "M").
struct SLaidOut {
    CFontWF* font;
    STextLines text;
    int separation;
};

SLaidOut Layout(const char* text, int separation, int width) {
    SLaidOut out{GR_Text_GetFont(), {}, separation};
    // Replaced before any placing, so the draw and measuring functions can use the separation as
    // it is. A null text then yields no lines.
    if (out.separation < 0) out.separation = out.font->TextHeight();
    if (text != nullptr) {
        std::string copy = text;  // splitting rewrites its text
        GR_Text_SplitLines(copy.data(), width, out.text);
    }
    return out;
}

int LineOffset(const CFontWF& font, std::u16string_view line) {
    const int w = font.TextWidth(line);
    // The half is cut to whole pixels: a width of 101 is centred at -50. LineOffsetScaled keeps
    // the fraction and gives -50.5 at scale 1.
    return g_Text.halign == 1 ? -(w / 2) : g_Text.halign == 2 ? -w : 0;
}

float LineOffsetScaled(const CFontWF& font, std::u16string_view line, float xscale) {
    const float w = float(font.TextWidth(line)) * xscale;
    return g_Text.halign == 1 ? -(w * 0.5f) : g_Text.halign == 2 ? -w : 0.0f;
}

// Lines one under the other, each placed by the alignment.
template <typename DrawLine>
void DrawPlain(float x, float y, const char* text, int separation, int width, DrawLine draw) {
    SLaidOut l = Layout(text, separation, width);
    const int n = int(l.text.lines.size());
    if (g_Text.valign == 1) y -= float((l.separation * n) / 2);
    if (g_Text.valign == 2) y -= float(l.separation * n);
    for (std::u16string_view line : l.text.lines) {
        // Empty lines, and lines that start with a zero character, are not drawn but still take up
        // their height.
        if (!line.empty() && line[0] != 0) draw(*l.font, x + float(LineOffset(*l.font, line)), y, line);
        y += float(l.separation);
    }
}

// Lines stepped along the turned vertical, each placed by the alignment.
template <typename DrawLine>
void DrawTurned(float x, float y, const char* text, int separation, int width, float xscale, float yscale, float angle,
                DrawLine draw) {
    SLaidOut l = Layout(text, separation, width);
    const float th = angle * kPi / 180.0f, s = std::sin(th), c = std::cos(th);
    // The step from line to line turns with the text: a separation of 20 at scale 1 is (0, 20) at
    // angle 0 and about (20, 0) at 90.
    const float stepX = s * yscale * float(l.separation), stepY = c * yscale * float(l.separation);
    const float n = float(l.text.lines.size());
    const float back = g_Text.valign == 1 ? n / 2.0f : g_Text.valign == 2 ? n : 0.0f;
    x -= stepX * back;
    y -= stepY * back;
    for (std::u16string_view line : l.text.lines) {
        if (!line.empty() && line[0] != 0) {
            const float b = LineOffsetScaled(*l.font, line, xscale);
            // The alignment offset runs along the turned baseline. At 90 degrees an offset of -50
            // moves the line about 50 down and hardly sideways.
            draw(*l.font, x + b * c, y - b * s, line);
        }
        x += stepX;
        y += stepY;
    }
}

// Either break character ends a line, and two different ones in a row count as one break. So "a",
// 13, 10, "b" gives two lines, while 10, 10 between them adds an empty one. A break at the very
// end adds no empty line.
void SplitPlain(std::u16string& buf, std::vector<size_t>& starts, std::vector<size_t>& ends) {
    const size_t n = buf.size();
    size_t s = 0;
    char16_t ended = 0;  // the break that ended the previous line
    while (s < n) {
        size_t i = s;
        while (i < n && buf[i] != 13 && buf[i] != 10) ++i;
        if (i < n && i == s && ended != 0 && buf[i] != ended) {
            ended = 0;  // the second half of a pair belongs to no line
            s = i + 1;
            continue;
        }
        ended = i < n ? buf[i] : 0;
        starts.push_back(s);
        ends.push_back(i);
        s = i + 1;
    }
}

void SplitWrapped(const CFontWF& font, std::u16string& buf, int w, std::vector<size_t>& starts,
                  std::vector<size_t>& ends) {
    size_t s = 0;
    while (s < buf.size()) {
        // Read again each round because the insertion below makes the buffer longer.
        size_t n = buf.size();
        size_t i = s;
        while (i < n && buf[i] == u' ') ++i;
        // Leading spaces stay in the line but are not counted against the width.
        const size_t measured = i;
        int sum = 0;
        while (i < n && buf[i] != 13 && sum < w) sum += font.GetShift(buf[i++]);
        // The loop stops after the character that reaches the width, so one too many may be in.
        // With shifts of 10 and a width of 25 it stops at 30 and gives the third back; a sum equal
        // to the width is kept.
        if (sum > w) --i;
        if (i < n && buf[i] == 13) {
            starts.push_back(s);
            ends.push_back(i);
            s = i + 1;
            continue;
        }
        // Stopping here also prevents an endless loop, since s would not move. The rest of the
        // text gets no lines, and trailing spaces end the same way.
        if (i == measured) break;  // not even one character fits
        if (i != n && buf[i] != u' ') {
            size_t j = i;
            while (j > s && buf[j] != u' ') --j;
            if (buf[j] == u' ' && j > s) {
                i = j;
            } else {
                // The inserted space is what s = e + 1 skips later, so no character is lost:
                // "abcdef" with room for three becomes "abc def". Lines are recorded as positions
                // because this may move the buffer.
                buf.insert(buf.begin() + std::ptrdiff_t(i), u' ');  // the word alone is too wide
            }
        }
        size_t e = i;
        while (e > s && buf[e - 1] == u' ') --e;
        // Only spaces were left before the cut. Moving on by one space brings the wide word to the
        // start of a line, where it can be split.
        if (e == s) {
            s += 1;
            continue;
        }
        starts.push_back(s);
        ends.push_back(e);
        s = e + 1;
    }
}

}  // namespace

void GR_Text_SetFont(int font) {
    // Builds the built-in font at once and stores index 0 for it.
    if (font >= 9) {
        GR_Text_DefaultFont();
        font = 0;
    }
    g_Text.font = font;
}
void GR_Text_SetHAlign(int value) { g_Text.halign = value == 1 || value == 2 ? value : 0; }
void GR_Text_SetVAlign(int value) { g_Text.valign = value == 1 || value == 2 ? value : 0; }

CFontWF* GR_Text_DefaultFont() {
    static int16_t rects[kBuiltinFontGlyphs * 4];
    if (!s_default.font) {
        std::vector<uint8_t> coverage(size_t(kBuiltinFontWidth) * kBuiltinFontHeight);
        Font_BuiltinImage(coverage.data(), rects);
        s_default.font = std::make_unique<CFontWF>();
        // Must differ from -1, the texture id when there is no sheet, so that InitBuiltin runs the
        // first time even without a device.
        s_default.fontTexture = -2;  // not built yet
    }
    if (!SheetAlive()) {
        // The old id is dropped without being freed, because it may no longer refer to this sheet.
        s_default.texture = -1;
        s_default.sheet = nullptr;
        if (GR_Device() != nullptr) MakeSheet();
    }
    if (s_default.fontTexture != s_default.texture) {
        s_default.font->InitBuiltin(rects, kBuiltinFontFirst, kBuiltinFontLast, s_default.texture);
        s_default.fontTexture = s_default.texture;
    }
    return s_default.font.get();
}

CFontWF* GR_Text_GetFont() { return Font_Exists(g_Text.font) ? Font_Get(g_Text.font) : GR_Text_DefaultFont(); }

// The text is rewritten in place, so it must be writable. The resulting lines are views into
// out.buffer and hold only while that buffer is unchanged.
void GR_Text_SplitLines(char* text, int width, STextLines& out) {
    out.buffer.clear();
    out.lines.clear();
    if (text == nullptr) return;
    if (width < 0) width = kNoWrap;
    Support_HashToNewline(text);
    const char* p = text;
    while (*p != '\0') out.buffer.push_back(char16_t(UTF8_Decode(&p)));
    std::vector<size_t> starts, ends;
    if (width >= kNoWrap)
        SplitPlain(out.buffer, starts, ends);
    else
        SplitWrapped(*GR_Text_GetFont(), out.buffer, width, starts, ends);
    // Taken after the splitting, since wrapping can still insert into the buffer.
    const std::u16string_view all = out.buffer;
    for (size_t k = 0; k < starts.size(); ++k) out.lines.push_back(all.substr(starts[k], ends[k] - starts[k]));
}

int GR_Text_Width(const char* text, int separation, int width) {
    SLaidOut l = Layout(text, separation, width);
    int widest = 0;
    for (std::u16string_view line : l.text.lines) widest = std::max(widest, l.font->TextWidth(line));
    return widest;
}

int GR_Text_Height(const char* text, int separation, int width) {
    SLaidOut l = Layout(text, separation, width);
    const int n = int(l.text.lines.size());
    // The last line counts with its own height, not the separation: three lines of height 16 set
    // 20 apart measure 16 + 40 = 56. No lines measure 0.
    return n == 0 ? 0 : l.font->TextHeight() + l.separation * (n - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int separation, int width) {
    // The colour's top byte is cleared because the opacity is handed over separately as alpha.
    const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
    const float alpha = GR_GetAlpha();
    DrawPlain(x, y, text, separation, width, [&](const CFontWF& f, float lx, float ly, std::u16string_view line) {
        f.DrawString(lx, ly, line, colour, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int width, float xscale, float yscale,
                             float angle) {
    const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
    const float alpha = GR_GetAlpha();
    DrawTurned(x, y, text, separation, width, xscale, yscale, angle,
               [&](const CFontWF& f, float lx, float ly, std::u16string_view line) {
                   f.DrawStringTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
               });
}

// Colours and alpha come from the caller, so the current draw colour and alpha are not read.
void GR_Text_DrawColour(float x, float y, const char* text, int separation, int width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha) {
    DrawPlain(x, y, text, separation, width, [&](const CFontWF& f, float lx, float ly, std::u16string_view line) {
        f.DrawStringColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int width, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha) {
    DrawTurned(x, y, text, separation, width, xscale, yscale, angle,
               [&](const CFontWF& f, float lx, float ly, std::u16string_view line) {
                   f.DrawStringTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
               });
}

void GR_Text_Reset() {
    g_Text = STextState();
    GR_ResetDrawColour();
}

void GR_Text_Shutdown() {
    // Freed only while it is still this sheet, as a stale id could belong to another texture. The
    // assignment below deletes the font, so pointers from GR_Text_DefaultFont end here; a later
    // call builds it anew.
    if (SheetAlive()) GR_Texture_Free(s_default.texture);
    s_default = SDefaultFont();
    GR_Text_Reset();
}
