// Ogg-played sounds: streamed from a file, compressed in memory and decoded
// on load match an independent decode; loops have no gap; the memory
// callbacks; sync groups.
#include "Audio_TestSupport.h"

#include <cstdio>

#include "audio/Audio_Buffer.h"
#include "audio/Audio_Sync.h"
#include "platform/audio/Audio_Device.h"
#include "script/Error_Capture.h"

using namespace audiotest;

namespace {

class AudioOggTest : public LoopbackFixture {
protected:
    void SetUp() override {
        if (!HaveOggenc()) GTEST_SKIP() << "oggenc is not installed";
        LoopbackFixture::SetUp();
    }

    // Waits until the sync group's thread has started its source.
    static void WaitPlaying(uint32_t source) {
        for (int i = 0; i < 2000; ++i) {
            int32_t state = 0;
            AudioDevice().GetSourcei(source, AUD_SOURCE_STATE, &state);
            if (state == AUD_PLAYING) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the sync group's thread did not start its source within 2000 polls";
    }

    // The left channel of pieces of 1470 frames of a sync group's output,
    // each rendered once the group's thread has refilled its source.
    std::vector<int16_t> RenderSync(uint32_t source, int pieces) {
        std::vector<int16_t> left;
        for (int piece = 0; piece < pieces; ++piece) {
            // Both buffers queued, none played out, and the source started:
            // the group's thread queues its buffers before it starts it.
            for (int i = 0; i < 2000; ++i) {
                int32_t processed = 0, queued = 0, state = 0;
                AudioDevice().GetSourcei(source, AUD_BUFFERS_PROCESSED, &processed);
                AudioDevice().GetSourcei(source, AUD_BUFFERS_QUEUED, &queued);
                AudioDevice().GetSourcei(source, AUD_SOURCE_STATE, &state);
                if (processed == 0 && queued == 2 && state == AUD_PLAYING) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (i == 1999) ADD_FAILURE() << "the sync group's thread did not refill its source within 2000 polls";
            }
            const std::vector<int16_t> l = Left(Render(1470));
            left.insert(left.end(), l.begin(), l.end());
        }
        return left;
    }
};

// The line of the text that holds every piece, or "".
std::string LineWith(const std::string& text, std::initializer_list<const char*> pieces) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        bool all = true;
        for (const char* p : pieces) all = all && line.find(p) != std::string::npos;
        if (all) return line;
        at = end + 1;
    }
    return "";
}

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
    const uint32_t source = SyncGroup_Source(group);
    WaitPlaying(source);
    const std::vector<int16_t> left = RenderSync(source, 3 * 30);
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

