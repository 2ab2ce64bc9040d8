// The audio builtins from game code: every one answers neutrally without
// audio, the argument checker's texts, and with a device the builtins reach
// emitters, falloff, groups, buffer sounds, play queues and recording.
#include <cstring>
#include <map>
#include <set>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "Audio_TestSupport.h"
#include "audio/Audio_Buffer.h"
#include "audio/Function_Sound.h"
#include "builtins/Script_Builtins_Fixture.h"
#include "ds/DS_Map.h"
#include "foundation/Buffer.h"
#include "platform/audio/Audio_Capture.h"
#include "platform/audio/Audio_Device.h"
#include "script/Builtin_Checks.h"
#include "script/Error_Capture.h"
#include "support/Async_Watch.h"
#include "support/Restore.h"

using namespace audiotest;

namespace {

using Event = std::map<std::string, std::string>;

std::string Show(const SValue& v) {
    if (v.Kind() == VALUE_STRING) return v.str != nullptr ? v.str : "";
    char text[64];
    std::snprintf(text, sizeof text, "%g", v.real);
    return text;
}

// Keeps every asynchronous event as the world delivers it: its subtype and
// its map as key -> text.
struct Events {
    std::vector<std::pair<int32_t, Event>> seen;
    void Seen(const wftest::SAsyncDelivery& d) {
        Event event;
        if (const CDS_Map* map = DS_GetMap(d.asyncLoad))
            for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e))
                event[Show(e->key)] = Show(e->value);
        seen.emplace_back(d.subtype, event);
    }
    wftest::AsyncWatch watch{[this](const wftest::SAsyncDelivery& d) { Seen(d); }};
};

class AudioBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("audio_play_sound") < 0) InitSoundFunctions();
        Audio_ResetAll();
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
        ScriptBuiltins::TearDown();
    }
    void StartLoopback() {
        ASSERT_TRUE(AudioDevice_OpenLoopback(kRate));
        Audio().newAudio = true;
        Audio_Init(false);
    }
    // An asset named name from WAV bytes, in the group (prepared when 0).
    int32_t AddWav(const std::string& name, double seconds, int group = 0) {
        SAudioState& s = Audio();
        m_data.push_back(std::make_unique<std::vector<uint8_t>>(ToneWav(1, seconds, 440, 8000)));
        auto a = std::make_unique<CSoundAsset>();
        a->fileName = name + ".wav";
        a->group = group;
        a->data = m_data.back()->data();
        a->dataLength = uint32_t(m_data.back()->size());
        CSoundAsset* raw = a.get();
        s.assets.push_back(std::move(a));
        s.names.push_back(name);
        s.named.push_back(true);
        if (group == 0) Audio_PrepareSound(raw, 0);
        return int32_t(s.assets.size() - 1);
    }
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        AudioDevice_Render(out.data(), frames);
        return out;
    }
    void Drain() { Run_AsyncEvents(); }

    TempDir dir;
    Events events;

private:
    std::string m_gameDir;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_data;
};

