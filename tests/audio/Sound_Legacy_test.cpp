// The older sound system on OpenAL Soft's loopback device: samples play,
// loop, stop and fade as the rendered output shows; five overlapping plays
// share four sources; music files play by their file name's case rule
// through the media player; abandoned slots give their OpenAL names back;
// CD audio answers as a drive without a disc; the media player's command
// language; and the registration of the Sound group.

#include <cstring>

#include "Audio_TestSupport.h"
#include "audio/Audio_Install.h"
#include "audio/Function_Sound.h"
#include "audio/Function_SoundLegacy.h"
#include "audio/Sound_CDAudio.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "builtins/Builtin_TestSupport.h"
#include "platform/audio/Audio_Device.h"
#include "platform/mci/Mci_Device.h"
#include "script/Builtin_Checks.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_State.h"
#include "world/services/Audio_Services.h"

using namespace audiotest;

namespace {

using Routine = void (*)(SValue*, CInstance*, CInstance*, int, SValue*);

// Calls a builtin routine with the arguments (released afterwards);
// answers its result.
SValue Call(Routine routine, std::vector<SValue> args = {}) {
    SValue result = SValue_Real(0);
    routine(&result, nullptr, nullptr, int(args.size()), args.data());
    for (SValue& a : args) SValue_Release(&a);
    return result;
}

std::string Text(SValue v) {
    std::string out = v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
    SValue_Release(&v);
    return out;
}

SValue Str(const char* text) {
    SValue v = SValue_Real(0);
    SValue_SetString(&v, text);
    return v;
}

class LegacyLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        Audio_ResetAll();
        Sound_Reset();
        ASSERT_TRUE(AudioDevice_OpenLoopback(kRate)) << AudioDevice_LastError();
        Audio().newAudio = false;
        Audio().noAudio = false;
        Sound_InitHardware(false);
        ASSERT_TRUE(Sound_Active());
        m_gameDir = LoadSave_GetGameDirectory();
        LoadSave_SetGameDirectory(dir.path.c_str());
    }
    void TearDown() override {
        Sound_Quit();
        Sound_Reset();
        Audio_ResetAll();
        AudioDevice_Close();
        Audio().newAudio = false;
        Audio().noAudio = false;
        LoadSave_SetGameDirectory(m_gameDir.c_str());
    }

    // A sound added from a tone file made in the game folder.
    int32_t AddTone(const std::string& name, double seconds, double freq, int32_t kind = 0) {
        MakeTone(dir, name, "wav", 1, seconds, freq, 8000);
        return Sound_Add(name.c_str(), kind, true);
    }
    void CopyMp3(const std::string& name) {
        fs::copy_file(WF_SOURCE_DIR "/tests/audio/data/tone440.mp3", dir.File(name),
                      fs::copy_options::overwrite_existing);
    }
    SSoundSample* SampleOf(int32_t index) {
        SSoundSlot* slot = SoundSlot_Get(Sound_Get(index)->soundId);
        return slot != nullptr ? slot->sample.get() : nullptr;
    }

    // Renders frames of the left channel; after every piece of one frame's
    // length (at the room speed) the audio tick runs.
    std::vector<int16_t> Render(int frames, int speed = 30) {
        const int piece = kRate / speed;
        std::vector<int16_t> out(size_t(frames) * 2);
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, piece);
            AudioDevice_Render(out.data() + size_t(done) * 2, n);
            done += n;
            Sound_Tick();
        }
        return Left(out);
    }

    ErrorCapture errors;
    TempDir dir;

private:
    std::string m_gameDir;
};

