// The audio system on OpenAL Soft's loopback device, and Ogg decoding.
//
// RATIO audio.tick_vs_mix: one audio tick with 128 playing voices of one
// mono 16-bit sound under a gain fade, followed by the render of that
// frame's samples (so that the device really mixes them: the runner's mixer
// and OpenAL playing its stream), against the loop a careful programmer would
// write for the same output: each voice's samples times its gain (a centred
// source's share of each side, stepping from the last frame's to this
// frame's over the first 64 frames, as the mixer ramps them) added into one
// float plane, since a centred mono voice is the same on both sides (as the
// mixer adds it once), four voices a pass over the plane as the mixer adds
// them, which is written to both sides as 16 bits, rounded to the nearest
// (even) as the mixer rounds and clipped at full scale. Before the timing
// both sides run three seconds of frames in step and every sample of theirs
// must agree (the bench fails otherwise).
//
// RATIO audio.decode_vs_oggdec: decoding a 60 s Ogg file whole against
// oggdec doing the same.
//
// "bench_audio tick N" or "bench_audio plain N" runs only that side, N
// frames, and prints nothing: the form to count instructions or system
// calls of one side (callgrind, strace).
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

// The device's side: the audio tick and the render of the frame.
static __attribute__((noinline)) void TickAndRender(int16_t* rendered) {
    Audio_Tick();
    AudioDevice_Render(rendered, kFrame);
}

// The equal-work side: kVoices voices of the tone, each at its own place in
// it (here all at the same), under the sound's fade. Each frame the fade
// takes a step and each voice's gain (its centred share of a side) ramps
// from the last frame's to the new one over the first kRamp frames; the
// voices are added into one plane (a centred voice is the same on both
// sides) four at a time, each sample of the plane read and written once a
// group, as the mixer groups its voices, and the plane written to both sides
// as 16 bits, rounded to the nearest (even) and clipped at full scale. The
// gains take the steps the runner's fade and its device take, in the same
// order, so both sides make the same samples (checked before the timing).
struct SPlainMix {
    static constexpr int kRamp = 64;
    static constexpr int kGroup = 4;
    static_assert(kVoices % kGroup == 0, "the voices fill whole groups");
    const int16_t* tone = nullptr;
    size_t toneFrames = 0;
    std::vector<size_t> positions = std::vector<size_t>(kVoices);  // each voice's next frame
    std::vector<float> last = std::vector<float>(kVoices);         // each voice's share at the last frame
    bool fresh = true;                                             // no frame mixed yet: no ramp in the first
    // A fade to half over 100 s: 3030 steps of a 33 ms frame (a room of speed 30).
    static constexpr int kFadeSteps = 100000 / (1000 / 30);
    float gain = 1.0f, fadeStep = (0.5f - 1.0f) / float(kFadeSteps);
    int fadeSteps = kFadeSteps;
    std::vector<float> mix = std::vector<float>(kFrame);
    std::vector<int16_t> out = std::vector<int16_t>(size_t(kFrame) * 2);

    __attribute__((noinline)) void Run() {
        const float centre = std::cos(0.78539816f);  // a centred voice's share of each side
        if (fadeSteps > 0) {
            gain = std::clamp(gain + fadeStep, 0.0f, 1.0f);
            --fadeSteps;
        }
        const float to = gain * centre;
        if (fresh) std::fill(last.begin(), last.end(), to);
        fresh = false;
        std::fill(mix.begin(), mix.end(), 0.0f);
        float* __restrict m = mix.data();
        for (int v = 0; v < kVoices; v += kGroup) {
            const int16_t* in[kGroup];
            float from[kGroup], step[kGroup];
            for (int k = 0; k < kGroup; ++k) {
                in[k] = tone + positions[size_t(v + k)];  // a second holds a whole number of frames
                from[k] = last[size_t(v + k)];
                step[k] = (to - from[k]) / kRamp;
                last[size_t(v + k)] = to;
            }
            int i = 0;
            for (; i < kRamp; ++i) {
                float sum = m[i];
                for (int k = 0; k < kGroup; ++k) sum += float(in[k][i]) * (from[k] + step[k] * float(i));
                m[i] = sum;
            }
            for (; i < kFrame; ++i) {
                float sum = m[i];
                for (int k = 0; k < kGroup; ++k) sum += float(in[k][i]) * to;
                m[i] = sum;
            }
        }
        // Rounded to the nearest, halves to even (adding and taking away
        // 1.5 * 2^23 does it for this range), and clipped.
        const auto clip = [](float v) {
            v = std::clamp(v, -32768.0f, 32767.0f);
            return int16_t(int32_t((v + 12582912.0f) - 12582912.0f));
        };
        int16_t* __restrict o = out.data();
        for (int i = 0; i < kFrame; ++i) o[2 * i] = o[2 * i + 1] = clip(m[i]);
        for (size_t& p : positions) p = (p + kFrame) % toneFrames;
    }
};

// Runs both sides `frames` frames in step and compares their samples; the
// first difference is printed. Both sides move on by those frames.
static bool SameSamples(SPlainMix& plain, std::vector<int16_t>& rendered, int frames) {
    for (int f = 0; f < frames; ++f) {
        TickAndRender(rendered.data());
        plain.Run();
        for (size_t i = 0; i < rendered.size(); ++i) {
            if (rendered[i] != plain.out[i]) {
                std::fprintf(stderr, "bench_audio: frame %d, sample %zu: the device gives %d, the plain mix %d\n", f, i,
                             rendered[i], plain.out[i]);
                return false;
            }
        }
    }
    return true;
}

int main(int argc, char** argv) {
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

    // The same voices mixed by hand for the same output (see the top).
    std::vector<int16_t> tone(kRate);
    std::memcpy(tone.data(), wav.data() + 44, tone.size() * 2);
    SPlainMix plainMix;
    plainMix.tone = tone.data();
    plainMix.toneFrames = tone.size();

    // The frame's samples, rendered by the device after each tick.
    std::vector<int16_t> rendered(size_t(kFrame) * 2);
    if (argc == 3) {  // one side alone
        const std::string side = argv[1];
        const int frames = std::atoi(argv[2]);
        for (int i = 0; i < frames; ++i) {
            if (side == "tick")
                TickAndRender(rendered.data());
            else
                plainMix.Run();
        }
        Audio_ResetAll();
        AudioDevice_Close();
        return 0;
    }
    // Three seconds: the first frame, the ramps of the fade and the tone's
    // wrap from its end to its start.
    if (!SameSamples(plainMix, rendered, 90)) {
        std::fprintf(stderr, "bench_audio: the two sides do not make the same samples\n");
        Audio_ResetAll();
        AudioDevice_Close();
        return 1;
    }
    constexpr int kRounds = 200;
    volatile int32_t sink = 0;
    double tick = 1e30, plain = 1e30;
    for (int pass = 0; pass < 3; ++pass) {  // alternating: a busy moment falls on both
        tick = std::min(tick, Bench_Fastest(3, [&] {
                                  for (int i = 0; i < kRounds; ++i) {
                                      TickAndRender(rendered.data());
                                      sink = sink + rendered[size_t(i) % rendered.size()];
                                  }
                              }) / kRounds);
        plain = std::min(plain, Bench_Fastest(3, [&] {
                                    for (int i = 0; i < kRounds; ++i) {
                                        plainMix.Run();
                                        sink = sink + plainMix.out[size_t(i) % plainMix.out.size()];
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