// Without audio (-noaudio), every builtin answers its neutral value.
TEST_F(AudioBuiltins, EveryBuiltinIsNeutralWithoutAudio) {
    Audio_Init(true);
    EXPECT_TRUE(Audio().noAudio);
    EXPECT_FALSE(Audio().newAudio);
    const struct {
        const char* call;
        double want;
    } reals[] = {
        {"audio_system()", 0},
        {"audio_emitter_create()", -1},
        {"audio_play_sound(0, 0, 0)", -1},
        {"audio_play_sound_on(0, 0, 0, 0)", -1},
        {"audio_play_sound_at(0, 0, 0, 0, 100, 1000, 1, 0, 0)", -1},
        {"audio_is_playing(0)", 0},
        {"audio_is_paused(0)", 0},
        {"audio_exists(0)", 0},
        {"audio_emitter_exists(0)", 0},
        {"audio_get_type(0)", -1},
        {"audio_sound_length(0)", -1},
        {"audio_emitter_get_gain(0)", 0},
        {"audio_emitter_get_pitch(0)", 1},
        {"audio_emitter_get_x(0)", 0},
        {"audio_emitter_get_y(0)", 0},
        {"audio_emitter_get_z(0)", 0},
        {"audio_emitter_get_vx(0)", 0},
        {"audio_emitter_get_vy(0)", 0},
        {"audio_emitter_get_vz(0)", 0},
        {"audio_listener_get_data(0)", -1},
        {"audio_get_master_gain(0)", 0},
        {"audio_sound_get_gain(0)", 0},
        {"audio_sound_get_pitch(0)", 1},
        {"audio_sound_get_track_position(0)", 0},
        {"audio_music_is_playing()", 0},
        {"audio_group_load(1)", 0},
        {"audio_group_unload(1)", 0},
        {"audio_group_is_loaded(0)", 1},
        {"audio_group_load_progress(0)", 100},
        {"audio_create_buffer_sound(0, buffer_s16, 44100, 0, 0, audio_mono)", -1},
        {"audio_free_buffer_sound(100000)", 0},
        {"audio_create_play_queue(buffer_s16, 44100, audio_mono)", -1},
        {"audio_free_play_queue(200000)", 0},
        {"audio_queue_sound(200000, 0, 0, 0)", -1},
        {"audio_start_recording(0)", -1},
        {"audio_stop_recording(0)", -1},
        {"audio_get_recorder_count()", 0},
        {"audio_get_recorder_info(0)", -1},
        {"audio_sound_get_listener_mask(400001)", 1},
        {"audio_emitter_get_listener_mask(0)", 1},
        {"audio_get_listener_mask()", 1},
        {"audio_get_listener_count()", 1},
        {"audio_create_sync_group(1)", -1},
        {"audio_play_in_sync_group(0, 0)", -1},
        {"audio_sync_group_get_track_pos(0)", -1},
        {"audio_sync_group_is_playing(0)", 0},
        {"audio_create_stream(\"x.ogg\")", -1},
        {"audio_destroy_stream(300000)", -1},
        {"audio_destroy_stream(5)", -1},
    };
    for (const auto& c : reals) EXPECT_EQ(RunReal(std::string("return ") + c.call + ";"), c.want) << c.call;
    EXPECT_EQ(RunText("return audio_get_name(0);"), "<undefined>");
    EXPECT_EQ(RunText("return audio_group_name(0);"), "<undefined>");
    // The builtins that answer nothing run without effect.
    const char* const actions[] = {
        "audio_listener_position(1, 2, 3)",
        "audio_listener_velocity(1, 2, 3)",
        "audio_listener_orientation(0, 0, 1, 0, 1, 0)",
        "audio_emitter_position(0, 1, 2, 3)",
        "audio_emitter_velocity(0, 1, 2, 3)",
        "audio_emitter_free(0)",
        "audio_falloff_set_model(2)",
        "audio_stop_sound(0)",
        "audio_pause_sound(0)",
        "audio_resume_sound(0)",
        "audio_pause_all()",
        "audio_resume_all()",
        "audio_master_gain(0.5)",
        "audio_emitter_gain(0, 1)",
        "audio_emitter_pitch(0, 1)",
        "audio_emitter_falloff(0, 1, 2, 3)",
        "audio_channel_num(16)",
        "audio_play_music(0, 1)",
        "audio_stop_music()",
        "audio_pause_music()",
        "audio_resume_music()",
        "audio_music_gain(1, 0)",
        "audio_sound_gain(0, 1, 0)",
        "audio_sound_pitch(0, 2)",
        "audio_stop_all()",
        "audio_listener_set_position(0, 1, 2, 3)",
        "audio_listener_set_velocity(0, 1, 2, 3)",
        "audio_listener_set_orientation(0, 0, 0, 1, 0, 1, 0)",
        "audio_set_master_gain(0, 1)",
        "audio_sound_set_track_position(0, 1)",
        "audio_group_stop_all(1)",
        "audio_group_set_gain(1, 0.5, 0)",
        "audio_sound_set_listener_mask(400001, 3)",
        "audio_emitter_set_listener_mask(0, 3)",
        "audio_set_listener_mask(1)",
        "audio_destroy_sync_group(0)",
        "audio_start_sync_group(0)",
        "audio_pause_sync_group(0)",
        "audio_resume_sync_group(0)",
        "audio_stop_sync_group(0)",
        "audio_sync_group_debug(-1)",
        "audio_debug(0)",
    };
    for (const char* call : actions) EXPECT_EQ(RunReal(std::string(call) + "; return 7;"), 7) << call;
    // The listener info does not depend on the device.
    EXPECT_GE(RunReal("return audio_get_listener_info(0);"), 0);
    EXPECT_EQ(RunReal("return audio_get_listener_info(1);"), -1);
}

TEST_F(AudioBuiltins, TheCheckerReportsCountAndKind) {
    StartLoopback();
    SValue args[3] = {SValue_Real(0), SValue_Real(1), SValue_Real(0)};
    EXPECT_TRUE(Arg_Check(3, args, "rrr"));
    EXPECT_FALSE(Arg_Check(2, args, "rrr"));
    EXPECT_EQ(errors.LastMessage().find("Illegal argument count") != std::string::npos, true) << errors.LastMessage();
    errors.Rearm();
    // A real that carries a ds_list mark is not a real.
    args[1].kind = uint32_t(VALUE_REAL) | uint32_t(VALUE_FLAG_DS_LIST);
    EXPECT_FALSE(Arg_Check(3, args, "rrr"));
    EXPECT_NE(errors.LastMessage().find("Illegal argument type"), std::string::npos) << errors.LastMessage();
    errors.Rearm();
    // audio_play_sound with two arguments (as compiled bytecode may call it)
    // answers -1; audio_create_stream of a number answers 0.
    SValue result = SValue_Real(99);
    const int play = vmtest::FunctionId("audio_play_sound");
    ASSERT_GE(play, 0);
    Code_Function_Get(play)->routine(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, -1);
    errors.Rearm();
    EXPECT_EQ(RunReal("return audio_create_stream(5);"), 0);
    EXPECT_NE(errors.LastMessage().find("Illegal argument type"), std::string::npos);
}