TEST_F(LegacyLoopback, SamplesPlayLoopAndStop) {
    const int32_t snd = AddTone("tone.wav", 0.1, 440);
    ASSERT_EQ(snd, 0);
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 1);
    std::vector<int16_t> once = Render(kRate * 3 / 10);
    EXPECT_GT(Rms(once, 0, kRate / 20), 2000);
    EXPECT_NEAR(Frequency(once, 0, kRate / 12), 440, 20);
    EXPECT_LT(Rms(once, kRate * 3 / 20), 50) << "a single play ends with its sample";
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0);

    Call(F_SoundLoop, {SValue_Real(snd)});
    std::vector<int16_t> looped = Render(kRate * 3 / 10);
    EXPECT_GT(Rms(looped, kRate / 5), 2000) << "a looped play goes on past its sample's end";
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 1);

    Call(F_SoundStop, {SValue_Real(snd)});
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0);
    EXPECT_LT(Rms(Render(kRate / 10), kRate / 50), 50);

    // A missing sound is reported by the builtins that act on one.
    Call(F_SoundPlay, {SValue_Real(7)});
    EXPECT_NE(errors.LastMessage().find("Sound does not exist."), std::string::npos);
}

// game_restart ends the game and starts it again without preparing its
// sounds anew: the sounds stop, and play again afterwards.
TEST_F(LegacyLoopback, SoundsStopAtARestartAndPlayAfterIt) {
    const int32_t snd = AddTone("tone.wav", 1.0, 440);
    Call(F_SoundLoop, {SValue_Real(snd)});
    ASSERT_GT(Rms(Render(kRate / 10), 0), 2000);
    {
        TServiceGuard<IAudioServices> installed(g_AudioServices, Audio_RunServices());
        Restore<int32_t> restart(Game().newRoom, ROOM_CHANGE_RESTART);
        g_AudioServices->StopAll();
    }
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0);
    EXPECT_LT(Rms(Render(kRate / 10), kRate / 50), 50);
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_GT(Rms(Render(kRate / 10), 0), 2000) << "a restarted game plays its sounds";
}

TEST_F(LegacyLoopback, TheFifthPlayRestartsTheFirstSource) {
    const int32_t snd = AddTone("long.wav", 1.0, 440);
    SSoundSample* sample = SampleOf(snd);
    ASSERT_NE(sample, nullptr);
    for (int i = 0; i < 4; ++i) {
        Sound_Play("long.wav", Sound_Get(snd)->soundId, false);
        Render(kRate / 30);
    }
    Sound_Play("long.wav", Sound_Get(snd)->soundId, false);
    int32_t first = 0, second = 0;
    AudioDevice().GetSourcei(sample->sources[0], AUD_SAMPLE_OFFSET, &first);
    AudioDevice().GetSourcei(sample->sources[1], AUD_SAMPLE_OFFSET, &second);
    EXPECT_EQ(first, 0) << "restarted";
    EXPECT_GT(second, kRate / 30 * 2) << "still playing from its own start";
}

// A fade from 1 to 0 over 1000 ms lasts 1000 ms counted in frames of
// 1000 / speed whole milliseconds (30 without a room): 30 ticks at speed 30,
// 62 at speed 60 (frames of 16 ms); the gain reaches 0 on its last tick.
TEST_F(LegacyLoopback, FadesLastTheirTimeInFrames) {
    const struct {
        int speed;  // 0: no room
        int32_t ticks;
    } cases[] = {{0, 30}, {30, 30}, {60, 62}};
    for (const auto& c : cases) {
        CGameRoom room;
        room.m_speed = c.speed;
        Restore<CGameRoom*> current(Game().room, c.speed > 0 ? &room : nullptr);
        const int32_t snd = AddTone("fade" + std::to_string(c.speed) + ".wav", 2.5, 440);
        SSoundSample* sample = SampleOf(snd);
        ASSERT_NE(sample, nullptr);
        Call(F_SoundLoop, {SValue_Real(snd)});
        Render(kRate / 30);  // the volume set by the play takes its one tick
        Call(F_SoundFade, {SValue_Real(snd), SValue_Real(0), SValue_Real(1000)});
        EXPECT_EQ(sample->steps, c.ticks) << c.speed;
        const int speed = c.speed > 0 ? c.speed : 30;
        const std::vector<int16_t> faded = Render(kRate / speed * (c.ticks - 1), speed);
        EXPECT_NEAR(sample->gain, 1.0f / float(c.ticks), 1e-4) << c.speed;
        EXPECT_GT(Rms(faded, 0, kRate / speed), 3 * Rms(faded, faded.size() - size_t(kRate / speed))) << c.speed;
        Render(kRate / speed, speed);
        EXPECT_NEAR(sample->gain, 0.0f, 1e-5) << c.speed;
        EXPECT_LT(Rms(Render(kRate / 10, speed), kRate / 20), 50) << c.speed;
        Call(F_SoundStop, {SValue_Real(snd)});
    }
}

