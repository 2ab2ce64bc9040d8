// The audio views of the debug overlay: the sources view (one row per
// playing OpenAL source: its name, buffer, processed and queued buffers,
// gain and sample offset, with a box per queued buffer) and the sync-group
// view (one group and each of its channels). The overlay's view selection
// word is the command line's overlay word; bit 0x10 selects the sources
// view, bit 0x20 the sync-group view. The overlay draws them through its
// own text and rectangle operations, handed over as a canvas.
#pragma once

#include <cstdint>

struct SAudioDebugCanvas {
    // Outlined text at (x, y); colours in the overlay's convention.
    void (*text)(float x, float y, uint32_t outline, uint32_t colour, const char* text);
    void (*rect)(float x, float y, float w, float h, uint32_t colour);
    int (*width)(const char* text);
};

constexpr int kAudioDebugLine = 14;

// audio_debug: the whole selection becomes 0x10 (on) or 0.
void Audio_ShowDebug(bool on);
// audio_sync_group_debug: the whole selection becomes 0x20 (0 for group -1)
// and the group is the one shown.
void Audio_ShowSyncDebug(int32_t group);
void Audio_DrawDebug(const SAudioDebugCanvas& canvas);
void Audio_DrawSyncDebug(const SAudioDebugCanvas& canvas);