TEST_F(AudioBuiltins, NamesAndTypesOfSounds) {
    StartLoopback();
    AddWav("snd_a", 0.1);
    AddWav("snd_b", 0.1);
    AddWav("snd_a", 0.1);  // the later of two alike wins
    EXPECT_EQ(Audio_Find("snd_a"), 2);
    EXPECT_EQ(Audio_Find("snd_B"), -1);
    EXPECT_EQ(RunReal("return audio_system();"), 1);
    EXPECT_EQ(RunReal("return audio_get_type(1);"), 0);
    EXPECT_EQ(RunReal("return audio_exists(1);"), 1);
    EXPECT_EQ(RunReal("return audio_exists(3);"), 0);
    EXPECT_EQ(RunText("return audio_get_name(1);"), "snd_b");
    EXPECT_EQ(RunText("v = audio_play_sound(1, 0, 1); return audio_get_name(v);"), "snd_b");
    EXPECT_EQ(RunText("return audio_get_name(99999);"), "<undefined>");
    EXPECT_NEAR(RunReal("return audio_sound_length(0);"), 0.1, 1e-4);
}

// Every falloff model gives the level its formula gives at twice the
// reference distance.
TEST_F(AudioBuiltins, EmittersFallOffByTheModel) {
    StartLoopback();
    const int32_t snd = AddWav("tone", 1.0);
    const auto level = [&](int model, double distance) {
        RunReal("audio_falloff_set_model(" + std::to_string(model) +
                "); e = audio_emitter_create();"
                "audio_emitter_falloff(e, 100, 1000, 1); audio_emitter_position(e, " +
                std::to_string(distance) + ", 0, 0); v = audio_play_sound_on(e, " + std::to_string(snd) +
                ", 1, 0); return v;");
        Audio_Tick();
        Render(2000);
        const std::vector<int16_t> both = Render(8820);
        const double l = Rms(Left(both)), r = Rms(Right(both));
        RunReal("audio_stop_all(); audio_emitter_free(e); return 0;");
        Audio_Tick();
        Audio_Tick();
        Render(2000);
        return std::sqrt(l * l + r * r);
    };
    // The reference: no falloff at all, in the same direction.
    const double full = level(0, 200);
    ASSERT_GT(full, 1000);
    const struct {
        int model;
        double gain;  // at distance 200 with reference 100, maximum 1000, rolloff 1
    } table[] = {
        {0, 1.0},                              // none
        {1, 100.0 / (100 + 1 * (200 - 100))},  // inverse distance: 0.5
        {2, 0.5},                              // clamped: the same inside the range
        {3, 1 - 1 * (200.0 - 100) / (1000 - 100)},
        {4, 1 - 1 * (200.0 - 100) / (1000 - 100)},
        {5, std::pow(200.0 / 100, -1.0)},
        {6, std::pow(200.0 / 100, -1.0)},
    };
    for (const auto& t : table) EXPECT_NEAR(level(t.model, 200) / full, t.gain, 0.03) << "model " << t.model;
    // An unknown model is refused and keeps the current one.
    DebugConsoleCapture console;
    RunReal("audio_falloff_set_model(7); return 0;");
    EXPECT_NE(console.Text().find("Attempting to set audio falloff to unknown model"), std::string::npos);
    EXPECT_EQ(Audio().falloffModel, 6);
}

TEST_F(AudioBuiltins, EmitterSlotsAndSettings) {
    StartLoopback();
    EXPECT_EQ(RunReal("for (i = 0; i < 8; i += 1) e[i] = audio_emitter_create(); return audio_emitter_create();"), 8);
    EXPECT_EQ(Audio().emitters.size(), 16u);
    EXPECT_EQ(RunReal("audio_emitter_position(0, 5, 6, 7); audio_emitter_falloff(0, 10, 20, 2);"
                      "audio_emitter_free(0); return audio_emitter_exists(0);"),
              0);
    EXPECT_EQ(RunReal("return audio_emitter_create();"), 0);
    EXPECT_EQ(RunReal("return audio_emitter_get_x(0) + audio_emitter_get_z(0);"), 12);
    EXPECT_EQ(Audio().emitters[0]->falloffMax, 20);
    EXPECT_EQ(RunReal("audio_emitter_gain(0, -1); return audio_emitter_get_gain(0);"), 1);
    EXPECT_EQ(RunReal("audio_master_gain(-1); return audio_get_master_gain(0);"), 0);
    const int32_t snd = AddWav("tone", 1.0);
    Audio_SetPitch(snd, 1.5f);
    RunReal("v = audio_play_sound_on(0, " + std::to_string(snd) + ", 1, 0); audio_emitter_pitch(0, 2); return v;");
    float pitch = 0;
    AudioDevice().GetSourcef(Audio().sources[0], AUD_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 3);
    EXPECT_EQ(RunReal("m = audio_listener_get_data(0); audio_listener_set_position(0, 4, 5, 6);"
                      "audio_listener_set_position(1, 9, 9, 9); m = audio_listener_get_data(0);"
                      "return ds_map_find_value(m, \"y\") + ds_map_find_value(m, \"up_y\");"),
              6);
}

