// The reader of WAV images (RIFF "WAVE"): PCM, 8 or 16 bits, one or two
// channels. Every chunk length is checked against the bytes present.
#pragma once

#include <cstdint>

struct SWavInfo {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    const uint8_t* samples = nullptr;  // inside the image
    uint32_t sampleBytes = 0;          // whole frames only
};

// False for anything but a well-formed PCM image of those shapes.
bool Wav_Parse(const uint8_t* bytes, uint64_t size, SWavInfo* out);
