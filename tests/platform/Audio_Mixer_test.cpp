// The mixer behind the sound device: its sources and buffers answer as
// OpenAL's do (states, errors, queues, offsets), and what it mixes is each
// playing source's samples at its gains and pitch, summed and clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio_Mixer.h"

namespace {

constexpr int kRate = 8000;

// A mixer with one source and helpers to make buffers and mix.
class AudioMixer : public ::testing::Test {
protected:
    // The listener's gain makes a centred source heard at its samples' own
    // level (whatever the placing rule's centre level is).
    AudioMixer() : mixer(kRate) { mixer.Listenerf(AUD_GAIN, kUnity); }

    uint32_t NewSource() {
        uint32_t id = 0;
        mixer.GenSources(1, &id);
        return id;
    }
    uint32_t Buffer(const std::vector<int16_t>& samples, int format = AUD_FORMAT_MONO16, int rate = kRate) {
        uint32_t id = 0;
        mixer.GenBuffers(1, &id);
        mixer.BufferData(id, format, samples.data(), int(samples.size() * sizeof(int16_t)), rate);
        return id;
    }
    // A mono buffer of frames whose samples count up from `from` (each frame
    // tells where it was read).
    uint32_t Ramp(int frames, int from = 1) {
        std::vector<int16_t> s(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(from + i);
        return Buffer(s);
    }
    // The next frames mixed: left channel only, or both interleaved.
    std::vector<int16_t> MixBoth(int frames) {
        std::vector<int16_t> out(2 * size_t(frames), int16_t(0x5555));
        mixer.Mix(out.data(), frames);
        return out;
    }
    std::vector<int16_t> MixLeft(int frames) {
        const std::vector<int16_t> both = MixBoth(frames);
        std::vector<int16_t> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) left[size_t(i)] = both[2 * size_t(i)];
        return left;
    }
    int32_t Int(uint32_t source, int param) {
        int32_t v = -12345;
        mixer.GetSourcei(source, param, &v);
        return v;
    }
    // The left channel's gain the placing rule gives a source of gain 1 at
    // the listener's place, with the listener's gain at 1.
    static float Centred() {
        SSpatialSource s;
        s.relative = true;
        return Audio_Spatialize(s, SSpatialListener{}, AUD_INVERSE_DISTANCE_CLAMPED).left;
    }
    const float kUnity = 1.0f / Centred();
    // A source at the listener's place (heard centred, at its gain).
    uint32_t CentredSource() {
        const uint32_t s = NewSource();
        mixer.Sourcei(s, AUD_SOURCE_RELATIVE, AUD_TRUE);
        return s;
    }

    CMixerDevice mixer;
};

// Plays, pauses, stops and restarts take a source through OpenAL's states,
// each keeping or resetting the play position as OpenAL does.
TEST_F(AudioMixer, SourceStatesFollowPlayPauseAndStop) {
    const uint32_t buffer = Ramp(1000);
    const struct {
        const char* steps;  // p play, a pause, s stop, m mix 100 frames
        int state;
        int offset;  // sample offset afterwards
    } cases[] = {
        {"", AUD_INITIAL, 0},
        {"a", AUD_INITIAL, 0},  // a pause of a source not playing does nothing
        {"s", AUD_INITIAL, 0},  // a stop of an initial source leaves it initial
        {"p", AUD_PLAYING, 0},
        {"pm", AUD_PLAYING, 100},
        {"pmam", AUD_PAUSED, 100},    // a paused source does not advance
        {"pmamp", AUD_PLAYING, 100},  // a play resumes where it paused
        {"pmmp", AUD_PLAYING, 0},     // a play of a playing source starts again
        {"pms", AUD_STOPPED, 0},
        {"pmsm", AUD_STOPPED, 0},
        {"pmspm", AUD_PLAYING, 100},      // a play of a stopped source starts from the start
        {"pmmmmmmmmmm", AUD_STOPPED, 0},  // played to its end
        {"pmamsa", AUD_STOPPED, 0},
    };
    for (const auto& c : cases) {
        const uint32_t s = NewSource();
        mixer.Sourcei(s, AUD_BUFFER, int32_t(buffer));
        for (const char* step = c.steps; *step != 0; ++step) {
            if (*step == 'p') mixer.SourcePlay(s);
            if (*step == 'a') mixer.SourcePause(s);
            if (*step == 's') mixer.SourceStop(s);
            if (*step == 'm') MixBoth(100);
        }
        EXPECT_EQ(Int(s, AUD_SOURCE_STATE), c.state) << c.steps;
        EXPECT_EQ(Int(s, AUD_SAMPLE_OFFSET), c.offset) << c.steps;
        EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR) << c.steps;
        mixer.DeleteSources(1, &s);
    }
    // A source with nothing to play stops at once.
    const uint32_t empty = NewSource();
    mixer.SourcePlay(empty);
    EXPECT_EQ(Int(empty, AUD_SOURCE_STATE), AUD_STOPPED);
}