// An audio-group file written as a packer writes it loads on its thread,
// reports progress, and then queues its event.
TEST_F(AudioBuiltins, AnAudioGroupLoadsOnItsThreadAndReportsIt) {
    // AGRP with two groups, from a chunk laid out in memory.
    std::vector<uint8_t> file(64, 0);
    const auto put = [&file](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    put(0, 2);
    put(4, 20);
    put(8, 28);
    put(20, 36);  // name offsets: 4-byte length then the text
    put(28, 48);
    put(32, 7);
    std::memcpy(file.data() + 36, "default", 8);
    put(44, 5);
    std::memcpy(file.data() + 48, "music", 6);
    CDataView view(file.data(), file.size());
    ASSERT_TRUE(AudioGroup_Load(view, SChunk{0, 0, 64}));
    StartLoopback();
    const int32_t a = AddWav("m1", 0.1, 1);
    AddWav("m2", 0.2, 1);
    AddWav("m3", 0.3, 1);
    for (int i = 0; i < 3; ++i) Audio().assets[size_t(a + i)]->audoIndex = i;
    AudioGroup_BuildLists();
    EXPECT_EQ(RunText("return audio_group_name(1);"), "music");
    EXPECT_EQ(RunReal("return audio_play_sound(" + std::to_string(a) + ", 0, 0);"), -1);  // not loaded
    EXPECT_EQ(RunReal("return audio_group_load(1);"), 0);                                 // no file yet
    // audiogroup1.dat: FORM, AUDO with three WAV entries.
    std::vector<uint8_t> dat = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O', 1, 0, 0, 0};
    std::vector<std::vector<uint8_t>> wavs = {ToneWav(1, 0.1, 440, 8000), ToneWav(1, 0.2, 440, 8000),
                                              ToneWav(1, 0.3, 440, 8000)};
    const auto u32 = [&dat](uint32_t v) {
        for (int i = 0; i < 4; ++i) dat.push_back(uint8_t(v >> (8 * i)));
    };
    u32(3);
    const size_t table = dat.size();
    dat.resize(dat.size() + 12);
    for (size_t i = 0; i < wavs.size(); ++i) {
        const uint32_t at = uint32_t(dat.size());
        std::memcpy(dat.data() + table + 4 * i, &at, 4);
        u32(uint32_t(wavs[i].size()));
        dat.insert(dat.end(), wavs[i].begin(), wavs[i].end());
    }
    WriteBytes(dir.File("audiogroup1.dat"), dat);
    EXPECT_EQ(RunReal("return audio_group_load(1);"), 1);
    EXPECT_EQ(RunReal("return audio_group_load(1);"), 0);  // loading already
    AudioGroup_WaitLoaders();
    EXPECT_EQ(RunReal("return audio_group_load_progress(1);"), 100);
    EXPECT_EQ(RunReal("return audio_group_is_loaded(1);"), 0);  // until the tick sees it
    Audio_Tick();
    EXPECT_EQ(RunReal("return audio_group_is_loaded(1);"), 1);
    Drain();
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].first, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_EQ(events.seen[0].second["type"], "audiogroup_load");
    EXPECT_EQ(events.seen[0].second["group_id"], "1");
    EXPECT_NEAR(Audio_GetSoundLength(a + 2), 0.3, 1e-3);
    EXPECT_GT(RunReal("return audio_play_sound(" + std::to_string(a) + ", 0, 1);"), kVoiceBase);
    // Unloading waits for the group's last voice.
    EXPECT_EQ(RunReal("return audio_group_unload(1);"), 1);
    Audio_Tick();
    Audio_Tick();
    EXPECT_EQ(RunReal("return audio_group_is_loaded(1);"), 0);
    EXPECT_LT(Audio().assets[size_t(a)]->alBuffer, 1);
    // A file whose first chunk is not AUDO is refused.
    dat[8] = 'X';
    WriteBytes(dir.File("audiogroup1.dat"), dat);
    DebugConsoleCapture console;
    EXPECT_EQ(RunReal("return audio_group_load(1);"), 0);
    EXPECT_NE(console.Text().find("Format error loading audiogroup1.dat"), std::string::npos);
}

