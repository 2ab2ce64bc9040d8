// Playing sounds through the loopback device: length, pitch and level of what
// is heard, voices taken by priority, stops, fades, gains and queries.
#include "Audio_TestSupport.h"

#include <algorithm>

#include "platform/audio/Audio_Device.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

using namespace audiotest;

namespace {

class AudioVoiceTest : public LoopbackFixture {};

TEST_F(AudioVoiceTest, AWavToneIsHeardForItsLengthAtItsPitchAndLevel) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.5, 440, 10000), 0);
    ASSERT_GT(Audio().assets[size_t(snd)]->alBuffer, 0);
    EXPECT_NEAR(Audio_GetSoundLength(snd), 0.5, 1e-4);
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
    EXPECT_GT(voice, kVoiceBase);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    const std::vector<int16_t> left = Left(Render(kRate));
    // Length: 0.5 s of signal, then silence.
    EXPECT_NEAR(double(SoundEnd(left)), 0.5 * kRate, 64);
    // Pitch by zero crossings.
    EXPECT_NEAR(Frequency(left, 0, kRate / 2), 440, 3);
    // Level: a centred mono source reaches both sides alike, at a fixed
    // fraction of the tone's RMS (the panning law's, about 0.6).
    const double rms = Rms(left, 1000, 20000);
    const double source = 10000 / std::sqrt(2.0);
    EXPECT_GT(rms / source, 0.5);
    EXPECT_LT(rms / source, 0.75);
    EXPECT_NEAR(Rms(Right(Render(4000)), 0), 0, 2);
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST_F(AudioVoiceTest, GainAndPitchShapeTheRenderedSignal) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 440, 10000), 0);
    Audio_PlaySimpleSound(snd, 0, 1);
    const double full = Rms(Left(Render(8000)), 1000);
    Audio_SetSoundGain(snd, 0.5f, 0);
    const double half = Rms(Left(Render(8000)), 1000);
    EXPECT_NEAR(half / full, 0.5, 0.02);
    Audio_SetPitch(snd, 2.0f);
    const std::vector<int16_t> high = Left(Render(kRate / 2));
    EXPECT_NEAR(Frequency(high, 2000, high.size()), 880, 6);
    // A negative gain is kept as set but heard as silence, with no OpenAL
    // error.
    Audio_SetSoundGain(snd, -1.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(snd), -1.0f);
    Render(2000);
    EXPECT_LT(Rms(Left(Render(4000))), 2);
    EXPECT_EQ(AudioDevice().GetError(), AUD_NO_ERROR);
}

// Voices started together sum sample for sample; a sum beyond full scale is
// clipped at the 16-bit limits, and nothing else reduces or delays it.
TEST_F(AudioVoiceTest, VoicesSumAndASumBeyondFullScaleIsClipped) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 441, 20000), 0);
    Audio_PlaySimpleSound(snd, 0, 1);
    const std::vector<int16_t> one = Left(Render(4410));
    Audio_StopAll(true);
    struct SCase {
        int voices;
        bool clips;
    };
    for (const SCase c : {SCase{2, false}, SCase{4, true}, SCase{8, true}}) {
        for (int i = 0; i < c.voices; ++i) Audio_PlaySimpleSound(snd, 0, 1);
        const std::vector<int16_t> sum = Left(Render(4410));
        Audio_StopAll(true);
        int worst = 0, atLimit = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            const long expected = std::clamp(long(c.voices) * one[i], -32768L, 32767L);
            worst = std::max(worst, int(std::labs(sum[i] - expected)));
            atLimit += sum[i] == 32767 || sum[i] == -32768;
        }
        // Each rendered sample carries up to a step and a half of dither,
        // the single voice's scaled by the count.
        EXPECT_LE(worst, 2 * c.voices + 2) << c.voices << " voices";
        if (c.clips)
            EXPECT_GT(atLimit, 4410 / 10) << c.voices << " voices";
        else
            EXPECT_EQ(atLimit, 0) << c.voices << " voices";
    }
}

