/*
 * Times nested stretches of a frame and turns them into a frame rate, coloured bars and a small
 * panel worked by taps. Starting a frame clears the markers and opens the one at index 0; further
 * markers nest through a stack of indexes; drawing closes the innermost open one, works out the
 * rate, handles taps, draws, and then marks the frame as over. Bits in the command-line options
 * choose what is shown, and taps change them. Text and rectangles go through an exchangeable
 * canvas, while the device state around them is saved and put back.
 */
#include "debug/Debug_Overlay.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/Audio_DebugViews.h"
#include "foundation/Console.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/Matrix_Maths.h"
#include "graphics/Texture_Main.h"
#include "world/input/IO_Main.h"
#include "world/run/Run_State.h"

namespace {

constexpr int kMaxMarkers = 1024;
constexpr float kBarScale = 66666.664f;  // a fifteenth of a second across the overlay

struct SMarker {
    int64_t start, end;
    uint32_t colour;
    // Kept as a pointer, not a copy: the string must outlive the marker.
    const char* name;
};

struct SOverlay {
    SMarker markers[kMaxMarkers];
    int count = 0;
    // Indexes into markers of those still open, innermost last; depth is how many there are.
    int stack[kMaxMarkers];
    int depth = 0;
    int64_t frameStart = 0;
    bool frameStarted = false;
    float fps = 0;
    // The extremes start the wrong way round so that the first counted frame replaces both; the
    // average starts from 30.
    int minimum = INT_MAX, maximum = INT_MIN, average = 30, frames = 0;
    int patternProgress = 0;
};
SOverlay s_overlay;

// Bits used here: 1 the caption panel, 2 the rate line and bars, 8 the panel's menu, 16 the audio
// view, 32 the audio sync view. This is a reference into the options, so a change made by a tap
// stays there.
int& Flags() { return CommandLineOption().debugOverlay; }

// The device's drawing: text pieces in a colour with its alpha, filled
// rectangles, widths of the current font.
void DeviceText(float x, float y, uint32_t colour, const char* text) {
    const uint32_t c = colour & 0xFFFFFF;
    GR_Text_DrawColour(x, y, text, -1, -1, c, c, c, c, float(colour >> 24) / 255.0f);
}
void DeviceRect(float x, float y, float w, float h, uint32_t colour) {
    GR_SetAlpha(float(colour >> 24) / 255.0f);
    const uint32_t c = colour & 0xFFFFFF;
    GR_Draw_RectangleColour(x, y, x + w, y + h, c, c, c, c, false);
    // Alpha goes back to the 1 that BeginDraw2D set, so a translucent rectangle does not affect
    // what is drawn next.
    GR_SetAlpha(1.0f);
}
int DeviceWidth(const char* text) { return GR_Text_Width(text, -1, -1); }
constexpr SDebugOverlayCanvas kDeviceCanvas{DeviceText, DeviceRect, DeviceWidth};
const SDebugOverlayCanvas* s_canvas = &kDeviceCanvas;

// The hidden tap patterns: cell x (bits 0-7), cell y (bits 8-15), tolerance (16-23).
constexpr uint32_t kOpenPanel[7] = {0x010000, 0x010009, 0x010909, 0x010900, 0x010000, 0x010505, 0x010505};
constexpr uint32_t kOpenMenu[8] = {0x010505, 0x010000, 0x010900, 0x010505, 0x010009, 0x010909, 0x010505, 0x010505};

struct SDrawState {
    SMatrix view, projection, world;
    STextState text;
    uint32_t colour;
    float alpha;
};

// Never below 1, because FeedPattern divides by the width and the height.
int OverlayWidth() { return GR_GraphicsDevice().screenWidth > 0 ? GR_GraphicsDevice().screenWidth : 1; }
int OverlayHeight() { return GR_GraphicsDevice().screenHeight > 0 ? GR_GraphicsDevice().screenHeight : 1; }

// Saves the matrices, text state, colour and alpha, then switches to pixel coordinates with the
// default text settings. The result must be given to EndDraw2D, or the game's next drawing would
// use the overlay's state.
SDrawState BeginDraw2D() {
    SDrawState saved;
    GR_D3D_GetMatrix(eMatrix_View, &saved.view);
    GR_D3D_GetMatrix(eMatrix_Projection, &saved.projection);
    GR_D3D_GetMatrix(eMatrix_World, &saved.world);
    saved.text = g_Text;
    saved.colour = GR_GetColour();
    saved.alpha = GR_GetAlpha();
    const int w = OverlayWidth(), h = OverlayHeight();
    GR_D3D_SetPixelSpace(w, h);
    g_Text.font = -1;
    g_Text.halign = 0;
    g_Text.valign = 0;
    GR_SetAlpha(1.0f);
    return saved;
}

void EndDraw2D(const SDrawState& saved) {
    GR_D3D_SetMatrix(eMatrix_View, saved.view);
    GR_D3D_SetMatrix(eMatrix_Projection, saved.projection);
    GR_D3D_SetMatrix(eMatrix_World, saved.world);
    g_Text = saved.text;
    GR_SetColour(saved.colour & 0xFFFFFF);
    GR_SetAlpha(saved.alpha);
}

// A filled rectangle in a script-order colour with its alpha.
void DrawRect(float x, float y, float w, float h, uint32_t colour) { s_canvas->rect(x, y, w, h, colour); }

int TextWidth(const char* text) { return s_canvas->width(text); }

void Text(float x, float y, uint32_t colour, const char* text) {
    // A tab moves x to the next multiple of 64 (where x already is one, it stays).
    char piece[256];
    const char* p = text;
    while (*p != '\0') {
        const char* tab = std::strchr(p, '\t');
        const size_t n = tab != nullptr ? size_t(tab - p) : std::strlen(p);
        // A run between tabs is cut to 255 bytes to fit the buffer; x then advances by the width
        // of the cut piece, and p still moves past the whole run.
        std::snprintf(piece, sizeof piece, "%.*s", int(n < 255 ? n : 255), p);
        if (n > 0) s_canvas->text(x, y, colour, piece);
        x += float(TextWidth(piece));
        if (tab == nullptr) break;
        // Rounds up to a tab stop: x = 40 gives 103 / 64 = 1, so 64; x = 65 gives 128.
        x = float((int(x) + 63) / 64 * 64);
        p = tab + 1;
    }
}

void TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
    static const float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Four copies shifted one pixel diagonally make the outline; the text proper must come last to
    // lie on top of them.
    for (const auto& o : kOffsets) Text(x + o[0], y + o[1], outline, text);
    Text(x, y, colour, text);
}

