/*
 * Walks the chunks of a RIFF/WAVE image in memory, takes the sample shape from the format chunk
 * and stops at the first data chunk, handing back a pointer into the caller's bytes instead of a
 * copy. The format has to come before the data, because the frame size is needed to trim the
 * samples. A false return can leave some result fields filled in, so test it before using them.
 */
#include "audio/Audio_Wav.h"

#include <cstring>

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool Wav_Parse(const uint8_t* bytes, uint64_t size, SWavInfo* out) {
    *out = SWavInfo{};
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* h = bytes + pos;
        const uint64_t length = U32(h + 4);
        const uint64_t body = pos + 8;
        const uint64_t present = size - body;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (length < 16 || length > present) return false;
            const uint16_t tag = U16(bytes + body);
            out->channels = U16(bytes + body + 2);
            out->rate = int(U32(bytes + body + 4));
            out->bits = U16(bytes + body + 14);
            // 0xFFFE (extensible) carries PCM in its sub-format.
            if (tag != 1 && tag != 0xFFFE) return false;
            if ((out->channels != 1 && out->channels != 2) || (out->bits != 8 && out->bits != 16) || out->rate <= 0 ||
                out->rate > 384000)
                return false;
            haveFormat = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!haveFormat) return false;
            // A data length past the end (a writer that never patched it) is
            // cut to the bytes present.
            const uint64_t n = length < present ? length : present;
            const uint32_t frame = uint32_t(out->channels * out->bits / 8);
            out->samples = bytes + body;
            // A 16-bit stereo frame is 4 bytes, so 1003 bytes are cut to 1000.
            out->sampleBytes = uint32_t(n - n % frame);
            return true;
        }
        // Chunks are padded to even length: a 5-byte body advances by 6.
        pos = body + length + (length & 1);
    }
    return false;
}