TEST_F(AudioVoiceTest, PitchIsClampedAndANewPlayStartsAtPitchOne) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.2, 440, 10000), 0);
    Audio_SetPitch(snd, 1000);
    EXPECT_FLOAT_EQ(Audio_GetPitch(snd), 256);
    Audio_SetPitch(snd, 0);
    EXPECT_FLOAT_EQ(Audio_GetPitch(snd), 0.0039f);
    Audio_SetPitch(snd, 1);
    const int32_t v1 = Audio_PlaySimpleSound(snd, 0, 1);
    Audio_SetPitch(v1, 3);
    EXPECT_FLOAT_EQ(Audio_GetPitch(v1), 3);
    Audio_StopSound(v1);
    Audio_Tick();
    Audio_Tick();
    const int32_t v2 = Audio_PlaySimpleSound(snd, 0, 1);
    EXPECT_NE(v1, v2);
    EXPECT_FLOAT_EQ(Audio_GetPitch(v2), 1);
}

TEST_F(AudioVoiceTest, WithEveryVoiceBusyPriorityDecidesWhoPlays) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.2, 440, 1000), 0);
    std::vector<int32_t> voices;
    for (int i = 0; i < 128; ++i) voices.push_back(Audio_PlaySimpleSound(snd, 5, 1));
    EXPECT_EQ(Audio().voices.size(), 128u);
    EXPECT_EQ(Audio_PlaySimpleSound(snd, 5, 1), -1);
    EXPECT_EQ(Audio_PlaySimpleSound(snd, 4, 1), -1);
    const int32_t taken = Audio_PlaySimpleSound(snd, 6, 1);
    EXPECT_GT(taken, voices.back());
    // The first voice of the lowest priority in list order gave way.
    EXPECT_EQ(Audio().voices[0]->voiceId, taken);
    EXPECT_FALSE(Audio_IsPlaying(voices[0]));
    EXPECT_TRUE(Audio_IsPlaying(voices[1]));
}

TEST_F(AudioVoiceTest, AVoiceThatEndedIsReusedWithoutAStop) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.05, 440, 1000), 0);
    const int32_t v1 = Audio_PlaySimpleSound(snd, 0, 0);
    Render(kRate / 10);
    const int32_t v2 = Audio_PlaySimpleSound(snd, 0, 0);
    EXPECT_NE(v1, v2);
    EXPECT_EQ(Audio().voices.size(), 1u);
}

TEST_F(AudioVoiceTest, ASoftStopMutesAtOnceAndStopsOnTheNextTick) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 440, 10000), 0);
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 1);
    Render(2000);
    Audio_StopSound(snd);
    EXPECT_LT(Rms(Left(Render(4000)), 2000), 2);
    // Soft-stopping voices are no longer found by their id.
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_Tick();
    int32_t state = 0;
    AudioDevice().GetSourcei(Audio().sources[0], AUD_SOURCE_STATE, &state);
    EXPECT_EQ(state, AUD_STOPPED);
    EXPECT_FALSE(Audio().voices[0]->active);
}

TEST_F(AudioVoiceTest, AOneSecondFadeAtRoomSpeedThirtyEndsOnTheThirtiethTick) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 440, 10000), 0);
    // No room counts as speed 30, and so does a room of speed 0.
    CGameRoom room;
    for (int speed : {-1, 0, 30}) {
        CGameRoom* const previous = Game().room;
        room.m_speed = speed;
        Game().room = speed < 0 ? nullptr : &room;
        Audio_SetSoundGain(snd, 1, 0);
        Audio_SetSoundGain(snd, 0, 1000);
        for (int tick = 1; tick <= 29; ++tick) Audio_Tick();
        EXPECT_GT(Audio_GetGain(snd), 0) << "speed " << speed;
        Audio_Tick();
        EXPECT_FLOAT_EQ(Audio_GetGain(snd), 0) << "speed " << speed;
        Game().room = previous;
    }
    // A room of speed 60 takes 60 ticks.
    CGameRoom* const previous = Game().room;
    room.m_speed = 60;
    Game().room = &room;
    EXPECT_EQ(Audio_FadeSteps(1000), 62);  // 1000 / (1000 / 60) = 1000 / 16
    room.m_speed = 2000;
    EXPECT_EQ(Audio_FadeSteps(1000), 1000);
    Game().room = previous;
}

