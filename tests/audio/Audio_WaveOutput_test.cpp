// What an output device plays has no gaps: a looping tone of each sound
// system (the audio system's voices, the older system's samples, a sync
// group) played through OpenAL Soft's wave-file output, at the device
// periods that real devices use, is written to the file without a run of
// silence inside it. The wave output plays in real time, as a sound card
// does, so the feeder's queue must hold more than the device takes at once;
// the loopback device (which renders on demand) cannot show this.
//
// The device's feeder must keep up in real time, which only a quiet machine
// can promise: the case runs when WF_TEST_ALONE=1 says that nothing else runs
// beside it (ctest runs its suite alone and sets it) and skips, saying so,
// otherwise (the program run whole, or beside other tests).
//
// Each case runs in a process of its own (OpenAL Soft reads its settings
// once a process): the test program starts itself again for the hidden case
// below, with the settings naming the wave file and the period.
#include <unistd.h>

#include <cstring>

#include "Audio_TestSupport.h"
#include "audio/Audio_Sync.h"
#include "audio/Sound_Main.h"
#include "support/Shell.h"

using namespace audiotest;

namespace {

constexpr double kToneHz = 1000;  // a whole number of cycles a second: the loop is seamless
constexpr int kPlayFrames = 18;   // game frames of 1/30 s played before the device closes

// The samples of a stereo float wave file, interleaved (empty when it is
// not one).
std::vector<float> WaveSamples(const std::vector<uint8_t>& b) {
    const auto u32 = [&b](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    const auto u16 = [&b](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) return {};
    bool stereoFloat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const size_t size = u32(at + 4), body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size())
            stereoFloat = u16(body + 2) == 2 && u16(body + 14) == 32;
        if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!stereoFloat) return {};
            // A device closed abruptly leaves the size unwritten: the rest
            // of the file is the data.
            const size_t end = size == 0 || body + size > b.size() ? b.size() : body + size;
            std::vector<float> out((end - body) / sizeof(float));
            std::memcpy(out.data(), &b[body], out.size() * sizeof(float));
            return out;
        }
        at = body + size + (size & 1);
    }
    return {};
}

// The frames from the first sounding frame to the last, and the longest run
// of silent frames (both channels exactly 0) between them.
struct SToneSpan {
    size_t frames = 0, longestSilence = 0;
};
SToneSpan Span(const std::vector<float>& stereo) {
    const size_t n = stereo.size() / 2;
    const auto silent = [&stereo](size_t i) { return stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f; };
    size_t first = 0, last = n;
    while (first < n && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    SToneSpan span;
    span.frames = last - first;
    for (size_t i = first, run = 0; i < last; ++i) {
        run = silent(i) ? run + 1 : 0;
        span.longestSilence = std::max(span.longestSilence, run);
    }
    return span;
}

// Plays the tone by one system on the output device, a game frame at a time.
void PlayToneOn(const std::string& system, const TempDir& dir) {
    Audio_ResetAll();
    Sound_Reset();
    LoadSave_SetGameDirectory(dir.path.c_str());
    std::vector<uint8_t> data;
    const auto addAsset = [&data](const std::vector<uint8_t>& bytes, bool compressed) {
        data = bytes;
        auto a = std::make_unique<CSoundAsset>();
        a->name = a->fileName = "tone";
        a->compressed = compressed;
        a->data = data.data();
        a->dataLength = uint32_t(data.size());
        CSoundAsset* raw = a.get();
        Audio().assets.push_back(std::move(a));
        Audio().names.emplace_back("tone");
        Audio().named.push_back(true);
        Audio_PrepareSound(raw, 0);
        return int32_t(Audio().assets.size() - 1);
    };
    if (system == "older") {
        Audio().newAudio = false;
        Sound_InitHardware(false);
        ASSERT_TRUE(Sound_Active());
        MakeTone(dir, "tone.wav", "wav", 1, 1.0, kToneHz, 8000);
        const int32_t snd = Sound_Add("tone.wav", 0, true);
        ASSERT_GE(snd, 0);
        Sound_Play("tone.wav", Sound_Get(snd)->soundId, true);
    } else {
        Audio().newAudio = true;
        Audio_Init(false);
        ASSERT_TRUE(Audio().initialised) << AudioDevice_LastError();
        if (system == "voice") {
            ASSERT_GE(Audio_PlaySimpleSound(addAsset(ToneWav(1, 1.0, kToneHz, 8000), false), 0, 1), 0);
        } else {
            const int32_t tone = addAsset(ReadBytes(MakeTone(dir, "tone.ogg", "ogg", 1, 1.0, kToneHz, 8000)), true);
            const int32_t group = SyncGroup_Create(true);
            ASSERT_GE(group, 0);
            ASSERT_EQ(SyncGroup_Play(group, tone), 0);
            SyncGroup_Start(group);
        }
    }
    for (int frame = 0; frame < kPlayFrames; ++frame) {
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 30));
        if (system == "older")
            Sound_Tick();
        else
            Audio_Tick();
    }
    if (system == "older") Sound_Quit();
    Sound_Reset();
    Audio_ResetAll();
    AudioDevice_Close();
}

// The case the test below starts in a process of its own.
TEST(AudioWaveOutput, DISABLED_PlayTone) {
    const char* system = std::getenv("WF_TEST_WAVE_SYSTEM");
    ASSERT_NE(system, nullptr);
    TempDir dir;
    PlayToneOn(system, dir);
}

TEST(AudioWaveOutput, ALoopingToneHasNoGapsAtAnyDevicePeriod) {
    if (!HaveOggenc()) GTEST_SKIP() << "oggenc is not installed";
    const char* alone = std::getenv("WF_TEST_ALONE");
    if (alone == nullptr || std::string(alone) != "1")
        GTEST_SKIP() << "plays in real time and needs the processor to itself: run alone, as ctest runs it, "
                        "with WF_TEST_ALONE=1";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const struct {
        const char* system;
        int period;  // frames the device mixes at once
    } cases[] = {
        {"voice", 1024}, {"voice", 2048}, {"older", 1024}, {"older", 2048}, {"sync", 1024}, {"sync", 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " at period " + std::to_string(c.period));
        TempDir dir;
        const std::string wave = dir.File("out.wav"), settings = dir.File("alsoft.conf");
        std::ofstream(settings) << "[general]\nfrequency = " << kRate << "\nperiod_size = " << c.period
                                << "\nperiods = 3\nchannels = stereo\nsample-type = float32\n[wave]\nfile = " << wave
                                << "\n";
        const RunResult run = RunCommand(
            "ALSOFT_DRIVERS=wave ALSOFT_CONF=" + Quote(settings) + " WF_TEST_WAVE_SYSTEM=" + c.system + " " +
            Quote(self) + " --gtest_also_run_disabled_tests --gtest_filter=AudioWaveOutput.DISABLED_PlayTone");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<float> samples = WaveSamples(ReadBytes(wave));
        ASSERT_FALSE(samples.empty()) << "no stereo float wave file was written";
        const SToneSpan span = Span(samples);
        // Most of the time played (the device starts and stops around it).
        EXPECT_GT(span.frames, size_t(kRate) * kPlayFrames / 30 / 2);
        // A 1 kHz tone is exactly 0 on both sides at most at a lone frame.
        EXPECT_LE(span.longestSilence, 1u) << "a gap of " << span.longestSilence << " frames";
    }
}

}  // namespace
