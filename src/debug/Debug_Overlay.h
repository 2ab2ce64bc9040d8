// The debug overlay, drawn over the game at the end of every frame: timing
// markers of the frame shown as bars, a frames-per-second line with the
// frame's texture changes and draw calls, and a caption panel with a small
// menu opened by tapping a hidden pattern. It reports the minimum, maximum
// and average frame rates on the debug console at shut-down. Its flags are
// the command line's overlay word: bit 0 caption panel, bit 1 frame-rate
// line and bars, bit 3 menu open, bits 4 and 5 the audio views (drawn by
// the audio subsystem when it is there).
#pragma once

#include <cstdint>
#include <string>

void DebugOverlay_Init();
void DebugOverlay_StartFrame();
// Colour in script order (0xAABBGGRR).
void DebugOverlay_BeginMarker(uint32_t colour, const char* name);
void DebugOverlay_EndMarker();
void DebugOverlay_Draw();
void DebugOverlay_ReportFPS();
// The caption panel's line about the game: its name and version, "" before
// the game's header is read.
std::string DebugOverlay_GameLine();
// The last frame's rate (read by the debugger link).
float DebugOverlay_CurrentFPS();

struct SDebugOverlayStats {
    int minimum, maximum, average, frames;
};
SDebugOverlayStats DebugOverlay_Stats();
void DebugOverlay_ResetStats();
// The marker records of the frame being measured (tests).
int DebugOverlay_MarkerCount();

// What the overlay draws with: text pieces without tabs at a place (colour
// in script order with its alpha, 0xAABBGGRR), filled rectangles, widths of
// texts. The graphics device's unless a test installs its own to record the
// drawing; null puts the device's back. Answers the previous one (null: the
// device's).
struct SDebugOverlayCanvas {
    void (*text)(float x, float y, uint32_t colour, const char* text);
    void (*rect)(float x, float y, float w, float h, uint32_t colour);
    int (*width)(const char* text);
};
const SDebugOverlayCanvas* DebugOverlay_SetCanvas(const SDebugOverlayCanvas* canvas);
