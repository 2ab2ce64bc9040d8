// The sources view and the sync-group view of the debug overlay.
#include "audio/Audio_DebugViews.h"

#include <cstdio>

#include "audio/Audio_Main.h"
#include "audio/Audio_Sync.h"
#include "foundation/Run_CommandLine.h"
#include "platform/audio/Audio_Device.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMarker = 0xff0000ffu;

int& Selection() { return CommandLineOption().debugOverlay; }

// The value always travels as a long long, so a format passed in needs an ll conversion such as
// %lld or %08llx.
void Number(const SAudioDebugCanvas& c, float x, float y, const char* format, long long v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    c.text(x, y, 0x0FF00000u, kWhite, text);
}

// Boxes 100 pixels wide, 105 apart, one per queued buffer, from x; on the
// first a 1-pixel marker at the given fraction (0..1) of its width.
void Boxes(const SAudioDebugCanvas& c, float x, float y, int count, float fraction, bool labelled) {
    for (int k = 0; k < count; ++k) {
        const float left = x + float(k) * 105.0f;
        c.rect(left, y, 100, kAudioDebugLine, kWhite);
        if (labelled) {
            char label[16];
            std::snprintf(label, sizeof label, "%d", k);
            c.text(left + 40, y, 0x0FF00000u, kMarker, label);
        }
    }
    // The marker needs a queued buffer and a fraction within 0..1: 0.25 draws it 25 pixels into
    // the first box, while the -1 that Audio_DrawDebug passes for an unknown buffer size draws
    // none.
    if (count > 0 && fraction >= 0 && fraction <= 1) c.rect(x + fraction * 100.0f, y, 1, kAudioDebugLine, kMarker);
}

}  // namespace

void Audio_ShowDebug(bool on) { Selection() = on ? 0x10 : 0; }

void Audio_ShowSyncDebug(int32_t group) {
    Selection() = group == -1 ? 0 : 0x20;
    Audio().debugSyncGroup = group;
}

void Audio_DrawDebug(const SAudioDebugCanvas& c) {
    // Column widths are measured on runs of the letter M, so the columns follow the overlay's font
    // instead of fixed pixel counts.
    const float w3 = float(c.width("MMM")), w5 = float(c.width("MMMMM")), w8 = float(c.width("MMMMMMMM"));
    float y = 100;
    for (const uint32_t source : Audio().sources) {
        int32_t state = 0, buffer = 0, processed = 0, queued = 0, offset = 0;
        AudioDevice().GetSourcei(source, AUD_SOURCE_STATE, &state);
        // Skipped before y moves on, so the rows of the playing sources stand together without
        // gaps.
        if (state != AUD_PLAYING) continue;
        float gain = 0;
        AudioDevice().GetSourcei(source, AUD_BUFFER, &buffer);
        AudioDevice().GetSourcei(source, AUD_BUFFERS_PROCESSED, &processed);
        AudioDevice().GetSourcei(source, AUD_BUFFERS_QUEUED, &queued);
        AudioDevice().GetSourcef(source, AUD_GAIN, &gain);
        AudioDevice().GetSourcei(source, AUD_SAMPLE_OFFSET, &offset);
        float x = 10;
        Number(c, x, y, "%lld", source);
        x += w8 + 10;
        Number(c, x, y, "%lld", buffer);
        x += w8;
        Number(c, x, y, "%lld", processed);
        x += w3;
        Number(c, x, y, "%lld", queued);
        x += w3;
        // Gain is shown as a whole number in 1/65536 steps: 1.0 prints 65536 and 0.5 prints 32768.
        Number(c, x, y, "%lld", static_cast<long long>(gain * 65536.0f));
        x += w5;
        // The cast to unsigned keeps a negative offset at eight hex digits; widened directly to
        // long long it would print sixteen.
        Number(c, x, y, "%08llx", static_cast<unsigned>(offset));
        x += w8;
        int32_t bits = 16, channels = 1, size = 0;
        if (buffer != 0) {
            AudioDevice().GetBufferi(uint32_t(buffer), AUD_BITS, &bits);
            AudioDevice().GetBufferi(uint32_t(buffer), AUD_CHANNELS, &channels);
            AudioDevice().GetBufferi(uint32_t(buffer), AUD_SIZE, &size);
        }
        // The offset counts sample frames and the size counts bytes, so the offset is scaled by
        // bytes per sample and channels. At 16 bits in stereo, frame 11025 is byte 44100, which is
        // 0.5 of an 88200-byte buffer. With no buffer attached, size stays 0 and the division is
        // avoided.
        const float fraction = size > 0 ? float(offset) * float(bits / 8) * float(channels) / float(size) : -1;
        Boxes(c, x, y, queued, fraction, true);
        y += kAudioDebugLine;
    }
    // Takes away an error the queries may have raised, so that the next caller to check does not
    // report it as its own.
    AudioDevice().GetError();
}

