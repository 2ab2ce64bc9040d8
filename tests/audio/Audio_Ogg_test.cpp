// Ogg-played sounds: streamed from a file, compressed in memory and decoded
// on load match an independent decode; loops have no gap; the memory
// callbacks; sync groups.
#include "Audio_TestSupport.h"

#include <cstdio>

#include "audio/Audio_Sync.h"

using namespace audiotest;

namespace {

class AudioOggTest : public LoopbackFixture {
protected:
    void SetUp() override {
        if (!HaveOggenc()) GTEST_SKIP() << "oggenc is not installed";
        LoopbackFixture::SetUp();
    }
};

// Streamed (kind 1, the file beside the game), compressed (102) and decoded
// on load (103): each is heard for as long as oggdec decodes the file.
TEST_F(AudioOggTest, EveryOggKindPlaysTheWholeStream) {
    const std::string ogg = MakeTone(dir, "tone.ogg", "ogg", 1, 1.5, 440, 10000);
    const int64_t reference = OggdecFrames(dir, ogg, 1);
    ASSERT_GT(reference, 0);
    for (int kind : {1, 102, 103}) {
        const int32_t snd = AddSound(ogg, kind, "snd", "tone.ogg");
        const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
        ASSERT_GT(voice, kVoiceBase) << kind;
        EXPECT_TRUE(Audio_IsPlaying(voice)) << kind;
        const std::vector<int16_t> left = Left(Render(kRate * 2, true));
        EXPECT_NEAR(double(SoundEnd(left)), double(reference), 128) << "kind " << kind;
        EXPECT_NEAR(Frequency(left, 2000, 60000), 440, 3) << kind;
        EXPECT_NEAR(Audio_GetSoundLength(snd), double(reference) / kRate, 0.01) << kind;
        EXPECT_EQ(Audio_GetType(snd), kind == 1 ? 1 : 0);
        Render(1470, true);
        Audio_Tick();
        EXPECT_FALSE(Audio_IsPlaying(voice)) << kind;
    }
}

// A looping sound wraps inside a buffer: the signal never drops out.
TEST_F(AudioOggTest, ALoopingOggHasNoGapAtTheWrap) {
    const std::string ogg = MakeTone(dir, "loop.ogg", "ogg", 1, 0.4, 490, 10000);
    for (int kind : {1, 102}) {
        const int32_t snd = AddSound(ogg, kind, "loop", "loop.ogg");
        Audio_PlaySimpleSound(snd, 0, 1);
        const std::vector<int16_t> left = Left(Render(kRate * 2, true));
        // No window of 2 ms anywhere after the start is quiet.
        for (size_t at = 2000; at + 88 < left.size(); at += 44)
            ASSERT_GT(Rms(left, at, at + 88), 1000) << "kind " << kind << " quiet at " << at;
        Audio_StopAll(true);
        Render(1470, true);
        Audio_Tick();
    }
}

TEST_F(AudioOggTest, AStreamedSoundWithoutItsFileIsRefused) {
    const std::string ogg = MakeTone(dir, "gone.ogg", "ogg", 1, 0.2, 440, 10000);
    const int32_t snd = AddSound(ogg, 1, "gone", "missing.ogg");
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
    EXPECT_GT(voice, kVoiceBase);  // the play answers its id, but nothing starts
    EXPECT_FALSE(Audio_IsPlaying(voice));
}

// A name as a Windows-made game writes it finds the file in any case.
TEST_F(AudioOggTest, WindowsNamesFindTheirFile) {
    std::filesystem::create_directories(dir.File("music"));
    const std::string ogg = MakeTone(dir, "music/theme.ogg", "ogg", 1, 0.3, 440, 10000);
    const int32_t snd = AddSound(ogg, 1, "theme", "Music\\Theme.OGG");
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_GT(Rms(Left(Render(8000, true)), 2000), 1000);
}

TEST_F(AudioOggTest, StopAndSeekReachTheChannel) {
    const std::string ogg = MakeTone(dir, "long.ogg", "ogg", 1, 3.0, 440, 10000);
    const int32_t snd = AddSound(ogg, 102, "long");
    const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
    Render(4410, true);
    Audio_SetTrackPos(voice, 2.5f);
    // The channel seeks on its next pass (until then the old position counts
    // from the new start); half a second is left then.
    for (int i = 0; i < 2000 && Audio_GetTrackPos(voice) > 2.51f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NEAR(Audio_GetTrackPos(voice), 2.5, 0.01);
    const std::vector<int16_t> left = Left(Render(kRate, true));
    EXPECT_NEAR(double(SoundEnd(left)), 0.5 * kRate, 2000);
    // A hard stop reaches the channel; the voice is retired afterwards.
    const int32_t again = Audio_PlaySimpleSound(snd, 0, 0);
    Render(1470, true);
    Audio_StopVoice(Audio_FindVoice(again), true);
    for (int i = 0; i < 200 && Audio().voices[0]->active; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Audio_Tick();
    }
    EXPECT_FALSE(Audio().voices[0]->active);
}

TEST(AudioOggMemory, CallbacksSeekLikeFseekAndNeverBeforeTheStart) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SOggMemory m{bytes, 10, 0};
    uint8_t out[16];
    EXPECT_EQ(OggMemory_Read(out, 1, 4, &m), 4u);
    EXPECT_EQ(OggMemory_Tell(&m), 4);
    EXPECT_EQ(OggMemory_Seek(&m, -2, SEEK_END), 0);
    EXPECT_EQ(OggMemory_Tell(&m), 8);
    EXPECT_EQ(OggMemory_Read(out, 4, 4, &m), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(OggMemory_Seek(&m, -1, SEEK_SET), -1);
    EXPECT_EQ(OggMemory_Tell(&m), 10);  // unchanged by the refused seek
    EXPECT_EQ(OggMemory_Seek(&m, -20, SEEK_CUR), -1);
    EXPECT_EQ(OggMemory_Seek(&m, 3, SEEK_SET), 0);
    EXPECT_EQ(OggMemory_Seek(&m, 50, SEEK_SET), -1);
    EXPECT_EQ(OggMemory_Tell(&m), 10);
    EXPECT_EQ(OggMemory_Seek(&m, 0, 7), -1);
    EXPECT_EQ(OggMemory_Read(out, 1, 1, &m), 0u);
}

TEST_F(AudioOggTest, BadOggBytesLeaveTheSoundSilent) {
    const std::string junk = dir.File("junk.ogg");
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("OggS but nothing a decoder wants", f);
    std::fclose(f);
    for (int kind : {102, 103}) {
        const int32_t snd = AddSound(junk, kind, "junk");
        const int32_t voice = Audio_PlaySimpleSound(snd, 0, 0);
        Render(1470, true);
        for (int i = 0; i < 100 && Audio_IsPlaying(voice); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Audio_Tick();
        }
        EXPECT_FALSE(Audio_IsPlaying(voice)) << kind;
        EXPECT_LT(Rms(Left(Render(1470))), 2);
    }
}

// Two looping sounds of 1 s and 0.5 s in a sync group: the group's output
// is their sum at one common position, so the pattern repeats every second
// exactly.
TEST_F(AudioOggTest, TwoSoundsInALoopingSyncGroupStayAligned) {
    const int32_t a = AddSound(MakeTone(dir, "a.ogg", "ogg", 1, 1.0, 300, 6000), 102, "a");
    const int32_t b = AddSound(MakeTone(dir, "b.ogg", "ogg", 1, 0.5, 500, 6000), 102, "b");
    const int32_t group = SyncGroup_Create(true);
    ASSERT_GE(group, 0);
    EXPECT_EQ(SyncGroup_Play(group, a), 0);
    EXPECT_EQ(SyncGroup_Play(group, b), 1);
    EXPECT_FALSE(SyncGroup_IsPlaying(group));
    SyncGroup_Start(group);
    EXPECT_TRUE(SyncGroup_IsPlaying(group));
    const ALuint source = SyncGroup_Source(group);
    // Wait for the group's thread to start its source.
    for (int i = 0; i < 2000; ++i) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int16_t> left;
    for (int piece = 0; piece < 3 * 30; ++piece) {
        // Both buffers queued and none played out: the thread has refilled.
        for (int i = 0; i < 2000; ++i) {
            ALint processed = 0, queued = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            if (processed == 0 && queued == 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<int16_t> l = Left(Render(1470));
        left.insert(left.end(), l.begin(), l.end());
    }
    EXPECT_EQ(SyncGroup_Underruns(group), 0);
    // The second second matches the first, and the third the second.
    const size_t n = kRate;
    double diff = 0, level = 0;
    for (size_t i = 2000; i < n; ++i) {
        diff += std::abs(double(left[i + n]) - left[i]) + std::abs(double(left[i + 2 * n]) - left[i + n]);
        level += std::abs(double(left[i]));
    }
    EXPECT_GT(level / n, 1000);
    EXPECT_LT(diff / level, 0.02);
    EXPECT_GT(SyncGroup_TrackPos(group), 1.0);
    SyncGroup_Stop(group);
    EXPECT_FALSE(SyncGroup_IsPlaying(group));
    SyncGroup_Destroy(group);
    EXPECT_EQ(SyncGroup_TrackPos(group), -1);
}

TEST_F(AudioOggTest, SyncGroupsRefuseWhatTheyCannotPlay) {
    const int32_t wav = AddSound(MakeTone(dir, "w.wav", "wav", 1, 0.1, 300, 6000), 0, "w");
    const int32_t ogg = AddSound(MakeTone(dir, "o.ogg", "ogg", 1, 0.1, 300, 6000), 102, "o");
    const int32_t group = SyncGroup_Create(false);
    EXPECT_EQ(SyncGroup_Play(group, wav), -1);
    EXPECT_EQ(SyncGroup_Play(group, 999), -1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(SyncGroup_Play(group, ogg), i);
    EXPECT_EQ(SyncGroup_Play(group, ogg), -1);  // full: 32 with 128 sources
    SyncGroup_Start(999);
    EXPECT_FALSE(SyncGroup_IsPlaying(999));
    const int32_t empty = SyncGroup_Create(false);
    SyncGroup_Start(empty);
    EXPECT_FALSE(SyncGroup_IsPlaying(empty));
}

}  // namespace
