// The sound device's two backends: the null device while no device is open,
// the mixer (here on the loopback device and OpenAL Soft's null output)
// from an open to the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio_Device.h"
#include "support/Restore.h"

namespace {

TEST(AudioDeviceBackend, TheNullDeviceStandsInWhileNoDeviceIsOpen) {
    AudioDevice_Close();
    IAudioDevice& none = AudioDevice();
    EXPECT_EQ(&none, &AudioDevice_Null());
    EXPECT_FALSE(none.HasContext());
    // It makes nothing, reports that, and leaves every answer as it was given.
    uint32_t ids[2] = {7, 7};
    none.GenSources(2, ids);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u);
    none.GenBuffers(1, ids);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(none.GetError(), AUD_INVALID_OPERATION);
    EXPECT_FALSE(none.IsBuffer(1));
    EXPECT_FALSE(none.IsSource(1));
    int32_t state = AUD_INITIAL;
    none.SourcePlay(1);
    none.GetSourcei(1, AUD_SOURCE_STATE, &state);
    EXPECT_EQ(state, AUD_INITIAL);
    float gain = 0.25f;
    none.GetSourcef(1, AUD_GAIN, &gain);
    EXPECT_EQ(gain, 0.25f);

    // An open device replaces it until the close.
    ASSERT_TRUE(AudioDevice_OpenLoopback(44100)) << AudioDevice_LastError();
    IAudioDevice& open = AudioDevice();
    EXPECT_NE(&open, &none);
    EXPECT_TRUE(open.HasContext());
    EXPECT_EQ(open.GetError(), AUD_NO_ERROR);
    uint32_t source = 0, buffer = 0;
    open.GenSources(1, &source);
    open.GenBuffers(1, &buffer);
    EXPECT_NE(source, 0u);
    EXPECT_TRUE(open.IsSource(source));
    EXPECT_TRUE(open.IsBuffer(buffer));
    const std::vector<int16_t> pcm(4410, 8000);  // a tenth of a second of a constant level
    open.BufferData(buffer, AUD_FORMAT_MONO16, pcm.data(), int(pcm.size() * 2), 44100);
    int32_t size = 0, bits = 0;
    open.GetBufferi(buffer, AUD_SIZE, &size);
    open.GetBufferi(buffer, AUD_BITS, &bits);
    EXPECT_EQ(size, 8820);
    EXPECT_EQ(bits, 16);
    open.Sourcei(source, AUD_BUFFER, int32_t(buffer));
    open.Sourcef(source, AUD_GAIN, 0.5f);
    open.GetSourcef(source, AUD_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    open.SourcePlay(source);
    open.GetSourcei(source, AUD_SOURCE_STATE, &state);
    EXPECT_EQ(state, AUD_PLAYING);
    std::vector<int16_t> out(2 * 1000);
    AudioDevice_Render(out.data(), 1000);
    const auto loudest = [](const std::vector<int16_t>& s) {
        int most = 0;
        for (int16_t v : s) most = std::max(most, std::abs(int(v)));
        return most;
    };
    EXPECT_GT(loudest(out), 1000);
    EXPECT_EQ(open.GetError(), AUD_NO_ERROR);

    AudioDevice_Close();
    EXPECT_EQ(&AudioDevice(), &none);
    std::fill(out.begin(), out.end(), int16_t(1));
    AudioDevice_Render(out.data(), 1000);
    EXPECT_EQ(loudest(out), 0);
}

// The settings sent every frame (a source's gain, position and velocity, the
// listener's position, velocity and orientation) take a new value, and a
// repeat of the value they have hides no error an earlier call left; a value
// that is not a number is refused as OpenAL refuses it.
TEST(AudioDeviceBackend, PerFrameSettingsTakeChangesAndKeepEarlierErrors) {
    ASSERT_TRUE(AudioDevice_OpenLoopback(44100)) << AudioDevice_LastError();
    IAudioDevice& open = AudioDevice();
    uint32_t source = 0;
    open.GenSources(1, &source);
    ASSERT_NE(source, 0u);
    constexpr int kInvalidName = 0xA001, kInvalidValue = 0xA003;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using FSet = std::function<void(float)>;
    const struct {
        const char* what;
        FSet set;
    } cases[] = {
        {"source gain", [&](float v) { open.Sourcef(source, AUD_GAIN, v); }},
        {"source position", [&](float v) { open.Source3f(source, AUD_POSITION, 1, v, 3); }},
        {"source velocity", [&](float v) { open.Source3f(source, AUD_VELOCITY, v, 0, 0); }},
        {"listener position", [&](float v) { open.Listener3f(AUD_POSITION, 0, 0, v); }},
        {"listener velocity", [&](float v) { open.Listener3f(AUD_VELOCITY, v, v, v); }},
        {"listener orientation",
         [&](float v) {
             const float o[6] = {0, 0, 1, 0, v, 0};
             open.Listenerfv(AUD_ORIENTATION, o);
         }},
    };
    for (const auto& c : cases) {
        c.set(0.5f);
        EXPECT_EQ(open.GetError(), AUD_NO_ERROR) << c.what;
        open.Sourcef(0xDEAD, AUD_PITCH, 1);  // no such source
        c.set(0.5f);
        EXPECT_EQ(open.GetError(), kInvalidName) << c.what;
        c.set(nan);
        EXPECT_EQ(open.GetError(), kInvalidValue) << c.what;
        c.set(0.5f);
        EXPECT_EQ(open.GetError(), AUD_NO_ERROR) << c.what;
    }
    float gain = 0;
    open.Sourcef(source, AUD_GAIN, 0.25f);
    open.GetSourcef(source, AUD_GAIN, &gain);
    EXPECT_EQ(gain, 0.25f);
    open.Sourcef(source, AUD_GAIN, 0.25f);
    open.Sourcef(source, AUD_GAIN, 0.75f);
    open.GetSourcef(source, AUD_GAIN, &gain);
    EXPECT_EQ(gain, 0.75f);
    // A query of a source that does not exist is an error of its own.
    open.Sourcef(0xDEAD, AUD_GAIN, 0.75f);
    EXPECT_EQ(open.GetError(), kInvalidName);
    open.DeleteSources(1, &source);
    AudioDevice_Close();
}

// On an output device the mix goes on by itself: a short sound played
// through it comes to its end and stops, with nothing rendered by hand.
TEST(AudioDeviceBackend, AnOutputDevicePlaysSoundsToTheirEnd) {
    RestoreEnv nullOutput{"ALSOFT_DRIVERS", "null"};
    ASSERT_TRUE(AudioDevice_Open()) << AudioDevice_LastError();
    IAudioDevice& open = AudioDevice();
    EXPECT_NE(&open, &AudioDevice_Null());
    uint32_t source = 0, buffer = 0;
    open.GenSources(1, &source);
    open.GenBuffers(1, &buffer);
    const std::vector<int16_t> pcm(2205, 8000);  // 50 ms at 44.1 kHz
    open.BufferData(buffer, AUD_FORMAT_MONO16, pcm.data(), int(pcm.size() * 2), 44100);
    open.Sourcei(source, AUD_BUFFER, int32_t(buffer));
    open.SourcePlay(source);
    int32_t state = AUD_PLAYING;
    // However slow the machine, the sound ends within this.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state == AUD_PLAYING && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        open.GetSourcei(source, AUD_SOURCE_STATE, &state);
    }
    EXPECT_EQ(state, AUD_STOPPED);
    EXPECT_EQ(open.GetError(), AUD_NO_ERROR);
    AudioDevice_Close();
    EXPECT_EQ(&AudioDevice(), &AudioDevice_Null());
}

// A run that ends by exit with an output device open (a fatal error) ends
// with its own exit code: the output's feeder is stopped on the way out.
TEST(AudioDeviceBackend, AnExitWithAnOutputDeviceOpenEndsCleanly) {
    RestoreEnv nullOutput{"ALSOFT_DRIVERS", "null"};
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!AudioDevice_Open()) std::_Exit(9);
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