void Audio_DrawSyncDebug(const SAudioDebugCanvas& c) {
    SSyncGroupDebugInfo g;
    // The context is tested first, and g is used only after SyncGroup_DebugInfo has accepted the
    // group.
    if (!AudioDevice().HasContext() || !SyncGroup_DebugInfo(Audio().debugSyncGroup, &g)) return;
    char line[512];
    std::snprintf(line, sizeof line, "Audio Sync Debug %d, %d channels, %d fails", g.index, g.soundsAdded, g.underruns);
    c.text(10, 100, 0x0FF00000u, 0xff000000u, line);
    int32_t queued = 0, offset = 0, state = 0;
    AudioDevice().GetSourcei(g.source, AUD_BUFFERS_QUEUED, &queued);
    AudioDevice().GetSourcei(g.source, AUD_SAMPLE_OFFSET, &offset);
    AudioDevice().GetSourcei(g.source, AUD_SOURCE_STATE, &state);
    AudioDevice().GetError();
    const int firstChannels = !g.channels.empty() && g.channels[0].hasSound ? g.channels[0].channels : 1;
    float y = 100 + 2 * kAudioDebugLine;
    // Here a sample counts as 2 bytes and a box as 65536 bytes: frame 8192 in stereo is 8192 * 2 *
    // 2 / 65536 = 0.5 of the box.
    Boxes(c, 10, y, queued, float(offset) * 2.0f * float(firstChannels) / 65536.0f, false);
    y += kAudioDebugLine;
    std::snprintf(line, sizeof line, "%d buffers queued", queued);
    c.text(10, y, 0x0FF00000u, kWhite, line);
    y += 3 * kAudioDebugLine;
    const bool sourceKnown = state == AUD_PLAYING || state == AUD_PAUSED || state == AUD_STOPPED;
    for (size_t i = 0; i < g.channels.size(); ++i) {
        const SSyncGroupDebugInfo::SChannel& ch = g.channels[i];
        const long long total = ch.totalSamples;
        // The last figure is the position within the channel's own length: 250000 mixed with a
        // total of 100000 gives 50000. A total of 0 is tested first because the remainder would
        // divide by it.
        std::snprintf(line, sizeof line, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", int(i),
                      ch.hasSound ? ch.fileName.c_str() : "NULL", sourceKnown ? total : 0LL, ch.channels, ch.rate,
                      total, total > 0 ? static_cast<long long>(g.mixedSamples % total) : 0LL);
        // The gain picks the first colour, and the state tests below replace it, so audible and
        // silent channels differ only while the source is in none of those three states.
        uint32_t colour = ch.hasSound && ch.gain > 0.01f ? 0xff00ff00u : 0xff0000ffu;
        if (state == AUD_INITIAL) colour = 0xff00ffffu;
        if (state == AUD_PAUSED) colour = 0xffff0000u;
        if (state == AUD_STOPPED) colour = 0xffff00ffu;
        c.text(10, y, 0x0FF00000u, colour, line);
        y += kAudioDebugLine;
    }
}