namespace {

// An audio group whose compressed sound plays in a sync group keeps its
// data while the sync group may read it: unloading stops the sync group, and
// the data goes once the group's thread has taken the stop. A later start
// finds the sound without data and says so.
TEST_F(AudioOggTest, UnloadingAnAudioGroupWaitsForItsSyncGroups) {
    std::vector<uint8_t> agrp = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // two unnamed groups
    CDataView view(agrp.data(), agrp.size());
    ASSERT_TRUE(AudioGroup_Load(view, SChunk{0, 0, uint32_t(agrp.size())}));
    SAudioState& s = Audio();
    auto sound = std::make_unique<CSoundAsset>();
    sound->name = "snd_loop";
    sound->fileName = "loop.ogg";
    sound->compressed = true;
    sound->group = 1;
    CSoundAsset* a = sound.get();
    s.assets.push_back(std::move(sound));
    s.names.push_back("snd_loop");
    s.named.push_back(true);
    const int32_t snd = int32_t(s.assets.size() - 1);
    AudioGroup_BuildLists();
    // audiogroup1.dat: FORM, then AUDO with the one Ogg entry.
    const std::vector<uint8_t> ogg = ReadBytes(MakeTone(dir, "loop.ogg", "ogg", 1, 1.0, 300, 8000));
    std::vector<uint8_t> dat = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O', 1, 0, 0, 0};
    for (uint32_t v : {1u, 24u, uint32_t(ogg.size())})
        for (int i = 0; i < 4; ++i) dat.push_back(uint8_t(v >> (8 * i)));
    dat.insert(dat.end(), ogg.begin(), ogg.end());
    WriteBytes(dir.File("audiogroup1.dat"), dat);
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    AudioGroup_WaitLoaders();
    Audio_Tick();
    ASSERT_TRUE(AudioGroup_IsLoaded(1));

    const int32_t group = SyncGroup_Create(true);
    ASSERT_EQ(SyncGroup_Play(group, snd), 0);
    SyncGroup_Start(group);
    const uint32_t source = SyncGroup_Source(group);
    WaitPlaying(source);
    EXPECT_GT(Rms(RenderSync(source, 10)), 1000);

    ASSERT_TRUE(AudioGroup_UnloadGroup(1));
    EXPECT_FALSE(SyncGroup_IsPlaying(group));
    for (int i = 0; i < 2000 && a->oggData != nullptr; ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(a->oggData, nullptr) << "unloaded once the sync group has stopped";
    // Past the two buffers that were queued: nothing more is decoded.
    EXPECT_LT(Rms(Left(Render(kRate * 2)), 1000), 2);  // after the stop's few milliseconds of fade

    DebugConsoleCapture console;
    SyncGroup_Start(group);
    for (int i = 0; i < 2000 && LineWith(console.Text(), {"ov_open_callbacks error"}).empty(); ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(LineWith(console.Text(), {"(sync ", "ov_open_callbacks error -1 for sound snd_loop"}), "")
        << console.Text();
    EXPECT_LT(Rms(Left(Render(kRate))), 2);
}

// A gain change of a sound in a playing sync group glides across a buffer:
// down to silence without a click, and up again from silence without
// restarting at full level.
TEST_F(AudioOggTest, ASyncGroupSoundFadesOutAndInAcrossABuffer) {
    const int32_t a = AddSound(MakeTone(dir, "a.ogg", "ogg", 1, 1.0, 300, 8000), 102, "a");
    const int32_t group = SyncGroup_Create(true);
    ASSERT_EQ(SyncGroup_Play(group, a), 0);
    SyncGroup_Start(group);
    const uint32_t source = SyncGroup_Source(group);
    WaitPlaying(source);
    std::vector<int16_t> out = RenderSync(source, 30);
    Audio_SetSoundGain(a, 0, 0);
    const std::vector<int16_t> down = RenderSync(source, 90);
    Audio_SetSoundGain(a, 1, 0);
    const std::vector<int16_t> up = RenderSync(source, 90);
    EXPECT_EQ(SyncGroup_Underruns(group), 0);
    // Levels of 10 ms windows against the full level.
    const double full = Rms(out, 2000);
    ASSERT_GT(full, 1000);
    const auto levels = [full](const std::vector<int16_t>& s) {
        std::vector<double> l;
        for (size_t at = 0; at + 441 <= s.size(); at += 441) l.push_back(Rms(s, at, at + 441) / full);
        return l;
    };
    const struct {
        const char* what;
        const std::vector<int16_t>& output;
        double end;  // the level it ends at
    } cases[] = {{"fade out", down, 0.0}, {"fade in", up, 1.0}};
    for (const auto& c : cases) {
        const std::vector<double> l = levels(c.output);
        int between = 0;
        for (double v : l) between += v > 0.1 && v < 0.9;
        // A buffer of 32768 frames is 74 windows: most lie on the ramp.
        EXPECT_GE(between, 40) << c.what;
        EXPECT_NEAR(l.back(), c.end, 0.05) << c.what;
        for (size_t i = 1; i < l.size(); ++i) EXPECT_LT(std::abs(l[i] - l[i - 1]), 0.1) << c.what << " window " << i;
    }
}

// A damaged Ogg names its sound on one line wherever it is opened; a file
// not found gives the path looked at; MP3 data for the audio system names
// its sound.
TEST_F(AudioOggTest, DamagedSoundsNameThemselvesOnOneLine) {
    const std::string junk = dir.File("junk.ogg");
    WriteBytes(junk, std::vector<uint8_t>(4096, 'x'));
    DebugConsoleCapture console;
    const int32_t compressed = AddSound(junk, 102, "snd_packed");
    AddSound(junk, 103, "snd_decoded");
    const int32_t streamed = AddSound(junk, 1, "snd_streamed", "junk.ogg");
    const int32_t missing = AddSound(junk, 1, "snd_missing", "missing.ogg");
    std::vector<uint8_t> mp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    mp3.resize(600, 0);
    WriteBytes(dir.File("music.mp3"), mp3);
    AddSound(dir.File("music.mp3"), 0, "snd_music");

    EXPECT_EQ(Audio_GetSoundLength(missing), -1);
    Audio_PlaySimpleSound(compressed, 0, 0);
    Audio_PlaySimpleSound(streamed, 0, 0);
    const int32_t group = SyncGroup_Create(false);
    ASSERT_EQ(SyncGroup_Play(group, compressed), 0);
    SyncGroup_Start(group);
    const auto seen = [&console](std::initializer_list<const char*> pieces) {
        return !LineWith(console.Text(), pieces).empty();
    };
    for (int i = 0; i < 2000 && !(seen({"(sync "}) && seen({"snd_streamed"}) && seen({"): ov_open_callbacks"})); ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string text = console.Text();
    EXPECT_TRUE(seen({"ov_open_callbacks error ", " for sound snd_decoded"})) << text;
    EXPECT_TRUE(seen({"Error ", " opening ogg stream for junk.ogg"})) << text;
    EXPECT_EQ(LineWith(text, {"opening ogg stream"}).rfind("Error ", 0), 0u) << text;
    EXPECT_TRUE(seen({"): ov_open_callbacks error ", " for sound snd_packed"})) << text;
    EXPECT_TRUE(seen({"(sync 0): ov_open_callbacks error ", " for sound snd_packed"})) << text;
    EXPECT_TRUE(seen({"): ov_open error ", " for sound snd_streamed"})) << text;
    const std::string notFound = "can't find file for missing.ogg at " + dir.File("missing.ogg");
    EXPECT_TRUE(seen({notFound.c_str()})) << text;
    EXPECT_TRUE(seen({"Audio_PrepareSound: sound snd_music is MP3 data"})) << text;
    // The probe of a sound that does not open says so once, however often it
    // is asked.
    const auto probeLines = [&console]() {
        const std::string t = console.Text();
        size_t n = 0;
        for (size_t at = t.find("for sound snd_packed"); at != std::string::npos;
             at = t.find("for sound snd_packed", at + 1))
            ++n;
        return n;
    };
    Audio_GetSoundLength(compressed);
    const size_t once = probeLines();
    for (int i = 0; i < 3; ++i) Audio_GetSoundLength(compressed);
    EXPECT_EQ(probeLines(), once);
}

}  // namespace

namespace {

// Ticks until no destroyed stream is kept (or gives up after some seconds):
// the channel threads let go of one within a loop or two.
size_t TickUntilNoneRetired() {
    for (int i = 0; i < 5000 && !Audio().retired.empty(); ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Audio().retired.size();
}

}  // namespace

// A destroyed stream is freed as soon as no thread can read it, so a game
// that keeps making and destroying streams holds only those it has: one
// never played at once, one played (even destroyed just as it starts) once
// its channel thread has moved on, one in a sync group when the group goes.
TEST_F(AudioOggTest, DestroyedStreamsAreFreedOnceNoThreadReadsThem) {
    MakeTone(dir, "song.ogg", "ogg", 1, 0.5, 440, 8000);
    // Never played: nothing to wait for, well past the bound on streams.
    const int rounds = 3 * SAudioLimits{}.streams;
    size_t most = 0;
    for (int i = 0; i < rounds; ++i) {
        const int32_t id = Audio_CreateStream("song.ogg");
        ASSERT_GE(id, kStreamBase);
        ASSERT_EQ(Audio_DestroyStream(id), 1);
        most = std::max(most, Audio().retired.size());
    }
    EXPECT_EQ(most, 0u);
    // Played, and destroyed before, while or after its channel starts it.
    for (int i = 0; i < 24; ++i) {
        const int32_t id = Audio_CreateStream("song.ogg");
        ASSERT_GT(Audio_PlaySimpleSound(id, 0, i % 2), kVoiceBase);
        if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(i % 5));
        if (i % 3 == 2) Render(1470, true);
        ASSERT_EQ(Audio_DestroyStream(id), 1);
        EXPECT_LE(Audio().retired.size(), 1u);
        ASSERT_EQ(TickUntilNoneRetired(), 0u) << "round " << i;
    }
    // Held by a sync group: kept (and still played) until the group goes.
    const int32_t id = Audio_CreateStream("song.ogg");
    const int32_t group = SyncGroup_Create(true);
    ASSERT_GE(group, 0);
    ASSERT_EQ(SyncGroup_Play(group, id), 0);
    SyncGroup_Start(group);
    ASSERT_EQ(Audio_DestroyStream(id), 1);
    for (int i = 0; i < 20; ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Audio().retired.size(), 1u);
    SyncGroup_Start(group);  // opens the destroyed stream afresh
    WaitPlaying(SyncGroup_Source(group));
    SyncGroup_Destroy(group);
    EXPECT_EQ(TickUntilNoneRetired(), 0u);
}