TEST_F(LegacyLoopback, VolumesClampAndMasterVolumeAppliesToNewPlays) {
    const int32_t snd = AddTone("tone.wav", 1.0, 440);
    SSoundSample* sample = SampleOf(snd);
    ASSERT_NE(sample, nullptr);
    Sound_Get(snd)->volume = 0.5;
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_EQ(sample->gain, 1.0f) << "the stored volume takes one tick";
    Sound_Tick();
    EXPECT_EQ(sample->gain, 0.5f);
    Call(F_SoundFade, {SValue_Real(snd), SValue_Real(3), SValue_Real(1)});
    Sound_Tick();
    EXPECT_EQ(sample->gain, 1.0f) << "a fade stops at 1";

    Call(F_SoundGlobalVolume, {SValue_Real(0.5)});
    float gain = 0;
    AudioDevice().GetSourcef(sample->sources[0], AUD_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f) << "a sample already playing keeps its gain";
    Call(F_SoundPlay, {SValue_Real(snd)});
    AudioDevice().GetSourcef(sample->sources[1], AUD_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

// Music plays by its file name: ".mp3", ".mid" and ".midi" in lower case go
// to the media player (MIDI as the MP3 of the same base name); "music.MP3"
// goes to its sample slot, which holds nothing playable.
TEST_F(LegacyLoopback, MusicFilesPlayByTheirNames) {
    CopyMp3("music.mp3");
    CopyMp3("theme.mp3");
    CopyMp3("loud.MP3");
    WriteBytes(dir.File("theme.mid"), {'M', 'T', 'h', 'd'});
    WriteBytes(dir.File("theme.midi"), {'M', 'T', 'h', 'd'});
    const struct {
        const char* file;
        int32_t kind;
        bool heard;
    } cases[] = {{"music.mp3", 1, true}, {"theme.mid", 1, true}, {"theme.midi", 3, true}, {"loud.MP3", 0, false}};
    for (const auto& c : cases) {
        const int32_t snd = Sound_Add(c.file, c.kind, true);
        ASSERT_GE(snd, 0) << c.file;
        Call(F_SoundPlay, {SValue_Real(snd)});
        const std::vector<int16_t> out = Render(kRate * 4 / 10);
        if (c.heard) {
            EXPECT_GT(Rms(out, kRate / 10, kRate * 3 / 10), 2000) << c.file;
            EXPECT_NEAR(Frequency(out, kRate / 10, kRate * 3 / 10), 440, 20) << c.file;
            EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 1) << c.file;
            Call(F_SoundStop, {SValue_Real(snd)});
            EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0) << c.file;
        } else {
            EXPECT_LT(Rms(out, kRate / 20), 50) << c.file;
        }
    }
}

TEST_F(LegacyLoopback, MusicAliasesCountUpOnlyPastEndedFiles) {
    CopyMp3("music.mp3");
    CopyMp3("other.mp3");
    SoundHardware* h = Sound_Hardware();
    h->PlayMP3("music.mp3", false);
    EXPECT_EQ(h->MusicAlias(), 1);
    EXPECT_TRUE(Mci_IsOpen("MediaFile1"));
    Render(kRate / 10);
    h->PlayMP3("music.mp3", false);  // while it plays: stopped, closed, opened again
    EXPECT_EQ(h->MusicAlias(), 1);
    EXPECT_TRUE(h->PlayingMP3());
    Render(kRate);  // the file (0.6 s) ends by itself
    EXPECT_FALSE(h->PlayingMP3());
    h->PlayMP3("other.mp3", false);
    EXPECT_EQ(h->MusicAlias(), 2);
    EXPECT_FALSE(Mci_IsOpen("MediaFile1")) << "the ended file's alias is released";
    EXPECT_TRUE(h->PlayingMP3());
    // A music name outside the file areas opens nothing and plays nothing.
    for (const char* hostile : {"../music.mp3", "/etc/music.mp3", "x\" type waveaudio alias y.mp3"}) {
        DebugConsoleCapture console;
        h->PlayMP3(hostile, false);
        EXPECT_FALSE(h->PlayingMP3()) << hostile;
        EXPECT_NE(console.Text().find("error opening mp3 file"), std::string::npos) << hostile;
    }
}