TEST_F(AudioBuiltins, AudioGroupEntriesOutsideTheFileLeaveTheSoundWithoutData) {
    StartLoopback();
    const int32_t a = AddWav("x", 0.1, 0);
    CSoundAsset* asset = Audio().assets[size_t(a)].get();
    // count 2: an entry past the end, and one whose length runs past it.
    std::vector<uint8_t> chunk = {2, 0, 0, 0, 0xF0, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    asset->data = nullptr;
    asset->audoIndex = 0;
    Audio_WAVs(chunk.data(), chunk.size(), 0, 0);
    EXPECT_EQ(asset->data, nullptr);
    asset->audoIndex = 1;
    Audio_WAVs(chunk.data(), chunk.size(), 0, 0);
    EXPECT_EQ(asset->data, nullptr);
    asset->audoIndex = 5;  // beyond the count
    Audio_WAVs(chunk.data(), chunk.size(), 0, 0);
    EXPECT_EQ(asset->data, nullptr);
    // A count that runs past the bytes binds nothing.
    chunk[0] = 0xFF;
    asset->audoIndex = 0;
    Audio_WAVs(chunk.data(), chunk.size(), 0, 0);
    EXPECT_EQ(asset->data, nullptr);
}

TEST_F(AudioBuiltins, ABufferOfOneSecondOfStereoIsASoundOfLengthOne) {
    StartLoopback();
    EXPECT_EQ(RunReal("b = buffer_create(44100 * 4, buffer_fixed, 1); buffer_fill(b, 0, buffer_s16, 1000, 44100 * 4);"
                      "s = audio_create_buffer_sound(b, buffer_s16, 44100, 0, 44100 * 4, audio_stereo);"
                      "return audio_sound_length(s);"),
              1);
    const int32_t buffer = int32_t(RunReal("return b;"));
    RunReal("buffer_delete(b); return 0;");
    EXPECT_NE(Buffer_Get(buffer), nullptr);  // in use: the delete is refused
    EXPECT_EQ(RunReal("v = audio_play_sound(s, 0, 0); return audio_is_playing(v);"), 1);
    EXPECT_GT(Rms(Left(Render(4410))), 500);
    EXPECT_EQ(RunReal("return audio_free_buffer_sound(s) * 10 + audio_free_buffer_sound(s);"), 10);
    // Lengths: 0 takes the rest; negative ones are refused; odd byte counts
    // are cut to whole frames.
    EXPECT_EQ(RunReal("return audio_create_buffer_sound(b, buffer_s16, 44100, 4, -8, audio_stereo);"), -1);
    EXPECT_NEAR(RunReal("s = audio_create_buffer_sound(b, buffer_s16, 44100, 88200, 0, audio_stereo);"
                        "return audio_sound_length(s);"),
                0.5, 1e-6);
    EXPECT_NEAR(RunReal("s = audio_create_buffer_sound(b, buffer_s16, 44100, 0, 4003, audio_stereo);"
                        "return audio_sound_length(s) * 44100;"),
                1000, 1e-3);
    EXPECT_EQ(RunReal("return audio_create_buffer_sound(b, buffer_s16, 44100, 1, 44100 * 4, audio_stereo);"), -1);
    EXPECT_EQ(RunReal("return audio_create_buffer_sound(12345, buffer_s16, 44100, 0, 0, audio_mono);"), -1);
    EXPECT_EQ(RunReal("return audio_create_buffer_sound(b, buffer_f32, 44100, 0, 0, audio_mono);"), -1);
    EXPECT_NE(errors.LastMessage().find("unsupported format"), std::string::npos);
}

TEST_F(AudioBuiltins, APlayQueueReportsEachBufferItHasPlayed) {
    StartLoopback();
    RunReal(
        "b = buffer_create(4410 * 2, buffer_fixed, 1); buffer_fill(b, 0, buffer_s16, 1000, 4410 * 2);"
        "q = audio_create_play_queue(buffer_s16, 44100, audio_mono);"
        "for (i = 0; i < 3; i += 1) v = audio_queue_sound(q, b, 0, 4410 * 2);"
        "return audio_play_sound(q, 0, 0);");
    const double queue = RunReal("return q;");
    EXPECT_EQ(queue, kPlayQueueBase);
    EXPECT_EQ(RunReal("return audio_play_sound(q, 0, 0);"), -1);  // already playing
    Render(kRate / 2);
    Audio_Tick();
    Drain();
    ASSERT_EQ(events.seen.size(), 3u);
    for (const auto& e : events.seen) {
        EXPECT_EQ(e.first, ASYNC_EVENT_AUDIO_PLAYBACK);
        EXPECT_EQ(e.second.at("queue_id"), "200000");
        EXPECT_EQ(e.second.at("queue_shutdown"), "0");
        EXPECT_EQ(e.second.at("buffer_id"), Show(SValue_Real(RunReal("return b;"))));
    }
    EXPECT_EQ(Audio().bufferSounds.size(), 16u);
    for (const auto& s : Audio().bufferSounds) EXPECT_EQ(s, nullptr);
    // Freeing a queue with two buffers waiting reports them as shut down.
    events.seen.clear();
    RunReal("audio_queue_sound(q, b, 0, 4410 * 2); audio_queue_sound(q, b, 0, 4410 * 2); return 0;");
    EXPECT_EQ(RunReal("return audio_free_play_queue(q);"), 1);
    Drain();
    ASSERT_EQ(events.seen.size(), 2u);
    for (const auto& e : events.seen) EXPECT_EQ(e.second.at("queue_shutdown"), "1");
    EXPECT_EQ(RunReal("return audio_free_play_queue(q);"), 0);
}

TEST_F(AudioBuiltins, TheCaptureStandInYieldsRecordingEvents) {
    StartLoopback();
    CScriptedCapture capture({"Mic A", "Mic B"});
    IAudioCapture* previous = AudioCapture_Install(&capture);
    EXPECT_EQ(RunReal("return audio_get_recorder_info(0);"), -1);  // before the count: no names
    EXPECT_EQ(RunReal("return audio_get_recorder_count();"), 2);
    EXPECT_EQ(RunText("m = audio_get_recorder_info(1); return ds_map_find_value(m, \"name\");"), "Mic B");
    EXPECT_EQ(RunReal("return audio_get_recorder_info(2);"), -1);  // the count itself
    EXPECT_EQ(RunReal("return audio_start_recording(2);"), -1);
    EXPECT_EQ(RunReal("return audio_start_recording(1);"), 0);
    EXPECT_EQ(RunReal("return audio_start_recording(1);"), -1);  // already recording
    capture.Advance(1600);                                       // 0.1 s: not yet
    Audio_Tick();
    capture.Advance(400);
    Audio_Tick();
    Drain();
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].first, ASYNC_EVENT_AUDIO_RECORDING);
    EXPECT_EQ(events.seen[0].second["data_len"], "4000");
    EXPECT_EQ(events.seen[0].second["channel_index"], "0");
    EXPECT_EQ(RunReal("return audio_stop_recording(0);"), 0);
    EXPECT_EQ(RunReal("return audio_stop_recording(0);"), -1);
    EXPECT_EQ(capture.OpenCount(), 0);
    AudioCapture_Install(previous);
}