TEST_F(AudioVoiceTest, AFadeOfAVoiceIsHeard) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 2.0, 440, 10000), 0);
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 1);
    Audio_Tick();
    const double before = Rms(Left(Render(1470)));
    Audio_SetSoundGain(voice, 0, 1000);
    const std::vector<int16_t> fading = Left(Render(1470 * 15, true));
    const double middle = Rms(fading, 1470 * 13, 1470 * 15);
    EXPECT_GT(middle, before * 0.4);
    EXPECT_LT(middle, before * 0.6);
    Render(1470 * 16, true);
    EXPECT_LT(Rms(Left(Render(1470))), 2);
}

TEST_F(AudioVoiceTest, PauseAndResumeHoldThePosition) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 440, 10000), 0);
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
    Render(4410);
    Audio_PauseSound(voice);
    EXPECT_TRUE(Audio_IsPaused(voice));
    EXPECT_TRUE(Audio_IsPlaying(voice));  // a paused sound counts as playing
    EXPECT_TRUE(Audio_Exists(voice));
    const float at = Audio_GetTrackPos(voice);
    // (The mixer fades a paused source out over its first few samples.)
    EXPECT_LT(Rms(Left(Render(4410)), 512), 2);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(voice), at);
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(voice));
    Render(4410);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.2, 0.01);
}

TEST_F(AudioVoiceTest, TrackPositionsOfSoundsAreStartOffsets) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 1.0, 440, 10000), 0);
    Audio_SetTrackPos(snd, 5);  // beyond the length: ignored
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(snd), 0);
    Audio_SetTrackPos(snd, 0.75f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(snd), 0.75f);
    Audio_PlaySimpleSound(snd, 0, 0);
    // The play starts at 0.75 s: a quarter of a second is left.
    EXPECT_NEAR(double(SoundEnd(Left(Render(kRate)))), 0.25 * kRate, 64);
}

TEST_F(AudioVoiceTest, QueriesOfIdsThatNameNothingAnswerNeutrally) {
    EXPECT_EQ(Audio_PlaySimpleSound(12345, 0, 0), 0);
    EXPECT_FALSE(Audio_IsPlaying(12345));
    EXPECT_FALSE(Audio_Exists(kVoiceBase + 99));
    EXPECT_EQ(Audio_GetGain(777), 0);
    EXPECT_EQ(Audio_GetPitch(777), 1);
    EXPECT_EQ(Audio_GetSoundLength(777), -1);
    EXPECT_EQ(Audio_GetType(kVoiceBase + 1), -1);
    EXPECT_STREQ(Audio_GetName(99999), "<undefined>");
    Audio_StopSound(777);
    Audio_PauseSound(kVoiceBase + 5);
}

// When the device closes under playing voices, the null device stands in:
// the voices fall silent and every operation answers as with no device.
TEST_F(AudioVoiceTest, OnTheNullDeviceVoicesAnswerAsSilentOnes) {
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.5, 440, 10000), 0);
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 1);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    AudioDevice_Close();
    ASSERT_EQ(&AudioDevice(), &AudioDevice_Null());
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_PauseSound(voice);
    EXPECT_FALSE(Audio_IsPaused(voice));
    Audio_ResumeSound(voice);
    Audio_SetSoundGain(voice, 0.5f, 0);
    Audio_SetPitch(voice, 2);
    Audio_SetTrackPos(voice, 0.25f);
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_StopAll(true);
    std::vector<int16_t> out(2 * 1470, 1);
    AudioDevice_Render(out.data(), 1470);
    EXPECT_EQ(Rms(out), 0);
}

TEST_F(AudioVoiceTest, ChannelCountChangesRebuildTheSources) {
    Audio_SetChannelCount(1);
    EXPECT_EQ(Audio().sourceCount, 2);
    EXPECT_EQ(Audio().sources.size(), 2u);
    Audio_SetChannelCount(2);  // the same count: nothing
    EXPECT_EQ(Audio().sourceCount, 2);
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.2, 440, 1000), 0);
    EXPECT_GT(Audio_PlaySimpleSound(snd, 0, 1), 0);
    EXPECT_GT(Audio_PlaySimpleSound(snd, 0, 1), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(snd, 0, 1), -1);
}

}  // namespace
