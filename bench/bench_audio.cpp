// The audio system on OpenAL Soft's loopback device: one audio tick with 128
// playing voices followed by the render of that frame's samples (so that the
// device really mixes them) against mixing the same 128 voices for one frame
// in a plain loop that does the device's work (samples to floats, gain steps,
// panning into B-format, decoding to stereo, dithering and clipping to 16 bits),
// and decoding a 60 s Ogg file whole
// against oggdec. Prints RATIO audio.tick_vs_mix <tick and render / plain mix> and
// RATIO audio.decode_vs_oggdec <ours / oggdec>.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "bench_timing.h"
#include "foundation/Console.h"
#include "platform/audio/Audio_Device.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 128;
constexpr int kFrame = kRate / 30;  // one frame of a room at speed 30
static_assert(kRate % kFrame == 0, "a second of tone holds whole frames");

std::vector<uint8_t> ToneWav(double seconds, double freq) {
    const uint32_t frames = uint32_t(kRate * seconds), bytes = frames * 2;
    std::vector<uint8_t> w(44 + bytes);
    const auto u32 = [&w](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4); };
    const auto u16 = [&w](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    u32(4, 36 + bytes);
    std::memcpy(&w[8], "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, kRate);
    u32(28, kRate * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(&w[36], "data", 4);
    u32(40, bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(8000 * std::sin(2 * M_PI * freq * i / kRate));
        std::memcpy(&w[44 + 2 * i], &v, 2);
    }
    return w;
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    if (!AudioDevice_OpenLoopback(kRate)) {
        std::fprintf(stderr, "bench_audio: no loopback device: %s\n", AudioDevice_LastError().c_str());
        return 1;
    }
    SAudioState& s = Audio();
    s.newAudio = true;
    Audio_Init(false);
    std::vector<uint8_t> wav = ToneWav(1.0, 440);
    auto a = std::make_unique<CSoundAsset>();
    a->data = wav.data();
    a->dataLength = uint32_t(wav.size());
    CSoundAsset* asset = a.get();
    s.assets.push_back(std::move(a));
    s.names.emplace_back("tone");
    s.named.push_back(true);
    Audio_PrepareSound(asset, 0);
    for (int i = 0; i < kVoices; ++i) Audio_PlaySimpleSound(0, 0, 1);
    Audio_SetSoundGain(0, 0.5f, 100000);  // a fade runs on every voice's sound

    // The same voices mixed by hand, doing the work the device does for them:
    // each voice's 16-bit samples become floats, its gain steps from the last
    // frame's to this frame's (the fade) over the first samples, and it is
    // panned into every channel of a first-order B-format mix (four channels,
    // a centred source's coefficients, as the device mixes it); the mix is decoded to stereo, dithered and
    // written as 16 bits, clipped at full scale as the device's output is.
    std::vector<int16_t> tone(kRate);
    std::memcpy(tone.data(), wav.data() + 44, tone.size() * 2);
    constexpr int kAmbi = 4, kRamp = 64;
    const float coeffs[kAmbi] = {1.0f, 0.0f, 0.0f, 1.0f};  // W, Y, Z, X of a source straight ahead
    const float decoder[2][kAmbi] = {{0.5f, 0.5f, 0.0f, 0.0f}, {0.5f, -0.5f, 0.0f, 0.0f}};
    std::vector<float> gains(kVoices, 1.0f), samples(kFrame);
    std::vector<float> ambi(size_t(kAmbi) * kFrame), stereo(size_t(kFrame) * 2);
    std::vector<int16_t> out(size_t(kFrame) * 2);
    float fade = 1.0f;
    uint32_t seed = 22222;
    const auto noise = [&seed] {
        seed = seed * 96314165u + 907633515u;
        return float(seed) * (1.0f / 4294967296.0f);
    };
    size_t position = 0;
    const auto mix = [&] {
        std::fill(ambi.begin(), ambi.end(), 0.0f);
        fade = std::max(0.5f, fade - 0.5f / 3000.0f);  // 100 s to half at 30 frames a second
        for (int v = 0; v < kVoices; ++v) {
            const int16_t* in = tone.data() + position;  // a second holds a whole number of frames
            for (int i = 0; i < kFrame; ++i) samples[size_t(i)] = float(in[i]) * (1.0f / 32768.0f);
            const float from = gains[size_t(v)], to = fade;
            for (int c = 0; c < kAmbi; ++c) {
                float* row = ambi.data() + size_t(c) * kFrame;
                const float start = from * coeffs[c], end = to * coeffs[c], step = (end - start) / kRamp;
                int i = 0;
                for (; i < kRamp; ++i) row[i] += samples[size_t(i)] * (start + step * float(i));
                for (; i < kFrame; ++i) row[i] += samples[size_t(i)] * end;
            }
            gains[size_t(v)] = to;
        }
        for (int i = 0; i < kFrame; ++i)
            for (int side = 0; side < 2; ++side) {
                float sum = 0;
                for (int c = 0; c < kAmbi; ++c) sum += decoder[side][c] * ambi[size_t(c) * kFrame + size_t(i)];
                stereo[2 * size_t(i) + size_t(side)] = sum;
            }
        for (size_t i = 0; i < stereo.size(); ++i) {
            const float dithered = stereo[i] * 32767.0f + (noise() - noise());
            out[i] = int16_t(std::clamp(std::lrint(dithered), -32768L, 32767L));
        }
        position = (position + kFrame) % tone.size();
    };

    // The frame's samples, rendered by the device after each tick.
    std::vector<int16_t> rendered(size_t(kFrame) * 2);
    constexpr int kRounds = 200;
    volatile int32_t sink = 0;
    double tick = 1e30, plain = 1e30;
    for (int pass = 0; pass < 3; ++pass) {  // alternating: a busy moment falls on both
        tick = std::min(tick, Bench_Fastest(3, [&] {
                            for (int i = 0; i < kRounds; ++i) {
                                Audio_Tick();
                                AudioDevice_Render(rendered.data(), kFrame);
                                sink = sink + rendered[size_t(i) % rendered.size()];
                            }
                        }) / kRounds);
        plain = std::min(plain, Bench_Fastest(3, [&] {
                             for (int i = 0; i < kRounds; ++i) {
                                 mix();
                                 sink = sink + out[size_t(i) % out.size()];
                             }
                         }) / kRounds);
    }
    std::printf("audio tick and render, 128 voices:  %.2f us\nplain mix of one frame:  %.2f us\n", tick * 1e6,
                plain * 1e6);
    std::printf("RATIO audio.tick_vs_mix %.3f\n", tick / plain);

    // 60 s of stereo Ogg, decoded whole.
    const std::string dir = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf-bench-audio-");
    const std::string src = dir + "/long.wav", ogg = dir + "/long.ogg";
    {
        std::vector<uint8_t> minute = ToneWav(60.0, 330);
        std::ofstream f(src, std::ios::binary);
        f.write(reinterpret_cast<const char*>(minute.data()), std::streamsize(minute.size()));
    }
    if (std::system(("oggenc -Q -o '" + ogg + "' '" + src + "'").c_str()) != 0) {
        std::fprintf(stderr, "bench_audio: oggenc is needed for the decode comparison\n");
        OS_RemoveTree(dir);
        return 1;
    }
    std::ifstream in(ogg, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CSoundAsset sound;
    sound.compressed = true;
    sound.oggData = bytes.data();
    sound.oggLength = uint32_t(bytes.size());
    std::vector<uint8_t> pcm;
    int channels = 0, rate = 0;
    const double ours = Bench_Fastest(3, [&] { DecompressOgg(&sound, &pcm, &channels, &rate); });
    const std::string oggdec = "oggdec -Q -o '" + dir + "/out.wav' '" + ogg + "'";
    const double theirs = Bench_Fastest(3, [&] {
        if (std::system(oggdec.c_str()) != 0) std::fprintf(stderr, "bench_audio: oggdec failed\n");
    });
    OS_RemoveTree(dir);
    std::printf("decode 60 s Ogg: %.1f ms (oggdec %.1f ms)\n", ours * 1e3, theirs * 1e3);
    std::printf("RATIO audio.decode_vs_oggdec %.3f\n", ours / theirs);
    Audio_ResetAll();
    AudioDevice_Close();
    return 0;
}