// Discarding a sound gives its sample's OpenAL names back; the slot stays
// taken, and the next play prepares the sound into a new slot.
TEST_F(LegacyLoopback, DiscardedSlotsReleaseTheirSamples) {
    const int32_t snd = AddTone("tone.wav", 0.2, 440);
    SSoundSample* sample = SampleOf(snd);
    ASSERT_NE(sample, nullptr);
    const uint32_t buffer = sample->buffer, source = sample->sources[0];
    const int32_t oldSlot = Sound_Get(snd)->soundId;
    Sound_Get(snd)->Discard();
    EXPECT_FALSE(AudioDevice().IsBuffer(buffer));
    EXPECT_FALSE(AudioDevice().IsSource(source));
    EXPECT_TRUE(SoundSlot_Get(oldSlot)->inUse);
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_EQ(SoundSlot_Count(), 2);
    EXPECT_NE(Sound_Get(snd)->soundId, oldSlot);
    EXPECT_GT(Rms(Render(kRate / 10), 0, kRate / 20), 2000);
}

// A sound discarded while it plays keeps its slot and its sample: it plays
// on (a fade and stop-all still reach it) and its OpenAL names are given
// back at the first tick that finds it silent.
TEST_F(LegacyLoopback, ADiscardedSoundPlaysOnUntilStopped) {
    const int32_t snd = AddTone("loop.wav", 0.5, 440);
    Call(F_SoundLoop, {SValue_Real(snd)});
    Render(kRate / 10);
    SSoundSample* sample = SampleOf(snd);
    ASSERT_NE(sample, nullptr);
    const uint32_t buffer = sample->buffer;
    const int32_t oldSlot = Sound_Get(snd)->soundId;
    Sound_Get(snd)->Discard();
    EXPECT_EQ(Sound_Get(snd)->soundId, -1);
    EXPECT_TRUE(SoundSlot_Get(oldSlot)->inUse);
    const double full = Rms(Render(kRate));
    EXPECT_GT(full, 2000) << "the loop plays on";
    EXPECT_TRUE(AudioDevice().IsBuffer(buffer));
    Sound_SetVolume(oldSlot, 0.5, 0);
    const double half = Rms(Render(kRate / 2), kRate / 10);
    EXPECT_NEAR(half, full / 2, full / 10) << "a fade still reaches it";
    Call(F_SoundStopAll);
    Render(kRate / 10);
    EXPECT_LT(Rms(Render(kRate / 10)), 2);
    EXPECT_EQ(SoundSlot_Get(oldSlot)->sample, nullptr);
    EXPECT_FALSE(AudioDevice().IsBuffer(buffer));
}

// A file that is not a WAV image leaves its slot without a sample.
TEST_F(LegacyLoopback, AnUnreadableSampleLeavesItsSlotEmpty) {
    WriteBytes(dir.File("bad.wav"), {'R', 'I', 'F', 'F', 1, 2, 3});
    DebugConsoleCapture console;
    const int32_t snd = Sound_Add("bad.wav", 0, true);
    ASSERT_EQ(snd, 0);
    EXPECT_GE(Sound_Get(snd)->soundId, 0);
    EXPECT_EQ(SampleOf(snd), nullptr);
    EXPECT_NE(console.Text().find("Sample load error"), std::string::npos);
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0);
}

std::vector<std::string>* g_sent = nullptr;
void Record(const char* command) { g_sent->push_back(command); }