TEST_F(AudioBuiltins, StreamsPlayFilesNamedAtRunTime) {
    if (!HaveOggenc()) GTEST_SKIP() << "oggenc is not installed";
    StartLoopback();
    MakeTone(dir, "song.ogg", "ogg", 2, 0.5, 440, 8000);
    const double stream = RunReal("return audio_create_stream(\"song.ogg\");");
    EXPECT_EQ(stream, kStreamBase);
    EXPECT_EQ(RunReal("return audio_sound_length(300000);"), 0);  // not probed yet
    EXPECT_GT(RunReal("v = audio_play_sound(300000, 0, 0); return v;"), kVoiceBase);
    RunReal("return audio_sound_get_track_position(v);");
    EXPECT_NEAR(RunReal("return audio_sound_length(300000);"), 0.5, 0.01);
    EXPECT_EQ(RunReal("return audio_create_stream(\"nothing.ogg\");"), -1);
    EXPECT_EQ(RunReal("return audio_destroy_stream(300000);"), 1);
    EXPECT_EQ(RunReal("return audio_destroy_stream(300000);"), -1);
}

}  // namespace

// What game code makes while the game runs is bounded, each bound refusing
// with a line that names it: buffer sounds (made or queued) by their count
// and the bytes they hold, sync groups by their count, channels by their
// count.
TEST_F(AudioBuiltins, WhatGameCodeMakesIsBoundedWithALine) {
    StartLoopback();
    SAudioLimits small;
    small.bufferSoundBytes = 8 << 20;
    small.bufferSounds = 12;
    small.syncGroups = 3;
    small.playQueues = 4;
    small.streams = 2;
    Restore<SAudioLimits> limits(Audio().limits, small);
    WriteBytes(dir.File("song.ogg"), {1, 2, 3});  // a stream's file is read only when it plays
    RunReal(
        "b = buffer_create(1048576, buffer_fixed, 1); buffer_fill(b, 0, buffer_u8, 128, 1048576);"
        "q = audio_create_play_queue(buffer_u8, 44100, audio_mono); return 0;");
    const struct {
        const char* call;  // one thing made, answering -1 when refused
        int tries, made;
        const char* line;
        const char* cleanUp;
    } cases[] = {
        // 1 MB each: 8 fit in 8 MB.
        {"audio_create_buffer_sound(b, buffer_u8, 44100, 0, 0, audio_mono)", 20, 8,
         "audio_create_buffer_sound: buffer sounds hold 8388608 bytes of samples and 1048576 more would pass the bound "
         "of 8388608",
         "for (i = 0; i < 100; i += 1) audio_free_buffer_sound(100000 + i);"},
        {"audio_queue_sound(q, b, 0, 0)", 20, 8, "audio_queue_sound: buffer sounds hold 8388608 bytes",
         "audio_free_play_queue(q); q = audio_create_play_queue(buffer_u8, 44100, audio_mono);"},
        // 1 KB each: the count binds first.
        {"audio_create_buffer_sound(b, buffer_u8, 44100, 0, 1024, audio_mono)", 20, 12,
         "audio_create_buffer_sound: 12 buffer sounds exist (queued ones included), the most there can be",
         "for (i = 0; i < 100; i += 1) audio_free_buffer_sound(100000 + i);"},
        {"audio_queue_sound(q, b, 0, 1024)", 20, 12, "audio_queue_sound: 12 buffer sounds exist",
         "audio_free_play_queue(q);"},
        {"audio_create_sync_group(true)", 5, 3,
         "audio_create_sync_group: 3 sync groups exist, the most there can be; destroy one first", ""},
        {"audio_create_play_queue(buffer_s16, 22050, audio_stereo)", 6, 4,
         "audio_create_play_queue: 4 play queues exist, the most there can be; free one first",
         "for (i = 0; i < 10; i += 1) audio_free_play_queue(200000 + i);"},
        {"audio_create_stream(\"song.ogg\")", 5, 2,
         "audio_create_stream: 2 streams exist, the most there can be; destroy one first",
         "for (i = 0; i < 10; i += 1) audio_destroy_stream(300000 + i);"},
    };
    for (const auto& c : cases) {
        DebugConsoleCapture console;
        int made = 0;
        for (int i = 0; i < c.tries; ++i)
            if (RunReal(std::string("return ") + c.call + ";") >= 0) ++made;
        EXPECT_EQ(made, c.made) << c.call;
        EXPECT_NE(console.Text().find(c.line), std::string::npos) << c.call << "\n" << console.Text();
        EXPECT_LE(Audio().bufferSoundBytes, small.bufferSoundBytes) << c.call;
        RunReal(std::string(c.cleanUp) + " return 0;");
        EXPECT_EQ(Audio().bufferSoundBytes, 0) << c.call;
        EXPECT_EQ(Audio().bufferSoundCount, 0) << c.call;
    }
    // Channels: far too many are cut to the bound, at once and with a line.
    for (const char* count : {"100000000", "2000000000"}) {
        DebugConsoleCapture console;
        RunReal(std::string("audio_channel_num(") + count + "); return 0;");
        EXPECT_EQ(int32_t(Audio().sources.size()), Audio().sourceCount);
        EXPECT_LE(Audio().sourceCount, SAudioLimits{}.channels);
        EXPECT_GT(Audio().sourceCount, 128);
        EXPECT_NE(console.Text().find(std::string("audio_channel_num: ") + count + " channels asked for, 256 made"),
                  std::string::npos)
            << console.Text();
    }
}