// Every refused call leaves OpenAL's error code, the first kept until read,
// and changes nothing.
TEST_F(AudioMixer, RefusedCallsReportOpenALsErrors) {
    const uint32_t s = NewSource(), inUse = Ramp(100), spare = Ramp(100);
    const uint32_t playing = NewSource();
    mixer.Sourcei(playing, AUD_BUFFER, int32_t(inUse));
    mixer.SourcePlay(playing);
    const uint32_t queued = NewSource();
    mixer.SourceQueueBuffers(queued, 1, &spare);
    const uint32_t unknown = 0xDEAD;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int16_t pcm[3] = {1, 2, 3};
    uint32_t out[2] = {0, 0};
    const struct {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"play of an unknown source", [&] { mixer.SourcePlay(unknown); }, AUD_INVALID_NAME},
        {"source 0", [&] { mixer.Sourcef(0, AUD_GAIN, 1); }, AUD_INVALID_NAME},
        {"query of an unknown source", [&] { Int(unknown, AUD_SOURCE_STATE); }, AUD_INVALID_NAME},
        {"stop of a list naming an unknown source",
         [&] {
             const uint32_t list[2] = {playing, unknown};
             mixer.SourceStopv(2, list);
         },
         AUD_INVALID_NAME},
        {"delete of an unknown source", [&] { mixer.DeleteSources(1, &unknown); }, AUD_INVALID_NAME},
        {"an unknown parameter", [&] { mixer.Sourcef(s, AUD_BUFFERS_QUEUED, 1); }, AUD_INVALID_ENUM},
        {"a query of an unknown parameter", [&] { Int(s, AUD_FREQUENCY); }, AUD_INVALID_ENUM},
        {"a gain that is not a number", [&] { mixer.Sourcef(s, AUD_GAIN, nan); }, AUD_INVALID_VALUE},
        {"a negative gain", [&] { mixer.Sourcef(s, AUD_GAIN, -1); }, AUD_INVALID_VALUE},
        {"a negative pitch", [&] { mixer.Sourcef(s, AUD_PITCH, -1); }, AUD_INVALID_VALUE},
        {"a negative distance", [&] { mixer.Sourcef(s, AUD_REFERENCE_DISTANCE, -1); }, AUD_INVALID_VALUE},
        {"a position not a number", [&] { mixer.Source3f(s, AUD_POSITION, 0, nan, 0); }, AUD_INVALID_VALUE},
        {"looping of 2", [&] { mixer.Sourcei(s, AUD_LOOPING, 2); }, AUD_INVALID_VALUE},
        {"looping beyond any integer", [&] { mixer.Sourcef(s, AUD_LOOPING, 1e20f); }, AUD_INVALID_VALUE},
        {"an unknown buffer attached", [&] { mixer.Sourcei(s, AUD_BUFFER, 0xBEEF); }, AUD_INVALID_VALUE},
        {"a buffer attached while playing", [&] { mixer.Sourcei(playing, AUD_BUFFER, int32_t(spare)); },
         AUD_INVALID_OPERATION},
        {"a queue on a static buffer", [&] { mixer.SourceQueueBuffers(playing, 1, &spare); }, AUD_INVALID_OPERATION},
        {"an unknown buffer queued", [&] { mixer.SourceQueueBuffers(s, 1, &unknown); }, AUD_INVALID_NAME},
        {"a buffer of another format queued",
         [&] {
             const uint32_t stereo = Buffer({1, 2}, AUD_FORMAT_STEREO16);
             mixer.SourceQueueBuffers(queued, 1, &stereo);
         },
         AUD_INVALID_OPERATION},
        {"more unqueued than processed", [&] { mixer.SourceUnqueueBuffers(queued, 1, out); }, AUD_INVALID_VALUE},
        {"an unqueue from a static source", [&] { mixer.SourceUnqueueBuffers(playing, 1, out); }, AUD_INVALID_VALUE},
        {"a seek past the end", [&] { mixer.Sourcei(playing, AUD_SAMPLE_OFFSET, 100); }, AUD_INVALID_VALUE},
        {"a negative offset", [&] { mixer.Sourcef(playing, AUD_SEC_OFFSET, -0.5f); }, AUD_INVALID_VALUE},
        {"data for an unknown buffer", [&] { mixer.BufferData(unknown, AUD_FORMAT_MONO16, pcm, 6, kRate); },
         AUD_INVALID_NAME},
        {"an unknown format", [&] { mixer.BufferData(spare, 0x1234, pcm, 6, kRate); }, AUD_INVALID_ENUM},
        {"half a frame", [&] { mixer.BufferData(spare, AUD_FORMAT_STEREO16, pcm, 6, kRate); }, AUD_INVALID_VALUE},
        {"a rate of 0", [&] { mixer.BufferData(spare, AUD_FORMAT_MONO16, pcm, 6, 0); }, AUD_INVALID_VALUE},
        {"data for a buffer in use", [&] { mixer.BufferData(inUse, AUD_FORMAT_MONO16, pcm, 6, kRate); },
         AUD_INVALID_OPERATION},
        {"delete of a buffer in use", [&] { mixer.DeleteBuffers(1, &inUse); }, AUD_INVALID_OPERATION},
        {"delete of a queued buffer", [&] { mixer.DeleteBuffers(1, &spare); }, AUD_INVALID_OPERATION},
        {"delete of an unknown buffer", [&] { mixer.DeleteBuffers(1, &unknown); }, AUD_INVALID_NAME},
        {"an unknown buffer query",
         [&] {
             int32_t v = 0;
             mixer.GetBufferi(spare, AUD_GAIN, &v);
         },
         AUD_INVALID_ENUM},
        {"a negative listener gain", [&] { mixer.Listenerf(AUD_GAIN, -1); }, AUD_INVALID_VALUE},
        {"a listener orientation not a number",
         [&] {
             const float o[6] = {0, 0, 1, 0, nan, 0};
             mixer.Listenerfv(AUD_ORIENTATION, o);
         },
         AUD_INVALID_VALUE},
        {"an unknown listener parameter", [&] { mixer.Listenerf(AUD_PITCH, 1); }, AUD_INVALID_ENUM},
        {"an unknown distance model", [&] { mixer.DistanceModel(0xD007); }, AUD_INVALID_VALUE},
        {"too many sources",
         [&] {
             std::vector<uint32_t> ids(CMixerDevice::kMaxSources);
             mixer.GenSources(int(ids.size()), ids.data());
         },
         AUD_INVALID_VALUE},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mixer.GetError(), AUD_NO_ERROR) << c.what;
        c.call();
        // A later refusal of another kind does not replace the first.
        mixer.Sourcef(s, AUD_GAIN, -2);
        EXPECT_EQ(mixer.GetError(), c.error) << c.what;
    }
    // Nothing refused changed anything.
    EXPECT_EQ(Int(playing, AUD_SOURCE_STATE), AUD_PLAYING);
    EXPECT_EQ(Int(playing, AUD_BUFFER), int32_t(inUse));
    EXPECT_EQ(Int(queued, AUD_BUFFERS_QUEUED), 1);
    EXPECT_TRUE(mixer.IsBuffer(inUse));
    float gain = 0;
    mixer.GetSourcef(s, AUD_GAIN, &gain);
    EXPECT_EQ(gain, 1.0f);
    int32_t size = 0;
    mixer.GetBufferi(inUse, AUD_SIZE, &size);
    EXPECT_EQ(size, 200);
    uint32_t ids[3] = {};
    mixer.GenSources(3, ids);
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR) << "no source was made by the refused call";
}