// The CD builtins answer as a drive without a disc, sending only the
// commands that find that out.
TEST(CDAudio, BuiltinsAnswerAsWithoutADisc) {
    std::vector<std::string> sent;
    Restore<std::vector<std::string>*> watch(g_sent, &sent);
    const CDAudioCommandHook previous = CDAudio_SetCommandHook(Record);
    const std::vector<std::string> presence = {"open cdaudio", "status cdaudio media present"};
    const struct {
        Routine routine;
        std::vector<SValue> args;
        std::vector<std::string> commands;
    } cases[] = {
        {F_CdPresent, {}, presence},
        {F_CdNumber, {}, {"open cdaudio", "open cdaudio", "status cdaudio media present"}},
        {F_CdPlaying, {}, {"open cdaudio", "open cdaudio", "status cdaudio media present"}},
        {F_CdTrack,
         {},
         {"open cdaudio", "set cdaudio time format tmsf wait", "open cdaudio", "status cdaudio media present"}},
        {F_CdLength,
         {},
         {"open cdaudio", "set cdaudio time format ms wait", "open cdaudio", "status cdaudio media present",
          "set cdaudio time format tmsf wait"}},
        {F_CdTrackLength,
         {SValue_Real(1)},
         {"open cdaudio", "open cdaudio", "open cdaudio", "status cdaudio media present"}},
        {F_CdTrackPosition,
         {},
         {"open cdaudio", "set cdaudio time format tmsf wait", "open cdaudio", "status cdaudio media present"}},
        {F_CdPlay, {SValue_Real(1), SValue_Real(2)}, presence},
        {F_CdSetTrackPosition, {SValue_Real(75500)}, presence},
        {F_CdStop, {}, presence},
        {F_CdOpenDoor, {}, {"open cdaudio", "set cdaudio door open"}},
        {F_CdInit, {}, {"close cdaudio", "open cdaudio"}},
    };
    for (const auto& c : cases) {
        sent.clear();
        std::vector<SValue> args = c.args;
        EXPECT_EQ(Call(c.routine, args).real, 0);
        EXPECT_EQ(sent, c.commands);
    }
    CDAudio_SetCommandHook(previous);
}

// The media player's command language: the subset the music player and the
// CD operations use; anything else answers an error's text.
TEST(MediaCommands, AnswersAndErrorTexts) {
    ASSERT_TRUE(AudioDevice_OpenLoopback(kRate));
    TempDir dir;
    fs::copy_file(WF_SOURCE_DIR "/tests/audio/data/tone440.mp3", dir.File("a b.mp3"));
    const std::string song = dir.File("a b.mp3");
    const auto mapper = [](const std::string& name) -> std::string {
        return name.find("..") == std::string::npos ? name : "";
    };
    const struct {
        std::string command;
        int error;
        std::string answer;
    } cases[] = {
        {"status cdaudio media present", MCI_OK, "false"},
        {"status cdaudio number of tracks wait", MCI_OK, "0"},
        {"play cdaudio from 1 to 3", MCI_ERROR_NO_MEDIA, ""},
        {"open \"" + song + "\" type mpegvideo alias song", MCI_OK, ""},
        {"open \"" + song + "\" type mpegvideo alias SONG", MCI_ERROR_ALIAS_IN_USE, ""},
        {"status song mode", MCI_OK, "stopped"},
        {"set song time format milliseconds", MCI_OK, ""},
        {"set song seek exactly on", MCI_OK, ""},
        {"play song repeat", MCI_OK, ""},
        {"status song mode", MCI_OK, "playing"},
        {"setaudio song volume to 500", MCI_OK, ""},
        {"pause song", MCI_OK, ""},
        {"status song mode", MCI_OK, "paused"},
        {"resume song", MCI_OK, ""},
        {"seek song to start", MCI_OK, ""},
        {"status song mode", MCI_OK, "stopped"},
        {"close song", MCI_OK, ""},
        {"status song mode", MCI_ERROR_UNKNOWN_DEVICE, ""},
        {"open \"../up.mp3\" type mpegvideo alias up", MCI_ERROR_FILE, ""},
        {"open \"" + song + "\" type waveaudio alias w", MCI_ERROR_DEVICE_TYPE, ""},
        {"open \"/no/such.mp3\" type mpegvideo alias n", MCI_ERROR_FILE, ""},
        {"delete song", MCI_ERROR_UNKNOWN_COMMAND, ""},
        {"", MCI_ERROR_UNKNOWN_COMMAND, ""},
        {"setaudio song volume to loud", MCI_ERROR_BAD_PARAMETER, ""},
    };
    for (const auto& c : cases) {
        std::string answer = "junk";
        EXPECT_EQ(Mci_SendString(c.command, &answer, mapper), c.error) << c.command;
        EXPECT_EQ(answer, c.answer) << c.command;
        if (c.error != MCI_OK) EXPECT_FALSE(Mci_ErrorText(c.error).empty());
    }
    std::string length;
    ASSERT_EQ(Mci_SendString("open \"" + song + "\" type mpegvideo alias again", &length, mapper), MCI_OK);
    ASSERT_EQ(Mci_SendString("status again length", &length, mapper), MCI_OK);
    EXPECT_GE(std::stoi(length), 600);
    EXPECT_LT(std::stoi(length), 700);
    Mci_CloseAll();
    AudioDevice_Close();
}