// However many play queues game code asks for, no more than the bound are
// made (each refused with a line): the list and the memory grow with the
// queues that exist, not with the asking. A freed queue's slot is taken
// again, lowest first, and no queue id reaches the streams' range.
TEST_F(AudioBuiltins, PlayQueuesGrowToTheirBoundAndReuseTheLowestSlot) {
    StartLoopback();
    const int32_t bound = SAudioLimits{}.playQueues;
    ASSERT_LE(bound, kStreamBase - kPlayQueueBase);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    const size_t heapBefore = __sanitizer_get_current_allocated_bytes();
#define AUDIO_TEST_HEAP_AFTER() (__sanitizer_get_current_allocated_bytes() - heapBefore)
#endif
#endif
    int made = 0;
    {
        DebugConsoleCapture console;
        for (int i = 0; i < 4 * bound; ++i)
            if (Audio_CreatePlayQueue(4, 44100, 0) >= 0) ++made;
        EXPECT_NE(console.Text().find("audio_create_play_queue: " + std::to_string(bound) +
                                      " play queues exist, the most there can be; free one first"),
                  std::string::npos);
    }
    EXPECT_EQ(made, bound);
    EXPECT_EQ(Audio().queues.Count(), bound);
    EXPECT_EQ(Audio().queues.size(), size_t(bound));
#ifdef AUDIO_TEST_HEAP_AFTER
    // A record and its slot each, a few hundred bytes; 4096 allows for the
    // console's lines.
    EXPECT_LT(AUDIO_TEST_HEAP_AFTER(), size_t(bound) * 4096);
#undef AUDIO_TEST_HEAP_AFTER
#endif
    for (const int32_t id : {kPlayQueueBase + bound - 1, kPlayQueueBase + 5, kPlayQueueBase + 2, kPlayQueueBase + 70})
        EXPECT_EQ(Audio_FreePlayQueue(id), 1) << id;
    for (const int32_t id : {kPlayQueueBase + 2, kPlayQueueBase + 5, kPlayQueueBase + 70, kPlayQueueBase + bound - 1})
        EXPECT_EQ(Audio_CreatePlayQueue(1, 8000, 1), id);
    EXPECT_EQ(Audio_CreatePlayQueue(1, 8000, 1), -1);
    for (int32_t i = 0; i < bound; ++i) Audio_FreePlayQueue(kPlayQueueBase + i);
    EXPECT_EQ(Audio().queues.Count(), 0);
    EXPECT_EQ(Audio_CreatePlayQueue(1, 8000, 1), kPlayQueueBase);
}

// audio_group_stop_all of group 0 reaches the sounds made while the game
// runs (their group), as it reaches the game's own.
TEST_F(AudioBuiltins, StoppingGroupZeroStopsBufferSoundsToo) {
    StartLoopback();
    const int32_t asset = AddWav("tone", 2.0);
    RunReal(
        "b = buffer_create(44100 * 2, buffer_fixed, 1); buffer_fill(b, 0, buffer_s16, 4000, 44100 * 2);"
        "s = audio_create_buffer_sound(b, buffer_s16, 44100, 0, 0, audio_mono);"
        "vb = audio_play_sound(s, 0, true); va = audio_play_sound(" +
        std::to_string(asset) + ", 0, true); return 0;");
    EXPECT_EQ(RunReal("return audio_is_playing(vb) + audio_is_playing(va);"), 2);
    RunReal("audio_group_stop_all(0); return 0;");
    for (int i = 0; i < 3; ++i) Audio_Tick();
    EXPECT_EQ(RunReal("return audio_is_playing(vb);"), 0);
    EXPECT_EQ(RunReal("return audio_is_playing(va);"), 0);
    EXPECT_LT(Rms(Left(Render(4410))), 2);
}