// A queue plays its buffers in turn; those played to their end count as
// processed and can be taken off, and a stopped source has processed all.
TEST_F(AudioMixer, QueuesReportProcessedBuffersAndUnqueueThem) {
    const uint32_t s = NewSource();
    const uint32_t buffers[3] = {Ramp(100, 1), Ramp(100, 1001), Ramp(100, 2001)};
    mixer.SourceQueueBuffers(s, 3, buffers);
    EXPECT_EQ(Int(s, AUD_BUFFERS_QUEUED), 3);
    EXPECT_EQ(Int(s, AUD_BUFFERS_PROCESSED), 0);
    EXPECT_EQ(Int(s, AUD_BUFFER), int32_t(buffers[0]));
    mixer.SourcePlay(s);
    struct SStep {
        int mix;
        int processed, offset, buffer;  // buffer: index into buffers, -1 none
        int state;
    };
    for (const SStep& step : {SStep{50, 0, 50, 0, AUD_PLAYING}, SStep{50, 1, 100, 1, AUD_PLAYING},
                              SStep{120, 2, 220, 2, AUD_PLAYING}, SStep{100, 3, 0, -1, AUD_STOPPED}}) {
        MixBoth(step.mix);
        EXPECT_EQ(Int(s, AUD_BUFFERS_PROCESSED), step.processed) << step.offset;
        EXPECT_EQ(Int(s, AUD_SAMPLE_OFFSET), step.offset);
        EXPECT_EQ(Int(s, AUD_BUFFER), step.buffer < 0 ? 0 : int32_t(buffers[step.buffer]));
        EXPECT_EQ(Int(s, AUD_SOURCE_STATE), step.state);
    }
    uint32_t taken[3] = {};
    mixer.SourceUnqueueBuffers(s, 2, taken);
    EXPECT_EQ(taken[0], buffers[0]);
    EXPECT_EQ(taken[1], buffers[1]);
    EXPECT_EQ(Int(s, AUD_BUFFERS_QUEUED), 1);
    // Queued again and played: the queue goes on from its new head; an
    // unqueue while playing takes what is done and moves the offset.
    mixer.SourceQueueBuffers(s, 2, taken);
    mixer.SourcePlay(s);
    EXPECT_EQ(MixLeft(1)[0], 2001);
    MixBoth(149);
    EXPECT_EQ(Int(s, AUD_BUFFERS_PROCESSED), 1);
    mixer.SourceUnqueueBuffers(s, 1, taken);
    EXPECT_EQ(taken[0], buffers[2]);
    EXPECT_EQ(Int(s, AUD_SAMPLE_OFFSET), 50);
    EXPECT_EQ(MixLeft(1)[0], 51);
    // A stop: the whole queue is processed.
    mixer.SourceStop(s);
    EXPECT_EQ(Int(s, AUD_BUFFERS_PROCESSED), 2);
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// Offsets, in seconds or frames, read where a source plays; set while it
// plays they seek, set before a play they are where it starts.
TEST_F(AudioMixer, OffsetsReadAndSeekThePlayPosition) {
    const uint32_t s = CentredSource();
    const uint32_t buffers[2] = {Ramp(kRate / 2, 1), Ramp(kRate / 2, 1 + kRate / 2)};  // 1 s in two
    mixer.SourceQueueBuffers(s, 2, buffers);
    const auto heard = [&] { return long(MixLeft(1)[0]); };  // the frame number heard next, from 1
    const struct {
        const char* what;
        int param;
        float value;
        bool beforePlay;
        long next;  // the next frame heard
    } cases[] = {
        {"seconds, playing", AUD_SEC_OFFSET, 0.25f, false, kRate / 4 + 1},
        {"seconds into the second buffer", AUD_SEC_OFFSET, 0.75f, false, kRate * 3 / 4 + 1},
        {"frames, playing", AUD_SAMPLE_OFFSET, 1234, false, 1235},
        {"seconds before the play", AUD_SEC_OFFSET, 0.5f, true, kRate / 2 + 1},
        {"frames before the play", AUD_SAMPLE_OFFSET, 10, true, 11},
        {"past the end before the play: from the start", AUD_SAMPLE_OFFSET, float(kRate * 2), true, 1},
    };
    for (const auto& c : cases) {
        mixer.SourceStop(s);
        if (!c.beforePlay) {
            mixer.SourcePlay(s);
            MixBoth(17);
        }
        EXPECT_EQ(Int(s, AUD_SAMPLE_OFFSET), c.beforePlay ? 0 : 17) << c.what;
        mixer.Sourcef(s, c.param, c.value);
        if (c.beforePlay) mixer.SourcePlay(s);
        int32_t frames = 0;
        float seconds = 0;
        mixer.GetSourcei(s, AUD_SAMPLE_OFFSET, &frames);
        mixer.GetSourcef(s, AUD_SEC_OFFSET, &seconds);
        EXPECT_EQ(frames + 1, c.next) << c.what;
        EXPECT_NEAR(seconds, double(c.next - 1) / kRate, 1e-6) << c.what;
        EXPECT_EQ(heard(), c.next) << c.what;
        EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR) << c.what;
    }
    // A stop forgets an offset set before the play.
    mixer.SourceStop(s);
    mixer.Sourcei(s, AUD_SAMPLE_OFFSET, 100);
    mixer.SourceStop(s);
    mixer.SourcePlay(s);
    EXPECT_EQ(heard(), 1);
}

// A looping source goes back to its start at the end, with no gap; without
// looping it ends there.
TEST_F(AudioMixer, LoopingWrapsWithoutAGap) {
    for (const bool loop : {true, false}) {
        const uint32_t s = CentredSource();
        mixer.Sourcei(s, AUD_BUFFER, int32_t(Ramp(100)));
        mixer.Sourcei(s, AUD_LOOPING, loop ? AUD_TRUE : AUD_FALSE);
        mixer.SourcePlay(s);
        const std::vector<int16_t> out = MixLeft(250);
        for (int i = 0; i < 250; ++i) {
            const long expected = loop || i < 100 ? i % 100 + 1 : 0;
            ASSERT_EQ(out[size_t(i)], expected) << "frame " << i << " loop " << loop;
        }
        EXPECT_EQ(Int(s, AUD_SOURCE_STATE), loop ? AUD_PLAYING : AUD_STOPPED);
        EXPECT_EQ(Int(s, AUD_SAMPLE_OFFSET), loop ? 50 : 0);
        mixer.DeleteSources(1, &s);
    }
}

