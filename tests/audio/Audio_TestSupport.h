// Helpers of the audio tests: tones made at test time (tone_tool.py), the
// loopback device with the audio system started on it, rendering what it
// plays, and measures of the rendered samples.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "foundation/LoadSave.h"
#include "platform/audio/Audio_Device.h"
#include "support/Shell.h"

namespace audiotest {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/wf_audio_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code e;
        fs::remove_all(path, e);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool HaveOggenc() { return std::system("command -v oggenc >/dev/null 2>&1") == 0; }

// A WAV image of a sine of freq Hz at the amplitude, 16-bit, every channel
// alike.
inline std::vector<uint8_t> ToneWav(int channels, double seconds, double freq, int amplitude, int rate = kRate) {
    const uint32_t frames = uint32_t(std::lround(rate * seconds));
    const uint32_t bytes = frames * uint32_t(channels) * 2;
    std::vector<uint8_t> w;
    auto u32 = [&w](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&w](uint32_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    u32(36 + bytes);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * freq * i / rate)));
        for (int c = 0; c < channels; ++c) u16(uint16_t(v));
    }
    return w;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes a tone file (kind "wav", or "ogg" encoded by oggenc) and answers
// its path.
inline std::string MakeTone(const TempDir& dir, const std::string& name, const char* kind, int channels, double seconds,
                            double freq, int amplitude, int rate = kRate) {
    const std::string out = dir.File(name);
    if (std::string(kind) == "wav") {
        WriteBytes(out, ToneWav(channels, seconds, freq, amplitude, rate));
        return out;
    }
    const std::string wav = out + ".src.wav";
    WriteBytes(wav, ToneWav(channels, seconds, freq, amplitude, rate));
    const std::string command = "oggenc -Q -q 6 -o " + Quote(out) + " " + Quote(wav);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
}

// The sample frames of an Ogg file by an independent decoder (oggdec).
inline int64_t OggdecFrames(const TempDir& dir, const std::string& ogg, int channels) {
    const std::string wav = ogg + ".ref.wav";
    const std::string command = "oggdec -Q -o " + Quote(wav) + " " + Quote(ogg);
    if (std::system(command.c_str()) != 0) return -1;
    const std::vector<uint8_t> bytes = ReadBytes(wav);
    // A plain 44-byte header from oggdec.
    return bytes.size() > 44 ? int64_t(bytes.size() - 44) / (2 * channels) : -1;
}

// The loopback device with the audio system started on it (new audio on).
class LoopbackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Audio_ResetAll();
        ASSERT_TRUE(AudioDevice_OpenLoopback(kRate)) << AudioDevice_LastError();
        Audio().newAudio = true;
        Audio().noAudio = false;
        Audio_Init(false);
        ASSERT_TRUE(Audio().initialised);
        m_gameDir = LoadSave_GetGameDirectory();
        LoadSave_SetGameDirectory(dir.path.c_str());
    }
    void TearDown() override {
        Audio_ResetAll();
        AudioDevice_Close();
        Audio().newAudio = false;
        Audio().noAudio = false;
        LoadSave_SetGameDirectory(m_gameDir.c_str());
        m_data.clear();
    }

    // Adds an asset of the kind from a file's bytes (group 0) and prepares
    // it; answers its index. A streamed sound names the file by fileName.
    int32_t AddSound(const std::string& path, int kind, const std::string& name = "snd",
                     const std::string& fileName = "") {
        SAudioState& s = Audio();
        auto a = std::make_unique<CSoundAsset>();
        a->name = name;
        a->fileName = fileName.empty() ? fs::path(path).filename().string() : fileName;
        a->streamed = kind >= 1 && kind <= 100;
        a->compressed = a->streamed || kind == 102;
        a->decompressOnLoad = kind == 103;
        if (!a->streamed) {
            m_data.push_back(std::make_unique<std::vector<uint8_t>>(ReadBytes(path)));
            a->data = m_data.back()->data();
            a->dataLength = uint32_t(m_data.back()->size());
        } else {
            a->data = reinterpret_cast<const uint8_t*>("");  // streamed sounds have no entry bytes
        }
        CSoundAsset* raw = a.get();
        s.assets.push_back(std::move(a));
        s.names.push_back(name);
        s.named.push_back(true);
        Audio_PrepareSound(raw, 0);
        return int32_t(s.assets.size() - 1);
    }

    // Waits until every channel that feeds a voice has started it and
    // refilled (no processed buffer left), so that rendering never runs dry;
    // voices whose channels have stopped are retired meanwhile.
    static void WaitFed() {
        const SAudioState& s = Audio();
        for (int spins = 0; spins < 4000; ++spins) {
            OggAudio_Update();
            bool fed = true;
            for (const auto& v : s.voices)
                if (v->active && v->oggPlayed && !OggAudio_ChannelSettled(v->sourceIndex)) fed = false;
            if (fed) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Rendering on would run a channel dry: say so here rather than in
        // whatever the output then fails to match.
        ADD_FAILURE() << "a streaming channel was not refilled within 4000 polls";
    }

    // Renders frames of stereo output; with ticks, an audio tick runs every
    // 1470 frames (a frame of a 30-step room). Streaming channels are kept
    // fed between pieces.
    std::vector<int16_t> Render(int frames, bool ticks = false) {
        std::vector<int16_t> out(size_t(frames) * 2);
        int done = 0;
        while (done < frames) {
            WaitFed();
            const int n = std::min(frames - done, 1470);
            AudioDevice_Render(out.data() + size_t(done) * 2, n);
            done += n;
            if (ticks) Audio_Tick();
        }
        return out;
    }

    TempDir dir;

private:
    std::string m_gameDir;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_data;
};

// The left channel of interleaved stereo.
inline std::vector<int16_t> Left(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> l(stereo.size() / 2);
    for (size_t i = 0; i < l.size(); ++i) l[i] = stereo[2 * i];
    return l;
}
inline std::vector<int16_t> Right(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> r(stereo.size() / 2);
    for (size_t i = 0; i < r.size(); ++i) r[i] = stereo[2 * i + 1];
    return r;
}

inline double Rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Rising zero crossings per second over [from, to), with a little
// hysteresis so that the output's dither around silence counts for nothing.
inline double Frequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    int crossings = 0;
    int side = 0;
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i) {
        if (s[i] < -32) side = -1;
        if (s[i] > 32) {
            if (side < 0) ++crossings;
            side = 1;
        }
    }
    return crossings * double(kRate) / double(to - from);
}

// The index after the last sample louder than the threshold (0 for silence).
inline size_t SoundEnd(const std::vector<int16_t>& s, int threshold = 64) {
    for (size_t i = s.size(); i > 0; --i)
        if (std::abs(s[i - 1]) > threshold) return i;
    return 0;
}

}  // namespace audiotest