void TextCentred(float y, uint32_t colour, const char* text) {
    const int w = TextWidth(text);
    Text(float((OverlayWidth() + 1 - w) / 2), y, colour, text);
}

void DrawBars() {
    const float w = float(OverlayWidth());
    for (int k = 0; k < s_overlay.count; ++k) {
        const SMarker& m = s_overlay.markers[k];
        // Times are microseconds from the frame's start. On an overlay 800 wide, a marker starting
        // at 16667 begins at about x = 200, a quarter of the way across.
        const float x1 = float(m.start - s_overlay.frameStart) / kBarScale * w;
        const float x2 = float(m.end - s_overlay.frameStart) / kBarScale * w;
        // A marker that was never closed still has its end equal to its start and gets no bar.
        // Bars are made opaque whatever alpha the marker's colour carries.
        if (x2 > x1) DrawRect(x1, 10, x2 - x1, 10, (m.colour & 0xFFFFFF) | 0xFF000000u);
    }
    const int q = OverlayWidth() / 4;
    // Ticks a quarter of the width apart, so the gap between two stands for about a sixtieth of a
    // second.
    for (int k = 0; k < 5; ++k) DrawRect(float(k * q), 8, 1, 12, 0xFFFFFFFFu);
}

void DrawCaption() {
    const int w = OverlayWidth();
    DrawRect(0, 0, float(w), 100, 0xC0000000u);
    char line[256];
    // '*' marks a data file whose object records carried the editor's mark.
    const char mark = Game().objectTable.debugFlags != 0 ? '*' : ' ';
    std::snprintf(line, sizeof line, "Zarn Games Runner v%d.%d(%d)[%s]%c", 1, 4, 1657, "r787878", mark);
    TextCentred(40, 0xFFFFFFFFu, line);
    const std::string game = DebugOverlay_GameLine();
    if (!game.empty()) TextCentred(54, 0xFFFFFFFFu, game.c_str());
    Text(float(w - 80), 80, 0xFFFFFFFFu, "CLOSE");
    if ((Flags() & 8) != 0) {
        Text(10, 10, 0xFFFFFFFFu, (Flags() & 2) != 0 ? "FPS : ON" : "FPS : OFF");
        Text(10, 30, 0xFFFFFFFFu, (Flags() & 16) != 0 ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

// Matches one tap against the next entry of a hidden pattern on a grid of ten by ten cells. With
// the panel hidden the pattern opens the panel; with it shown, another pattern opens the menu.
void FeedPattern(int x, int y) {
    const int w = OverlayWidth(), h = OverlayHeight();
    // On a width of 640, x = 352 gives 3520 / 640 = 5, the sixth column.
    const int cx = x * 10 / w, cy = y * 10 / h;
    if (cx < 0 || cy < 0 || cx >= 10 || cy >= 10) return;
    const bool panelShown = (Flags() & 1) != 0;
    const uint32_t* pattern = panelShown ? kOpenMenu : kOpenPanel;
    const int length = panelShown ? 8 : 7;
    // Both patterns share one progress counter but differ in length; the remainder keeps the index
    // inside the one in use.
    const uint32_t entry = pattern[s_overlay.patternProgress % length];
    const int ex = int(entry & 0xFF), ey = int((entry >> 8) & 0xFF), tolerance = int((entry >> 16) & 0xFF);
    // With a tolerance of 1, the entry 0x010505 accepts cells 4 to 6 both ways.
    if (cx >= ex - tolerance && cx <= ex + tolerance && cy >= ey - tolerance && cy <= ey + tolerance) {
        if (++s_overlay.patternProgress >= length) {
            s_overlay.patternProgress = 0;
            Flags() |= panelShown ? 8 : 1;
        }
    } else {
        // A miss starts the pattern over, and the missed tap does not itself count as a first one.
        s_overlay.patternProgress = 0;
    }
}

// A tap is used once, in this order: the CLOSE button, the open menu, then the hidden patterns.
void HandlePointer() {
    if (!IO_MouseButtonPressed(1, 0)) return;
    const int x = IO_MouseX(0), y = IO_MouseY(0);
    const int w = OverlayWidth();
    int& flags = Flags();
    if ((flags & 1) != 0 && x > w - 80 && x < w - 16 && y >= 81 && y <= 95) {
        // Closes the panel and its menu together; the rate line and audio views keep their own
        // bits and stay on.
        flags &= ~(1 | 8);
        return;
    }
    if ((flags & 8) != 0) {
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25)
            flags ^= 2;
        else if (x > 10 && x < 74 && y > 30 && y < 46)
            flags ^= 16;
        // While the menu is open it takes every other tap, hit or not, so none reaches the
        // patterns.
        return;
    }
    FeedPattern(x, y);
}

}  // namespace

void DebugOverlay_Init() {
    s_overlay.depth = 0;
    s_overlay.count = 0;
    s_overlay.frameStarted = false;
}

void DebugOverlay_StartFrame() {
    s_overlay.depth = 0;
    s_overlay.count = 0;
    // Must be set before BeginMarker below, which calls this method whenever no frame is started
    // and would otherwise recurse without end.
    s_overlay.frameStarted = true;
    s_overlay.frameStart = Timing_Time();
    GR_TextureStats().textureChanges = 0;
    GR_BatchStats().drawCalls = 0;
    // Takes index 0, which DebugOverlay_Draw reads as the whole frame.
    DebugOverlay_BeginMarker(0xff000080, "Total");
}

void DebugOverlay_BeginMarker(uint32_t colour, const char* name) {
    if (!s_overlay.frameStarted) DebugOverlay_StartFrame();
    if (s_overlay.count >= kMaxMarkers) return;
    SMarker& m = s_overlay.markers[s_overlay.count];
    // End equals start until EndMarker sets it, giving an open marker no length.
    m.start = m.end = Timing_Time();
    m.colour = colour;
    m.name = name;
    s_overlay.stack[s_overlay.depth++] = s_overlay.count++;
}

void DebugOverlay_EndMarker() {
    // An end without an open marker is ignored, so the stack index cannot go below zero.
    if (s_overlay.depth <= 0) return;
    s_overlay.markers[s_overlay.stack[--s_overlay.depth]].end = Timing_Time();
}

void DebugOverlay_Draw() {
    if (!s_overlay.frameStarted) DebugOverlay_StartFrame();
    DebugOverlay_EndMarker();
    s_overlay.depth = 0;
    const SMarker& total = s_overlay.markers[0];
    const int64_t t = total.end - total.start - (total.start - s_overlay.frameStart);
    // A total of 20000 microseconds gives 50 frames a second; a time of zero or less gives 1000000
    // instead of a division by zero.
    const float fps = t > 0 ? 1000000.0f / float(t) : 1000000.0f;
    const int shown = int(fps);
    // The first 101 frames are left out of the figures. The average leans on recent frames: from
    // 30, two frames at 60 give 45 and then 52.
    if (s_overlay.frames > 100) {
        if (shown < s_overlay.minimum) s_overlay.minimum = shown;
        if (shown > s_overlay.maximum) s_overlay.maximum = shown;
        s_overlay.average = (s_overlay.average + shown) / 2;
    }
    ++s_overlay.frames;
    s_overlay.fps = fps;
    // Taps are watched with nothing shown too: the hidden pattern opens the panel.
    HandlePointer();
    // Read after the taps are handled, so a tap shows its effect in this same frame.
    const int flags = Flags();
    // Bit 8 is absent because the menu is drawn only as part of the caption panel.
    if ((flags & (1 | 2 | 0x10 | 0x20)) != 0) {
        // In this order: the rate line and bars, the caption panel, the audio views.
        const SDrawState saved = BeginDraw2D();
        if ((flags & 2) != 0) {
            if (!Game().run.debuggerPaused) DrawBars();
            char line[128];
            std::snprintf(line, sizeof line, "%dfps\t\t(%d)(%d)", shown, GR_TextureStats().textureChanges,
                          GR_BatchStats().drawCalls);
            TextOutlined(0, 0, 0xff000000u, 0xffffffffu, line);
        }
        if ((flags & 1) != 0) DrawCaption();
        if ((flags & (0x10 | 0x20)) != 0) {
            const SAudioDebugCanvas canvas{TextOutlined, DrawRect, TextWidth};
            if ((flags & 0x10) != 0) Audio_DrawDebug(canvas);
            if ((flags & 0x20) != 0) Audio_DrawSyncDebug(canvas);
        }
        EndDraw2D(saved);
    }
    // The next marker now starts a new frame. The markers themselves stay until then, so
    // DebugOverlay_MarkerCount can still be asked after drawing.
    s_overlay.frameStarted = false;
}

std::string DebugOverlay_GameLine() {
    const SGameDataFile& gd = GameData();
    // The empty answer makes DrawCaption leave the line out.
    if (!gd.headerRead) return "";
    char line[256];
    std::snprintf(line, sizeof line, "Game : %s v%d.%d", gd.header.projectName.c_str(), Options().versionMajor,
                  Options().versionMinor);
    return line;
}

void DebugOverlay_ReportFPS() {
    const char* dashes = "---------------------------------------------------------------";
    DebugConsole->Output("%s\n", dashes);
    DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
    DebugConsole->Output("%d, %d, %d\n", s_overlay.minimum, s_overlay.maximum, s_overlay.average);
    DebugConsole->Output("%s\n", dashes);
}

float DebugOverlay_CurrentFPS() { return s_overlay.fps; }

SDebugOverlayStats DebugOverlay_Stats() {
    return {s_overlay.minimum, s_overlay.maximum, s_overlay.average, s_overlay.frames};
}

// Clears markers, frame rates and pattern progress alike; the option bits and the canvas are held
// elsewhere and survive.
void DebugOverlay_ResetStats() { s_overlay = SOverlay(); }

int DebugOverlay_MarkerCount() { return s_overlay.count; }

const SDebugOverlayCanvas* DebugOverlay_SetCanvas(const SDebugOverlayCanvas* canvas) {
    // The device's own canvas is reported as null, and null selects it again, so a caller can
    // restore the earlier canvas by passing the result back. Only the pointer is kept: a canvas
    // must live as long as it is set.
    const SDebugOverlayCanvas* previous = s_canvas == &kDeviceCanvas ? nullptr : s_canvas;
    s_canvas = canvas != nullptr ? canvas : &kDeviceCanvas;
    return previous;
}