// The pitch and a buffer's own rate set how fast it plays: pitch 2 halves its
// length, a buffer at half the output's rate doubles it; in between, frames
// are interpolated.
TEST_F(AudioMixer, PitchAndRateSetTheLength) {
    const struct {
        float pitch;
        int rate;
        int heard;  // frames heard of a 1000-frame buffer
    } cases[] = {
        {1.0f, kRate, 1000}, {2.0f, kRate, 500}, {0.5f, kRate, 2000}, {1.0f, kRate / 2, 2000}, {2.0f, kRate * 2, 250},
    };
    std::vector<int16_t> level(1000, 10000);
    for (const auto& c : cases) {
        const uint32_t s = CentredSource(), b = Buffer(level, AUD_FORMAT_MONO16, c.rate);
        mixer.Sourcei(s, AUD_BUFFER, int32_t(b));
        mixer.Sourcef(s, AUD_PITCH, c.pitch);
        mixer.SourcePlay(s);
        const std::vector<int16_t> out = MixLeft(3000);
        const auto heard = std::count_if(out.begin(), out.end(), [](int16_t v) { return v != 0; });
        EXPECT_NEAR(double(heard), c.heard, 1) << c.pitch << " at " << c.rate;
        EXPECT_EQ(Int(s, AUD_SOURCE_STATE), AUD_STOPPED);
        mixer.DeleteSources(1, &s);
        mixer.DeleteBuffers(1, &b);
    }
    // Half speed: every other frame lies halfway between two.
    const uint32_t s = CentredSource();
    mixer.Sourcei(s, AUD_BUFFER, int32_t(Ramp(10, 100)));
    mixer.Sourcef(s, AUD_PITCH, 0.5f);
    mixer.SourcePlay(s);
    const std::vector<int16_t> out = MixLeft(6);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[size_t(i)], 100 + 0.5 * i, 0.6) << i;
}

// Between a buffer's last frame and the next one heard (the next queued
// buffer's first, the same buffer's first when it loops, silence at the end)
// a slowed source interpolates as anywhere else.
TEST_F(AudioMixer, InterpolationReadsAcrossBufferAndLoopEnds) {
    const struct {
        const char* what;
        bool queue, loop;
        double between;  // halfway from the last frame (100) to what follows
    } cases[] = {
        {"queue", true, false, (100 + 1001) / 2.0},
        {"loop", false, true, (100 + 1) / 2.0},
        {"end", false, false, 100 / 2.0},
    };
    for (const auto& c : cases) {
        const uint32_t s = CentredSource(), first = Ramp(100), second = Ramp(100, 1001);
        if (c.queue) {
            const uint32_t both[2] = {first, second};
            mixer.SourceQueueBuffers(s, 2, both);
        } else {
            mixer.Sourcei(s, AUD_BUFFER, int32_t(first));
        }
        mixer.Sourcei(s, AUD_LOOPING, c.loop ? AUD_TRUE : AUD_FALSE);
        mixer.Sourcef(s, AUD_PITCH, 0.5f);
        mixer.SourcePlay(s);
        const std::vector<int16_t> out = MixLeft(202);
        EXPECT_EQ(out[198], 100) << c.what;
        EXPECT_NEAR(out[199], c.between, 0.6) << c.what;
        mixer.DeleteSources(1, &s);
    }
}

// A gain change reaches its new level over the first frames of the next mix,
// in even steps; a new play starts at its gain at once.
TEST_F(AudioMixer, GainChangesRampOverTheFirstFrames) {
    const uint32_t s = CentredSource();
    mixer.Sourcei(s, AUD_BUFFER, int32_t(Buffer(std::vector<int16_t>(4000, 20000))));
    mixer.Sourcei(s, AUD_LOOPING, AUD_TRUE);
    mixer.SourcePlay(s);
    const std::vector<int16_t> first = MixLeft(200);
    EXPECT_EQ(first[0], first[199]) << "a play starts at its gain";
    const double loud = first[0];
    EXPECT_NEAR(loud, 20000, 1);
    const struct {
        float gain;
        double from, to;
    } steps[] = {{0.5f, 1.0, 0.5}, {0.5f, 0.5, 0.5}, {0.0f, 0.5, 0.0}, {1.0f, 0.0, 1.0}};
    for (const auto& step : steps) {
        mixer.Sourcef(s, AUD_GAIN, step.gain);
        const std::vector<int16_t> out = MixLeft(200);
        constexpr int kRamp = CMixerDevice::kRampFrames;
        for (int i = 0; i < 200; ++i) {
            const double expected = i < kRamp ? step.from + (step.to - step.from) * i / kRamp : step.to;
            ASSERT_NEAR(out[size_t(i)], loud * expected, 2) << "frame " << i << " gain " << step.gain;
        }
    }
}