// The play queues' tick and the finding of a played buffer's sound cost
// the same however many queues and buffer sounds exist: the tick looks at
// each voice once and each played buffer finds its sound at once, reporting
// the game buffer it came from, in the order played.
TEST_F(AudioBuiltins, PlayQueueWorkDoesNotGrowWithQueuesOrBufferSounds) {
    StartLoopback();
    RunReal(
        "b = buffer_create(4410 * 2, buffer_fixed, 1); buffer_fill(b, 0, buffer_s16, 1000, 4410 * 2);"
        "for (i = 0; i < 3000; i += 1) audio_create_buffer_sound(b, buffer_s16, 44100, 0, 2, audio_mono);"
        "return 0;");
    ASSERT_EQ(Audio().bufferSoundCount, 3000);
    const int32_t bound = SAudioLimits{}.playQueues;
    for (int32_t i = 0; i < bound; ++i) ASSERT_EQ(Audio_CreatePlayQueue(4, 44100, 0), kPlayQueueBase + i);
    // A sound waits on a few queues; the last queue has four, each from a
    // game buffer of its own, and plays.
    for (int32_t i = 0; i < bound - 1; i += 128)
        ASSERT_GT(RunReal("return audio_queue_sound(" + std::to_string(kPlayQueueBase + i) + ", b, 0, 4410 * 2);"),
                  kVoiceBase);
    const std::string last = std::to_string(kPlayQueueBase + bound - 1);
    std::set<std::string> played;
    for (int k = 0; k < 4; ++k) {
        const double buffer = RunReal(
            "c = buffer_create(4410 * 2, buffer_fixed, 1);"
            "buffer_fill(c, 0, buffer_s16, 500, 4410 * 2); return c;");
        played.insert(Show(SValue_Real(buffer)));
        ASSERT_GT(RunReal("return audio_queue_sound(" + last + ", c, 0, 4410 * 2);"), kVoiceBase);
    }
    ASSERT_GT(RunReal("return audio_play_sound(" + last + ", 0, 0);"), kVoiceBase);
    Render(kRate / 2);
    Audio().queueVisits = 0;
    Audio_Tick();
    EXPECT_LE(Audio().queueVisits, Audio().voices.size() + 4) << "voices " << Audio().voices.size();
    Drain();
    ASSERT_EQ(events.seen.size(), 4u);
    std::set<std::string> reported;
    for (const auto& e : events.seen) {
        EXPECT_EQ(e.second.at("queue_id"), last);
        reported.insert(e.second.at("buffer_id"));
    }
    EXPECT_EQ(reported, played);
    EXPECT_EQ(Audio().bufferSoundCount, 3000 + (bound - 1 + 127) / 128);
    // Freeing every queue frees the sounds still waiting, and only those.
    for (int32_t i = 0; i < bound; ++i) EXPECT_EQ(Audio_FreePlayQueue(kPlayQueueBase + i), 1);
    EXPECT_EQ(Audio().bufferSoundCount, 3000);
}

// A buffer sound waiting on a play queue cannot be freed under the queue:
// the queue frees it once played and still reports its game buffer.
TEST_F(AudioBuiltins, AQueuedBufferSoundIsFreedByItsQueueOnly) {
    StartLoopback();
    RunReal(
        "b = buffer_create(4410 * 2, buffer_fixed, 1); buffer_fill(b, 0, buffer_s16, 1000, 4410 * 2);"
        "q = audio_create_play_queue(buffer_s16, 44100, audio_mono);"
        "audio_queue_sound(q, b, 0, 0); audio_queue_sound(q, b, 0, 0); return 0;");
    DebugConsoleCapture console;
    EXPECT_EQ(RunReal("return audio_free_buffer_sound(100000) + audio_free_buffer_sound(100001);"), 0);
    EXPECT_NE(console.Text().find("audio_free_buffer_sound: sound 100000 waits on play queue 200000, which frees it "
                                  "once played"),
              std::string::npos)
        << console.Text();
    RunReal("audio_play_sound(q, 0, 0); return 0;");
    Render(kRate / 2);
    Audio_Tick();
    Drain();
    ASSERT_EQ(events.seen.size(), 2u);
    for (const auto& e : events.seen) EXPECT_EQ(e.second.at("buffer_id"), Show(SValue_Real(RunReal("return b;"))));
    EXPECT_EQ(Audio().bufferSoundCount, 0);
    // A buffer sound of its own is freed at once, as before.
    EXPECT_EQ(RunReal("s = audio_create_buffer_sound(b, buffer_s16, 44100, 0, 0, audio_mono);"
                      "return audio_free_buffer_sound(s);"),
              1);
}