// The media player plays through the sound device like every other sound:
// its music is mixed with them, under the listener's gain (the master gain).
TEST(MediaCommands, TheMusicPlaysThroughTheSoundDevice) {
    ASSERT_TRUE(AudioDevice_OpenLoopback(kRate));
    TempDir dir;
    fs::copy_file(WF_SOURCE_DIR "/tests/audio/data/tone440.mp3", dir.File("m.mp3"));
    ASSERT_EQ(Mci_OpenFile(dir.File("m.mp3"), "m"), MCI_OK);
    ASSERT_EQ(Mci_Play("m", true), MCI_OK);
    // The level of the last 0.1 s of 0.2 s played at the listener's gain.
    const auto level = [](float gain) {
        AudioDevice().Listenerf(AUD_GAIN, gain);
        std::vector<int16_t> out(size_t(kRate / 5) * 2);
        for (int done = 0; done < kRate / 5; done += kRate / 50) {
            Mci_Update();
            AudioDevice_Render(out.data() + size_t(done) * 2, kRate / 50);
        }
        return Rms(Left(out), kRate / 10);
    };
    EXPECT_GT(level(1.0f), 1000.0);
    EXPECT_LT(level(0.0f), 4.0) << "the music is not under the listener's gain";
    EXPECT_GT(level(1.0f), 1000.0);
    Mci_CloseAll();
    AudioDevice_Close();
}

// MCI_command answers the reply, or the error's text; a file it opens goes
// through the file areas.
TEST_F(LegacyLoopback, TheMciBuiltinMapsFilesThroughTheAreas) {
    CopyMp3("song.mp3");
    EXPECT_EQ(Text(Call(F_MciCommand, {Str("open \"song.mp3\" type mpegvideo alias s")})), "");
    EXPECT_EQ(Text(Call(F_MciCommand, {Str("play s")})), "");
    EXPECT_EQ(Text(Call(F_MciCommand, {Str("status s mode")})), "playing");
    EXPECT_GT(Rms(Render(kRate / 5), kRate / 20), 2000);
    EXPECT_EQ(Text(Call(F_MciCommand, {Str("open \"../song.mp3\" type mpegvideo alias t")})),
              Mci_ErrorText(MCI_ERROR_FILE));
    EXPECT_EQ(Text(Call(F_MciCommand, {Str("format c:")})), Mci_ErrorText(MCI_ERROR_UNKNOWN_COMMAND));
    EXPECT_EQ(Text(Call(F_MciCommand, {SValue_Real(3)})), Mci_ErrorText(MCI_ERROR_BAD_PARAMETER));
}