// The sum of many sources, and a sum past full scale clipped at the 16-bit
// limits on both sides.
TEST_F(AudioMixer, SourcesSumAndClipAtFullScale) {
    const struct {
        int sources;
        int16_t level;
        int expected;  // per source, before the sum is clipped
    } cases[] = {{100, 100, 100}, {4, 20000, 20000}, {4, -20000, -20000}, {1, -32768, -32768}};
    for (const auto& c : cases) {
        std::vector<uint32_t> ids(size_t(c.sources));
        mixer.GenSources(c.sources, ids.data());
        const uint32_t b = Buffer(std::vector<int16_t>(500, c.level));
        for (uint32_t s : ids) {
            mixer.Sourcei(s, AUD_SOURCE_RELATIVE, AUD_TRUE);
            mixer.Sourcei(s, AUD_BUFFER, int32_t(b));
            mixer.SourcePlay(s);
        }
        const std::vector<int16_t> out = MixBoth(500);
        const double sum = std::clamp(double(c.expected) * c.sources, -32768.0, 32767.0);
        for (int16_t v : out) ASSERT_NEAR(v, sum, 0.01 * c.sources + 1) << c.sources << " x " << c.level;
        mixer.DeleteSources(c.sources, ids.data());
        mixer.DeleteBuffers(1, &b);
    }
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// Centred mono sources, placed ones and stereo ones are mixed by different
// paths (a centred one once, for both sides): together they sound as the
// sum of each alone, at any number of frames, and a source that moves off
// the centre mid-play glides there without a jump.
TEST_F(AudioMixer, CentredPlacedAndStereoSourcesSumAsAlone) {
    std::vector<int16_t> stereo(2 * 400);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = int16_t(i % 2 == 0 ? 3000 - int(i) : -2000 + int(i));
    const uint32_t mono = Ramp(400, -150), both = Buffer(stereo, AUD_FORMAT_STEREO16);
    const uint32_t centred = CentredSource(), placed = CentredSource(), wide = CentredSource();
    mixer.Source3f(placed, AUD_POSITION, 0.5f, 0, 0.5f);
    mixer.Sourcei(centred, AUD_BUFFER, int32_t(mono));
    mixer.Sourcei(placed, AUD_BUFFER, int32_t(mono));
    mixer.Sourcei(wide, AUD_BUFFER, int32_t(both));
    const uint32_t all[3] = {centred, placed, wide};
    for (const int frames : {7, 333}) {
        std::vector<int> sum(2 * size_t(frames), 0);
        for (const uint32_t s : all) {
            mixer.SourcePlay(s);
            const std::vector<int16_t> alone = MixBoth(frames);
            mixer.SourceStop(s);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += alone[i];
        }
        for (const uint32_t s : all) mixer.SourcePlay(s);
        const std::vector<int16_t> together = MixBoth(frames);
        mixer.SourceStopv(3, all);
        for (size_t i = 0; i < sum.size(); ++i) ASSERT_NEAR(together[i], sum[i], 2) << frames << " frames, at " << i;
    }
    // Off the centre mid-play: the right side rises over the ramp only.
    const uint32_t level = Buffer(std::vector<int16_t>(2000, 10000));
    mixer.Sourcei(centred, AUD_BUFFER, int32_t(level));
    mixer.SourcePlay(centred);
    const std::vector<int16_t> before = MixBoth(100);
    mixer.Source3f(centred, AUD_POSITION, 1, 0, 0);
    const std::vector<int16_t> after = MixBoth(100);
    EXPECT_EQ(before[198], before[199]);
    EXPECT_NEAR(after[0], before[198], 400);
    EXPECT_NEAR(after[1], before[199], 400);
    EXPECT_NE(after[2 * 99], after[2 * 99 + 1]);
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// Centred 16-bit sources at their own rate are added in groups of up to four:
// any number of them, at different gains, with a gain changing (a ramp), a
// buffer ending inside the mix (mixed alone) and a source of another kind
// between them, sound as the sum of each alone.
TEST_F(AudioMixer, CentredSourcesMixedInGroupsSumAsAlone) {
    const struct {
        int frames;   // of each buffer (shorter than the mix: it ends inside and loops)
        float gain;   // then changed to gain * 0.5 for the second mix (a ramp)
        bool placed;  // off the centre: mixed by itself between the others
    } voices[] = {{600, 1.0f, false},  {600, 0.5f, false},  {250, 0.8f, false},  {600, 0.3f, true},  {600, 0.9f, false},
                  {600, 0.7f, false},  {600, 0.6f, false},  {600, 0.4f, false},  {600, 0.2f, false}, {600, 0.1f, false},
                  {600, 0.35f, false}, {600, 0.45f, false}, {600, 0.55f, false}, {600, 0.65f, false}};
    std::vector<uint32_t> ids;
    for (size_t v = 0; v < std::size(voices); ++v) {
        const uint32_t s = CentredSource();
        mixer.Sourcei(s, AUD_BUFFER, int32_t(Ramp(voices[v].frames, -3000 + 700 * int(v))));
        mixer.Sourcei(s, AUD_LOOPING, AUD_TRUE);
        mixer.Sourcef(s, AUD_GAIN, voices[v].gain);
        if (voices[v].placed) mixer.Source3f(s, AUD_POSITION, 0.5f, 0, 0.5f);
        ids.push_back(s);
    }
    // The counts end a group at each place: whole groups of four from the
    // fifth source on, and one to three left over.
    for (const size_t count : {size_t(2), size_t(3), size_t(8), size_t(9), size_t(10), size_t(11), std::size(voices)}) {
        const auto play = [&](size_t from, size_t to) {
            for (size_t v = 0; v < count; ++v) {
                mixer.SourceStop(ids[v]);
                mixer.Sourcef(ids[v], AUD_GAIN, voices[v].gain);
            }
            for (size_t v = from; v < to; ++v) mixer.SourcePlay(ids[v]);
            std::vector<int16_t> out = MixBoth(400);
            for (size_t v = from; v < to; ++v) mixer.Sourcef(ids[v], AUD_GAIN, voices[v].gain * 0.5f);
            const std::vector<int16_t> ramped = MixBoth(400);
            out.insert(out.end(), ramped.begin(), ramped.end());
            return out;
        };
        std::vector<int> sum(2 * 800, 0);
        for (size_t v = 0; v < count; ++v) {
            const std::vector<int16_t> alone = play(v, v + 1);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += alone[i];
        }
        const std::vector<int16_t> together = play(0, count);
        for (size_t i = 0; i < sum.size(); ++i)
            ASSERT_NEAR(together[i], sum[i], int(count)) << count << " sources, at " << i;
    }
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// However large the listener's gain, each source is heard at most 16 times
// its level (+24 dB), so sums stay numbers: opposite sources still cancel,
// and a lone one is clipped.
TEST_F(AudioMixer, AHugeListenerGainIsHeldAndClipped) {
    mixer.Listenerf(AUD_GAIN, 3e38f);
    const uint32_t up = Buffer(std::vector<int16_t>(100, 20000)), down = Buffer(std::vector<int16_t>(100, -20000));
    const struct {
        bool withDown;
        int expected;
    } cases[] = {{true, 0}, {false, 32767}};
    for (const auto& c : cases) {
        const uint32_t a = CentredSource(), b = CentredSource();
        mixer.Sourcei(a, AUD_BUFFER, int32_t(up));
        mixer.Sourcei(b, AUD_BUFFER, int32_t(down));
        mixer.SourcePlay(a);
        if (c.withDown) mixer.SourcePlay(b);
        for (int16_t v : MixBoth(50)) ASSERT_EQ(v, c.expected) << c.withDown;
        const uint32_t both[2] = {a, b};
        mixer.DeleteSources(2, both);
    }
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// The mix as floats is the 16-bit mix times 2^-15, value for value: the
// same rounding and clipping (beyond full scale and below it), on the path
// of centred sources only and on the one of both sides, at frame counts that
// end inside a pass of four frames.
TEST(AudioMixerFloats, AreTheSixteenBitFramesScaled) {
    std::vector<int16_t> tone(700), loud(700);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = int16_t(9000 * std::sin(0.05 * double(i)) + 0.37 * double(i));
        loud[i] = int16_t(i / 50 % 2 == 0 ? 30000 : -30000);
    }
    const struct {
        const char* name;
        int sources;     // of the tone, centred
        float gain;      // then a ramp to half
        bool placed;     // one more source off the centre: both sides in use
        bool loud;       // the sources sum beyond full scale
        float listener;  // the listener's gain
    } cases[] = {
        {"one centred", 1, 0.8f, false, false, 1.0f},
        {"five centred, a group and one", 5, 0.33f, false, false, 1.0f},
        {"centred and placed", 3, 0.6f, true, false, 1.0f},
        {"clipped high and low", 4, 1.0f, false, true, 3.0f},
        {"clipped on both sides", 2, 1.0f, true, true, 5.0f},
        {"a tiny gain", 2, 1e-7f, true, false, 1.0f},
    };
    for (const auto& c : cases) {
        const auto setUp = [&c, &tone, &loud](CMixerDevice& m) {
            m.Listenerf(AUD_GAIN, c.listener);
            uint32_t b[2] = {};
            m.GenBuffers(2, b);
            m.BufferData(b[0], AUD_FORMAT_MONO16, tone.data(), int(tone.size() * 2), kRate);
            m.BufferData(b[1], AUD_FORMAT_MONO16, loud.data(), int(loud.size() * 2), kRate);
            const int count = c.sources + (c.placed ? 1 : 0);
            std::vector<uint32_t> ids(static_cast<size_t>(count));
            m.GenSources(count, ids.data());
            for (int i = 0; i < count; ++i) {
                m.Sourcei(ids[size_t(i)], AUD_SOURCE_RELATIVE, AUD_TRUE);
                if (i == c.sources) m.Source3f(ids[size_t(i)], AUD_POSITION, 0.7f, 0, 0.2f);
                m.Sourcei(ids[size_t(i)], AUD_BUFFER, int32_t(c.loud && i % 2 == 0 ? b[1] : b[0]));
                m.Sourcef(ids[size_t(i)], AUD_GAIN, c.gain);
                m.Sourcei(ids[size_t(i)], AUD_LOOPING, AUD_TRUE);
                m.SourcePlay(ids[size_t(i)]);
            }
            return ids;
        };
        CMixerDevice shorts(kRate), floats(kRate);
        const std::vector<uint32_t> a = setUp(shorts), b = setUp(floats);
        int mixed = 0;
        for (const int frames : {1, 3, 7, 333, 130}) {
            std::vector<int16_t> s(2 * size_t(frames));
            std::vector<float> f(2 * size_t(frames), 99.0f);
            shorts.Mix(s.data(), frames);
            floats.Mix(f.data(), frames);
            for (size_t i = 0; i < s.size(); ++i)
                ASSERT_EQ(f[i], float(s[i]) / 32768.0f) << c.name << ", " << frames << " frames at " << i;
            if (c.loud && frames > 100) {
                EXPECT_NE(std::find(f.begin(), f.end(), 32767.0f / 32768.0f), f.end()) << c.name;
                EXPECT_NE(std::find(f.begin(), f.end(), -1.0f), f.end()) << c.name;
            }
            mixed += frames;
            if (mixed == 11) {  // a gain change: the next mix ramps to it
                for (const uint32_t id : a) shorts.Sourcef(id, AUD_GAIN, c.gain * 0.5f);
                for (const uint32_t id : b) floats.Sourcef(id, AUD_GAIN, c.gain * 0.5f);
            }
        }
        EXPECT_EQ(shorts.GetError(), AUD_NO_ERROR);
        EXPECT_EQ(floats.GetError(), AUD_NO_ERROR);
    }
}

// Every format reads as the same level: 8-bit samples are unsigned about
// 128, 16-bit signed; a stereo buffer's channels reach the left and right
// unpanned, at the source's whole gain.
TEST_F(AudioMixer, FormatsReadAsTheSameLevelAndStereoIsNotPanned) {
    const uint8_t eight[4] = {192, 64, 192, 64};  // +0.5, -0.5
    const int16_t sixteen[4] = {16384, -16384, 16384, -16384};
    const struct {
        int format;
        const void* data;
        int bytes;
        int channels, bits;
        double left, right;  // the output at the source's whole gain
    } cases[] = {
        {AUD_FORMAT_MONO8, eight, 4, 1, 8, 16384, 16384},
        {AUD_FORMAT_MONO16, sixteen, 8, 1, 16, 16384, 16384},
        {AUD_FORMAT_STEREO8, eight, 4, 2, 8, 16384, -16384},
        {AUD_FORMAT_STEREO16, sixteen, 8, 2, 16, 16384, -16384},
    };
    SSpatialSource place;
    place.position[0] = 3;
    place.position[2] = -2;
    place.gain = 0.5f;
    SSpatialListener listener;
    listener.gain = kUnity;
    const SSpatialMix heard = Audio_Spatialize(place, listener, AUD_INVERSE_DISTANCE_CLAMPED);
    for (const auto& c : cases) {
        uint32_t b = 0;
        mixer.GenBuffers(1, &b);
        mixer.BufferData(b, c.format, c.data, c.bytes, kRate);
        int32_t v[4] = {};
        for (int i = 0; i < 4; ++i) mixer.GetBufferi(b, AUD_FREQUENCY + i, &v[i]);
        EXPECT_EQ(v[0], kRate);
        EXPECT_EQ(v[1], c.bits);
        EXPECT_EQ(v[2], c.channels);
        EXPECT_EQ(v[3], c.bytes);
        const uint32_t s = NewSource();
        mixer.Source3f(s, AUD_POSITION, 3, 0, -2);  // to the right: a mono source is panned
        mixer.Sourcef(s, AUD_GAIN, 0.5f);
        mixer.Sourcei(s, AUD_BUFFER, int32_t(b));
        mixer.SourcePlay(s);
        const std::vector<int16_t> out = MixBoth(1);
        const bool stereo = c.channels == 2;
        const double left = stereo ? heard.gain : heard.left, right = stereo ? heard.gain : heard.right;
        EXPECT_NEAR(out[0], c.left * left, 1) << c.format;
        EXPECT_NEAR(out[1], c.right * right, 1) << c.format;
        mixer.DeleteSources(1, &s);
        mixer.DeleteBuffers(1, &b);
    }
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

// A playing source may be deleted: it is silent at once and lets go of its
// buffers, which may then be deleted too.
TEST_F(AudioMixer, DeletingAPlayingSourceFreesItsBuffers) {
    const uint32_t b = Buffer(std::vector<int16_t>(1000, 5000));
    const uint32_t queued[2] = {Ramp(100), Ramp(100)};
    for (const bool streaming : {false, true}) {
        const uint32_t s = CentredSource();
        if (streaming)
            mixer.SourceQueueBuffers(s, 2, queued);
        else
            mixer.Sourcei(s, AUD_BUFFER, int32_t(b));
        mixer.SourcePlay(s);
        ASSERT_NE(MixLeft(10)[5], 0);
        mixer.DeleteSources(1, &s);
        EXPECT_FALSE(mixer.IsSource(s));
        const std::vector<int16_t> out = MixLeft(10);
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << streaming;
    }
    mixer.DeleteBuffers(1, &b);
    mixer.DeleteBuffers(2, queued);
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
    EXPECT_FALSE(mixer.IsBuffer(b));
    EXPECT_FALSE(mixer.IsBuffer(queued[1]));
    // Ids are never 0 and not handed out twice while in use.
    std::vector<uint32_t> ids(64);
    mixer.GenSources(64, ids.data());
    std::sort(ids.begin(), ids.end());
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// Every change of where a source is heard reaches the next mix, past its
// ramp, as if it had been set before the play: the source's place, motion,
// distances and relative flag, the listener's place, motion and orientation,
// and the distance model; a setting given again as it was changes nothing.
TEST_F(AudioMixer, EveryChangeOfPlaceIsHeardAtTheNextMix) {
    const struct {
        const char* what;
        std::function<void(CMixerDevice&, uint32_t)> change;
        bool heard;  // else the same as with no change
    } cases[] = {
        {"source position", [](CMixerDevice& m, uint32_t s) { m.Source3f(s, AUD_POSITION, -3, 0, 1); }, true},
        {"source velocity", [](CMixerDevice& m, uint32_t s) { m.Source3f(s, AUD_VELOCITY, -200, 0, 0); }, true},
        {"reference distance", [](CMixerDevice& m, uint32_t s) { m.Sourcef(s, AUD_REFERENCE_DISTANCE, 0.5f); }, true},
        {"rolloff", [](CMixerDevice& m, uint32_t s) { m.Sourcef(s, AUD_ROLLOFF_FACTOR, 3); }, true},
        {"max distance", [](CMixerDevice& m, uint32_t s) { m.Sourcef(s, AUD_MAX_DISTANCE, 1.5f); }, true},
        {"relative", [](CMixerDevice& m, uint32_t s) { m.Sourcei(s, AUD_SOURCE_RELATIVE, AUD_TRUE); }, true},
        {"listener position", [](CMixerDevice& m, uint32_t) { m.Listener3f(AUD_POSITION, 2, 0, 0); }, true},
        {"listener velocity", [](CMixerDevice& m, uint32_t) { m.Listener3f(AUD_VELOCITY, 150, 0, 0); }, true},
        {"listener orientation",
         [](CMixerDevice& m, uint32_t) {
             const float flipped[6] = {0, 0, 1, 0, 1, 0};
             m.Listenerfv(AUD_ORIENTATION, flipped);
         },
         true},
        {"distance model", [](CMixerDevice& m, uint32_t) { m.DistanceModel(AUD_LINEAR_DISTANCE_CLAMPED); }, true},
        {"the same position again", [](CMixerDevice& m, uint32_t s) { m.Source3f(s, AUD_POSITION, 3, 0, -2); }, false},
    };
    // A source ahead and to the left of a listener off the origin, heard
    // through its distance; its level is even, so that what is heard tells
    // the gains, and its offset how fast it plays.
    const std::vector<int16_t> samples(20000, 6000);
    struct SHeard {
        std::vector<int16_t> out;  // the second mix's frames past the ramp
        float advance = 0;         // frames played in the second mix
    };
    const auto play = [&](const std::function<void(CMixerDevice&, uint32_t)>& before,
                          const std::function<void(CMixerDevice&, uint32_t)>& between) {
        CMixerDevice m(kRate);
        m.Listenerf(AUD_GAIN, kUnity);
        m.Listener3f(AUD_POSITION, 1, 0, 0);
        uint32_t s = 0, b = 0;
        m.GenSources(1, &s);
        m.GenBuffers(1, &b);
        m.BufferData(b, AUD_FORMAT_MONO16, samples.data(), int(samples.size() * sizeof(int16_t)), kRate);
        m.Source3f(s, AUD_POSITION, 3, 0, -2);
        m.Sourcef(s, AUD_REFERENCE_DISTANCE, 2);
        m.Sourcei(s, AUD_BUFFER, int32_t(b));
        if (before) before(m, s);
        m.SourcePlay(s);
        std::vector<int16_t> out(2 * 300);
        m.Mix(out.data(), 200);
        if (between) between(m, s);
        float from = 0, to = 0;
        m.GetSourcef(s, AUD_SAMPLE_OFFSET, &from);
        m.Mix(out.data(), 300);
        m.GetSourcef(s, AUD_SAMPLE_OFFSET, &to);
        EXPECT_EQ(m.GetError(), AUD_NO_ERROR);
        SHeard h;
        h.out.assign(out.begin() + 2 * CMixerDevice::kRampFrames, out.end());
        h.advance = to - from;
        return h;
    };
    const SHeard unchanged = play(nullptr, nullptr);
    for (const auto& c : cases) {
        const SHeard later = play(nullptr, c.change), fromTheStart = play(c.change, nullptr);
        EXPECT_EQ(later.out, fromTheStart.out) << c.what;
        // The offsets are read as floats from different places: their
        // differences round.
        EXPECT_NEAR(later.advance, fromTheStart.advance, 0.01) << c.what;
        EXPECT_EQ(later.out != unchanged.out || std::fabs(later.advance - unchanged.advance) > 0.01, c.heard) << c.what;
    }
}

// The sources are found by id whichever have been deleted around them, and
// the gains of many are set in one call as one call each would: a source
// not known, or a gain refused, leaves its error (the first kept) and the
// others still take theirs.
TEST_F(AudioMixer, SourcesAreFoundByIdAndTakeGainsTogether) {
    std::vector<uint32_t> ids(40);
    mixer.GenSources(int(ids.size()), ids.data());
    std::vector<uint32_t> gone, kept;
    for (size_t i = 0; i < ids.size(); ++i) (i % 3 == 1 || i == 0 ? gone : kept).push_back(ids[i]);
    mixer.DeleteSources(int(gone.size()), gone.data());
    uint32_t more[5];
    mixer.GenSources(5, more);
    kept.insert(kept.end(), std::begin(more), std::end(more));
    for (uint32_t id : gone) EXPECT_FALSE(mixer.IsSource(id)) << id;
    std::vector<float> gains;
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(mixer.IsSource(kept[i])) << kept[i];
        gains.push_back(0.01f * float(i + 1));
    }
    mixer.SourceGains(int(kept.size()), kept.data(), gains.data());
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
    for (size_t i = 0; i < kept.size(); ++i) {
        float g = -1;
        mixer.GetSourcef(kept[i], AUD_GAIN, &g);
        EXPECT_EQ(g, gains[i]) << kept[i];
    }
    const uint32_t mixed[4] = {kept[0], gone[1], kept[1], kept[2]};
    const float values[4] = {0.5f, 0.6f, -1.0f, 0.7f};
    mixer.SourceGains(4, mixed, values);
    EXPECT_EQ(mixer.GetError(), AUD_INVALID_NAME);
    const struct {
        uint32_t id;
        float gain;
    } after[] = {{kept[0], 0.5f}, {kept[1], gains[1]}, {kept[2], 0.7f}};
    for (const auto& a : after) {
        float g = -1;
        mixer.GetSourcef(a.id, AUD_GAIN, &g);
        EXPECT_EQ(g, a.gain) << a.id;
    }
    mixer.SourceGains(-1, mixed, values);
    EXPECT_EQ(mixer.GetError(), AUD_INVALID_VALUE);
}

// The records by id against a map of the same: ids added in a row and out of
// order, taken away one at a time from the front, the back and between (past
// the point where the array closes up), and added again under an id taken
// away (as ids do once they wrap): each is found, counted and walked in the
// ids' order as the map has it.
TEST(AudioMixerRecords, FindCountAndWalkAsAMapOfTheSame) {
    CMixerRecords<int> records;
    std::map<uint32_t, int> model;
    std::mt19937 random(12345);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(records.Size(), model.size());
        std::vector<std::pair<uint32_t, int>> walked;
        for (const auto& [id, record] : records)
            if (record != nullptr) walked.emplace_back(id, *record);
        const std::vector<std::pair<uint32_t, int>> expected(model.begin(), model.end());
        EXPECT_EQ(walked, expected);
        for (uint32_t id = 0; id < 700; ++id) {
            const int* found = records.Find(id);
            ASSERT_EQ(found != nullptr, model.count(id) == 1) << id;
            if (found != nullptr) EXPECT_EQ(*found, model[id]) << id;
        }
    };
    const auto add = [&](uint32_t id) {
        *records.Add(id) = int(id) * 7;
        model[id] = int(id) * 7;
    };
    const auto erase = [&](uint32_t id) {
        records.Erase(id);
        model.erase(id);
    };
    for (uint32_t id = 1; id <= 400; ++id) add(id);
    check("added in a row");
    for (uint32_t id = 1; id <= 100; ++id) erase(id);
    check("a quarter taken from the front");
    for (uint32_t id = 400; id > 300; --id) erase(id);
    check("a quarter taken from the back");
    for (uint32_t id = 101; id <= 300; id += 2) erase(id);
    erase(5);
    erase(999);
    check("every other one between (the array closed up), and ids not held");
    for (uint32_t id = 1; id <= 400; id += 3) add(id);
    check("ids taken away added again");
    for (int i = 0; i < 3000; ++i) {
        const uint32_t id = random() % 600 + 1;
        if (model.count(id) != 0)
            erase(id);
        else
            add(id);
    }
    check("in a seeded random order");
    records.Clear();
    model.clear();
    check("cleared");
}

// Each thread reads the errors its own calls left: the media player, the
// audio threads and the game thread call the one device, and none takes
// (and so hides) another's error.
TEST_F(AudioMixer, EachThreadReadsItsOwnErrors) {
    const uint32_t unknown = 0xDEAD;
    mixer.SourcePlay(unknown);  // this thread's error, not yet read
    int other = -1, otherAfter = -1;
    std::thread([&] {
        other = mixer.GetError();
        mixer.Sourcef(unknown, AUD_GAIN, 1);  // the other thread's own
        mixer.Listenerf(AUD_POSITION, 1);     // a second one: the first is kept
        otherAfter = mixer.GetError();
    }).join();
    EXPECT_EQ(other, AUD_NO_ERROR) << "another thread's error was taken";
    EXPECT_EQ(otherAfter, AUD_INVALID_NAME);
    EXPECT_EQ(mixer.GetError(), AUD_INVALID_NAME) << "this thread's error was lost";
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
    // A thread that ends with an error unread leaves nothing to the others.
    std::thread([&] { mixer.SourceStop(unknown); }).join();
    EXPECT_EQ(mixer.GetError(), AUD_NO_ERROR);
}

}  // namespace