// The older system's builtins do nothing while the new system is in use,
// except the three 3D setters, which still report a missing sound.
TEST_F(LegacyLoopback, TheNewSystemGatesTheOlderBuiltins) {
    const int32_t snd = AddTone("tone.wav", 0.2, 440);
    Restore<bool> newAudio(Audio().newAudio, true);
    Call(F_SoundPlay, {SValue_Real(snd)});
    EXPECT_EQ(Call(F_SoundIsPlaying, {SValue_Real(snd)}).real, 0);
    Call(F_SoundPlay, {SValue_Real(9)});
    EXPECT_EQ(errors.LastMessage(), "");
    Call(F_Sound3dSetSoundCone, {SValue_Real(9), SValue_Real(0), SValue_Real(0), SValue_Real(0), SValue_Real(0),
                                 SValue_Real(0), SValue_Real(0)});
    EXPECT_NE(errors.LastMessage().find("Sound does not exist."), std::string::npos);
}

// The Sound group registers its 135 builtins, the older system's first in
// the order of their tables, and every one is built.
TEST(SoundRegistration, AllBuiltInOrder) {
    BuiltinTableEmpty empty;
    InitSoundFunctions();
    ASSERT_EQ(Code_Function_GetCount(), 135);
    const char* first[] = {"sound_play",
                           "sound_loop",
                           "sound_stop",
                           "sound_stop_all",
                           "sound_isplaying",
                           "sound_volume",
                           "sound_fade",
                           "sound_global_volume",
                           "sound_pan",
                           "sound_background_tempo",
                           "sound_set_search_directory",
                           "sound_effect_set",
                           "sound_effect_chorus",
                           "sound_effect_compressor",
                           "sound_effect_echo",
                           "sound_effect_flanger",
                           "sound_effect_gargle",
                           "sound_effect_equalizer",
                           "sound_effect_reverb",
                           "sound_3d_set_sound_position",
                           "sound_3d_set_sound_velocity",
                           "sound_3d_set_sound_distance",
                           "sound_3d_set_sound_cone",
                           "cd_init",
                           "cd_present",
                           "cd_number",
                           "cd_playing",
                           "cd_paused",
                           "cd_track",
                           "cd_length",
                           "cd_track_length",
                           "cd_position",
                           "cd_track_position",
                           "cd_play",
                           "cd_stop",
                           "cd_pause",
                           "cd_resume",
                           "cd_set_position",
                           "cd_set_track_position",
                           "cd_open_door",
                           "cd_close_door",
                           "MCI_command",
                           "audio_listener_position"};
    for (int id = 0; id < int(std::size(first)); ++id) EXPECT_STREQ(Code_Function_GetName(id), first[id]) << id;
    for (int id = 0; id < 135; ++id)
        EXPECT_NE(Code_Function_Get(id)->routine, &F_NotBuilt) << Code_Function_GetName(id);
}

// The checker's reports for wrong counts and kinds.
TEST(SoundArguments, TheCheckerNamesCountAndKind) {
    ErrorCapture errors;
    SValue text = Str("x");
    SValue list = SValue_Real(1);
    list.kind = uint32_t(VALUE_REAL) | uint32_t(VALUE_FLAG_DS_LIST);
    const struct {
        std::vector<SValue> args;
        const char* kinds;  // the expected kinds, in the check kit's letters
        const char* message;
    } cases[] = {
        {{SValue_Real(1), SValue_Real(2)}, "rr", ""},
        {{SValue_Real(1), text}, "rs", ""},
        {{SValue_Real(1)}, "rr", "Illegal argument count"},
        {{SValue_Real(1), SValue_Real(2), SValue_Real(3)}, "rr", "Illegal argument count"},
        {{text, SValue_Real(2)}, "rr", "Illegal argument type"},
        {{SValue_Real(1), SValue_Real(2)}, "rs", "Illegal argument type"},
        {{SValue_Real(1), list}, "rr", "Illegal argument type"},
    };
    for (const auto& c : cases) {
        Code_Error_Reset();
        errors.Rearm();
        std::vector<SValue> args = c.args;
        const bool ok = Arg_Check(int(args.size()), args.data(), c.kinds);
        EXPECT_EQ(ok, std::strlen(c.message) == 0);
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << c.message;
        if (std::strlen(c.message) == 0) EXPECT_EQ(errors.LastMessage(), "");
    }
    SValue_Release(&text);
}

}  // namespace
