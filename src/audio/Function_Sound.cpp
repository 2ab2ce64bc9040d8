// The "Sound.." group: the older sound system, CD audio, MCI and the audio
// system.
#include "audio/Function_Sound.h"

#include "audio/Audio_Buffer.h"
#include "audio/Audio_DebugViews.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sync.h"
#include "audio/Function_SoundLegacy.h"
#include "builtins/Builtin_Groups.h"
#include "ds/DS_Pools.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"

namespace {

// Reads argument i rounded to an integer, so 2.7 is read as 3. F_AudioDestroyStream truncates
// instead, and the listener mask builtins read typed integers.
int32_t I(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
// Values are narrowed to float on the way in, so a large coordinate such as 16777217 is stored as
// 16777216.
float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
void Answer(SValue* result, double v) { *result = SValue_Real(v); }
void Text(SValue* result, const char* text) { SValue_SetString(result, text); }

// Looks up the emitter whose index is in argument 0, which is why the builtins that use it take
// their own values from argument 1 on. With newAudio off the answer is null before any lookup is
// tried, so callers must test it.
CAudioEmitter* Emitter(int argc, const SValue* args) {
    if (!Audio().newAudio) return nullptr;
    return Audio_GetEmitter(I(argc, args, 0));
}

// Index 0 is the only one accepted; another index, or a listener that has not been created, gives
// null. The pointer is borrowed from the shared audio state, which keeps ownership, so use it
// within the call and do not store it.
CAudioListener* Listener(int32_t index) {
    SAudioState& s = Audio();
    return index == 0 && s.listener ? s.listener.get() : nullptr;
}

// ---- listener, emitters and falloff

WF_BUILTIN(F_AudioListenerPosition) {
    // This form has no index argument: it is fixed to listener 0 and its coordinates start at
    // argument 0. F_AudioListenerSetPosition takes the index first, so the same coordinates start
    // one place later there.
    if (CAudioListener* l = Listener(0)) l->x = F(argc, args, 0), l->y = F(argc, args, 1), l->z = F(argc, args, 2);
}
WF_BUILTIN(F_AudioListenerVelocity) {
    if (CAudioListener* l = Listener(0)) l->vx = F(argc, args, 0), l->vy = F(argc, args, 1), l->vz = F(argc, args, 2);
}
WF_BUILTIN(F_AudioListenerOrientation) {
    // Arguments 0 to 2 fill the look-at vector and 3 to 5 the up vector, the split that
    // F_AudioListenerGetData uses for its key names.
    if (CAudioListener* l = Listener(0))
        for (int i = 0; i < 6; ++i) l->orient[i] = F(argc, args, i);
}
WF_BUILTIN(F_AudioEmitterPosition) {
    if (CAudioEmitter* e = Emitter(argc, args))
        e->x = F(argc, args, 1), e->y = F(argc, args, 2), e->z = F(argc, args, 3);
}
WF_BUILTIN(F_AudioEmitterVelocity) {
    if (CAudioEmitter* e = Emitter(argc, args))
        e->vx = F(argc, args, 1), e->vy = F(argc, args, 2), e->vz = F(argc, args, 3);
}
WF_BUILTIN(F_AudioSystem) { Answer(result, Audio().newAudio ? 1 : 0); }
WF_BUILTIN(F_AudioEmitterCreate) { Answer(result, Audio_CreateEmitter()); }
WF_BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(I(argc, args, 0)); }

// ---- playing and controlling sounds

WF_BUILTIN(F_AudioPlaySound) {
    // The failure answer is set first, so the early return after a failed check leaves -1 in the
    // result. The later builtins that have both a check and an answer follow the same pattern,
    // some with 0 as the failure value.
    Answer(result, -1);
    // The format has one letter for each expected argument: "r" for those read as numbers, "s" for
    // text as in F_AudioCreateStream.
    if (!Arg_Check(argc, args, "rrr")) return;
    Answer(result, Audio_PlaySimpleSound(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2)));
}
WF_BUILTIN(F_AudioPlaySoundOn) {
    Answer(result, Audio_PlaySound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), F(argc, args, 3)));
}
WF_BUILTIN(F_AudioPlaySoundAt) {
    // The arguments go through in script order. Only 0 and 7 are read as integers; the six between
    // them and the last one are floats.
    Answer(result,
           Audio_PlaySoundAt(I(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                             F(argc, args, 5), F(argc, args, 6), I(argc, args, 7), F(argc, args, 8)));
}
WF_BUILTIN(F_AudioFalloffSetModel) { Audio_SetFalloffModel(I(argc, args, 0)); }
WF_BUILTIN(F_AudioStopSound) { Audio_StopSound(I(argc, args, 0)); }
WF_BUILTIN(F_AudioPauseSound) { Audio_PauseSound(I(argc, args, 0)); }
WF_BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(I(argc, args, 0)); }
WF_BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
WF_BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
WF_BUILTIN(F_AudioIsPlaying) { Answer(result, Audio_IsPlaying(I(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_AudioIsPaused) { Answer(result, Audio_IsPaused(I(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_AudioExists) { Answer(result, Audio_Exists(I(argc, args, 0)) ? 1 : 0); }
// The one-argument form is fixed to listener 0; F_AudioSetMasterGain makes the same call with the
// index taken from the script.
WF_BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, F(argc, args, 0)); }
WF_BUILTIN(F_AudioEmitterExists) {
    // The gate here is noAudio, not the newAudio flag that Emitter() tests. An emitter can be
    // found and still be inactive, and that counts as not existing.
    CAudioEmitter* e = Audio().noAudio ? nullptr : Audio_GetEmitter(I(argc, args, 0));
    Answer(result, e != nullptr && e->active ? 1 : 0);
}
WF_BUILTIN(F_AudioGetType) { Answer(result, Audio_GetType(I(argc, args, 0))); }
WF_BUILTIN(F_AudioEmitterGain) {
    // Nothing is stored unless there is an emitter and the value is not negative. A gain of -0.5
    // leaves the old one in place, 0 is stored, and no upper limit applies here, so 2 is stored as
    // 2.
    const float g = F(argc, args, 1);
    if (CAudioEmitter* e = Emitter(argc, args))
        if (g >= 0) e->gain = g;
}
WF_BUILTIN(F_AudioEmitterPitch) { Audio_SetEmitterPitch(I(argc, args, 0), F(argc, args, 1)); }
WF_BUILTIN(F_AudioEmitterFalloff) {
    Audio_SetEmitterFalloff(I(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}
WF_BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(I(argc, args, 0)); }
// The music builtins only log and ignore their arguments. Their rows have to remain in the table,
// because ids follow its order and dropping one would shift the ids of those after it.
WF_BUILTIN(F_AudioPlayMusic) { Audio_Log("audio_play_music :: deprecated function\n"); }
WF_BUILTIN(F_AudioStopMusic) { Audio_Log("audio_stop_music :: deprecated function\n"); }
WF_BUILTIN(F_AudioPauseMusic) { Audio_Log("audio_pause_music :: deprecated function\n"); }
WF_BUILTIN(F_AudioResumeMusic) { Audio_Log("audio_resume_music :: deprecated function\n"); }
WF_BUILTIN(F_AudioMusicIsPlaying) {
    Audio_Log("audio_music_is_playing :: deprecated function\n");
    Answer(result, 0);
}
WF_BUILTIN(F_AudioMusicGain) { Audio_Log("audio_music_gain :: deprecated function\n"); }
WF_BUILTIN(F_AudioSoundGain) { Audio_SetSoundGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2)); }
WF_BUILTIN(F_AudioSoundPitch) { Audio_SetPitch(I(argc, args, 0), F(argc, args, 1)); }
WF_BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
WF_BUILTIN(F_AudioSoundLength) { Answer(result, Audio_GetSoundLength(I(argc, args, 0))); }

// Defines a builtin that reads one emitter field. Both newAudio being off and a missing emitter
// end in a null pointer and so in the neutral value. A gain set to 0.1 comes back as about
// 0.1000000015, since F() narrowed it to float when it was set.
#define EMITTER_GETTER(name, field, neutral)                 \
    WF_BUILTIN(name) {                                       \
        CAudioEmitter* e = Emitter(argc, args);              \
        Answer(result, e != nullptr ? e->field : (neutral)); \
    }
// Pitch has 1 as its neutral value because it is a factor, with 1 meaning unchanged; the other
// fields fall back to 0.
EMITTER_GETTER(F_AudioEmitterGetGain, gain, 0)
EMITTER_GETTER(F_AudioEmitterGetPitch, pitch, 1)
EMITTER_GETTER(F_AudioEmitterGetX, x, 0)
EMITTER_GETTER(F_AudioEmitterGetY, y, 0)
EMITTER_GETTER(F_AudioEmitterGetZ, z, 0)
EMITTER_GETTER(F_AudioEmitterGetVX, vx, 0)
EMITTER_GETTER(F_AudioEmitterGetVY, vy, 0)
EMITTER_GETTER(F_AudioEmitterGetVZ, vz, 0)
#undef EMITTER_GETTER

WF_BUILTIN(F_AudioListenerSetPosition) {
    // Argument 0 is the listener index. Only 0 finds a listener, so a call for index 1 changes
    // nothing and reports nothing.
    if (CAudioListener* l = Listener(I(argc, args, 0)))
        l->x = F(argc, args, 1), l->y = F(argc, args, 2), l->z = F(argc, args, 3);
}
WF_BUILTIN(F_AudioListenerSetVelocity) {
    if (CAudioListener* l = Listener(I(argc, args, 0)))
        l->vx = F(argc, args, 1), l->vy = F(argc, args, 2), l->vz = F(argc, args, 3);
}
WF_BUILTIN(F_AudioListenerSetOrientation) {
    // The index takes argument 0, so orient[0] is filled from argument 1 and orient[5] from
    // argument 6; that makes the seven arguments declared in this builtin's row.
    if (CAudioListener* l = Listener(I(argc, args, 0)))
        for (int i = 0; i < 6; ++i) l->orient[i] = F(argc, args, i + 1);
}
WF_BUILTIN(F_AudioListenerGetData) {
    CAudioListener* l = Listener(I(argc, args, 0));
    // Without a listener no map is made and the script gets -1, which it must test for before
    // reading keys.
    if (l == nullptr) {
        Answer(result, -1);
        return;
    }
    // Each pair holds a key, a number and an optional text; null in the third place marks a
    // numeric value. Scripts look the values up by these keys, so renaming one breaks them. The
    // order of orient matches the way both orientation setters fill it.
    const SDSPair pairs[] = {{"x", l->x, nullptr},
                             {"y", l->y, nullptr},
                             {"z", l->z, nullptr},
                             {"vx", l->vx, nullptr},
                             {"vy", l->vy, nullptr},
                             {"vz", l->vz, nullptr},
                             {"lookat_x", l->orient[0], nullptr},
                             {"lookat_y", l->orient[1], nullptr},
                             {"lookat_z", l->orient[2], nullptr},
                             {"up_x", l->orient[3], nullptr},
                             {"up_y", l->orient[4], nullptr},
                             {"up_z", l->orient[5], nullptr}};
    // The count is written by hand and has to match the array: a larger number would read past its
    // end, a smaller one would drop the last keys.
    Answer(result, DS_CreateMapFromPairArray(12, pairs));
}
WF_BUILTIN(F_AudioSetMasterGain) { Audio_SetMasterGain(I(argc, args, 0), F(argc, args, 1)); }
WF_BUILTIN(F_AudioGetMasterGain) {
    CAudioListener* l = Listener(I(argc, args, 0));
    Answer(result, l != nullptr ? l->gain : 0);
}
WF_BUILTIN(F_AudioSoundGetGain) { Answer(result, Audio_GetGain(I(argc, args, 0))); }
WF_BUILTIN(F_AudioSoundGetPitch) { Answer(result, Audio_GetPitch(I(argc, args, 0))); }
WF_BUILTIN(F_AudioGetName) { Text(result, Audio_GetName(I(argc, args, 0))); }
WF_BUILTIN(F_AudioSoundSetTrackPosition) { Audio_SetTrackPos(I(argc, args, 0), F(argc, args, 1)); }
WF_BUILTIN(F_AudioSoundGetTrackPosition) { Answer(result, Audio_GetTrackPos(I(argc, args, 0))); }

// ---- audio groups

WF_BUILTIN(F_AudioGroupLoad) { Answer(result, AudioGroup_LoadGroup(I(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_AudioGroupUnload) { Answer(result, AudioGroup_UnloadGroup(I(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_AudioGroupIsLoaded) { Answer(result, AudioGroup_IsLoaded(I(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_AudioGroupLoadProgress) { Answer(result, AudioGroup_Progress(I(argc, args, 0))); }
WF_BUILTIN(F_AudioGroupName) { Text(result, AudioGroup_Name(I(argc, args, 0))); }
WF_BUILTIN(F_AudioGroupStopAll) { AudioGroup_StopGroup(I(argc, args, 0)); }
WF_BUILTIN(F_AudioGroupSetGain) {
    // This builtin has no answer to preset, so a failed check simply leaves the group's gain as it
    // was.
    if (!Arg_Check(argc, args, "rrr")) return;
    AudioGroup_SetGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
}

// ---- buffer sounds, play queues and recording

WF_BUILTIN(F_AudioCreateBufferSound) {
    // In this section, creating a sound or a queue presets -1, while the checked calls that free,
    // queue or record preset 0; keep the two apart when adding a builtin.
    Answer(result, -1);
    if (!Arg_Check(argc, args, "rrrrrr")) return;
    Answer(result, Audio_CreateBufferSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3),
                                           I(argc, args, 4), I(argc, args, 5)));
}
WF_BUILTIN(F_AudioFreeBufferSound) { Answer(result, Audio_FreeBufferSound(I(argc, args, 0))); }
WF_BUILTIN(F_AudioCreatePlayQueue) {
    Answer(result, -1);
    if (!Arg_Check(argc, args, "rrr")) return;
    Answer(result, Audio_CreatePlayQueue(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2)));
}
WF_BUILTIN(F_AudioFreePlayQueue) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, Audio_FreePlayQueue(I(argc, args, 0)));
}
WF_BUILTIN(F_AudioQueueSound) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "rrrr")) return;
    Answer(result, Audio_QueueSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3)));
}
WF_BUILTIN(F_AudioStartRecording) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, Audio_StartRecording(I(argc, args, 0)));
}
WF_BUILTIN(F_AudioStopRecording) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, Audio_StopRecording(I(argc, args, 0)));
}
WF_BUILTIN(F_AudioGetRecorderCount) { Answer(result, Audio_GetRecorderCount()); }
WF_BUILTIN(F_AudioGetRecorderInfo) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, Audio_GetRecorderInfo(I(argc, args, 0)));
}

// ---- listener masks (typed integer arguments)

WF_BUILTIN(F_AudioSoundGetListenerMask) {
    // Arg_GetInt32 is given no argument count, so the read depends on the caller having supplied
    // as many arguments as the table row declares.
    const int32_t id = Arg_GetInt32(args, 0);
    // The voice is looked up only while the audio system is active. An inactive system and an
    // unknown id both end in null and answer 1, the mask that F_AudioGetListenerInfo gives for
    // listener 0.
    CAudioVoice* v = Audio_Active() ? Audio_FindVoice(id) : nullptr;
    Answer(result, v != nullptr ? v->listenerMask : 1);
}
WF_BUILTIN(F_AudioSoundSetListenerMask) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    // The mask is stored as it comes, including bits for listeners that do not exist. With no
    // voice the call is dropped.
    if (CAudioVoice* v = Audio_Active() ? Audio_FindVoice(id) : nullptr) v->listenerMask = mask;
}
WF_BUILTIN(F_AudioEmitterGetListenerMask) {
    // Goes to Audio_GetEmitter directly, so the newAudio test in Emitter() does not apply to the
    // two emitter mask builtins.
    CAudioEmitter* e = Audio_GetEmitter(Arg_GetInt32(args, 0));
    Answer(result, e != nullptr ? e->listenerMask : 1);
}
WF_BUILTIN(F_AudioEmitterSetListenerMask) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    if (CAudioEmitter* e = Audio_GetEmitter(index)) e->listenerMask = mask;
}
// This mask sits in the shared audio state, apart from the masks of single voices and emitters;
// the setter below does not write to theirs.
WF_BUILTIN(F_AudioGetListenerMask) { Answer(result, Audio().listenerMask); }
WF_BUILTIN(F_AudioSetListenerMask) { Audio().listenerMask = Arg_GetInt32(args, 0); }
WF_BUILTIN(F_AudioGetListenerInfo) {
    if (Arg_GetInt32(args, 0) != 0) {
        Answer(result, -1);
        return;
    }
    // The values are constants, so the answer is the same whether or not the listener has been
    // created, unlike F_AudioListenerGetData, which reads the live object. The "name" pair carries
    // text, so its 0 is only a filler.
    const SDSPair pairs[] = {{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}};
    Answer(result, DS_CreateMapFromPairArray(3, pairs));
}
// Fixed at 1 to agree with Listener(), which accepts index 0 only. Support for more listeners
// would need this, F_AudioGetListenerInfo and Listener() changed together.
WF_BUILTIN(F_AudioGetListenerCount) { Answer(result, 1); }

// ---- sync groups, streams and the debug views

WF_BUILTIN(F_AudioCreateSyncGroup) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    // The argument is rounded before it is compared, so 0.4 counts as false and 1 or -1 as true.
    Answer(result, SyncGroup_Create(I(argc, args, 0) != 0));
}
// Defines a builtin that checks one numeric argument and passes it to a sync group function. It
// suits functions whose outcome the script does not get: nothing is written to the result, and a
// failed check skips the call.
#define SYNC_BUILTIN(name, call)                 \
    WF_BUILTIN(name) {                           \
        if (!Arg_Check(argc, args, "r")) return; \
        call(I(argc, args, 0));                  \
    }
SYNC_BUILTIN(F_AudioDestroySyncGroup, SyncGroup_Destroy)
SYNC_BUILTIN(F_AudioStartSyncGroup, SyncGroup_Start)
SYNC_BUILTIN(F_AudioPauseSyncGroup, SyncGroup_Pause)
SYNC_BUILTIN(F_AudioResumeSyncGroup, SyncGroup_Resume)
SYNC_BUILTIN(F_AudioStopSyncGroup, SyncGroup_Stop)
#undef SYNC_BUILTIN
WF_BUILTIN(F_AudioPlayInSyncGroup) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "rr")) return;
    Answer(result, SyncGroup_Play(I(argc, args, 0), I(argc, args, 1)));
}
WF_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, SyncGroup_TrackPos(I(argc, args, 0)));
}
WF_BUILTIN(F_AudioSyncGroupDebug) {
    if (!Arg_Check(argc, args, "r")) return;
    Audio_ShowSyncDebug(I(argc, args, 0));
}
WF_BUILTIN(F_AudioSyncGroupIsPlaying) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    Answer(result, SyncGroup_IsPlaying(I(argc, args, 0)) ? 1 : 0);
}
WF_BUILTIN(F_AudioCreateStream) {
    Answer(result, 0);
    // The argument is text, hence the "s"; it is fetched with Arg_Text, and I() and F() do not fit
    // it.
    if (!Arg_Check(argc, args, "s")) return;
    Answer(result, Audio_CreateStream(Arg_Text(argc, args, 0)));
}
WF_BUILTIN(F_AudioDestroyStream) {
    Answer(result, 0);
    if (!Arg_Check(argc, args, "r")) return;
    // Truncates where the other builtins round: 7.9 names stream 7 here, but I() would make it 8.
    // Switching to I() would change which stream a fractional id reaches.
    Answer(result, Audio_DestroyStream(Arg_Trunc(argc, args, 0)));
}
WF_BUILTIN(F_AudioDebug) {
    if (!Arg_Check(argc, args, "r")) return;
    Audio_ShowDebug(I(argc, args, 0) != 0);
}

}  // namespace

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kSoundRows[] = {
    {"sound_play", 1, F_SoundPlay},
    {"sound_loop", 1, F_SoundLoop},
    {"sound_stop", 1, F_SoundStop},
    {"sound_stop_all", 0, F_SoundStopAll},
    {"sound_isplaying", 1, F_SoundIsPlaying},
    {"sound_volume", 2, F_SoundVolume},
    {"sound_fade", 3, F_SoundFade},
    {"sound_global_volume", 1, F_SoundGlobalVolume},
    {"sound_pan", 2, F_SoundPan},
    {"sound_background_tempo", 1, F_SoundBackgroundTempo},
    {"sound_set_search_directory", 1, F_SoundSetSearchDirectory},
    {"sound_effect_set", 2, F_SoundEffectSet},
    {"sound_effect_chorus", 8, F_SoundEffectChorus},
    {"sound_effect_compressor", 7, F_SoundEffectCompressor},
    {"sound_effect_echo", 6, F_SoundEffectEcho},
    {"sound_effect_flanger", 8, F_SoundEffectFlanger},
    {"sound_effect_gargle", 3, F_SoundEffectGargle},
    {"sound_effect_equalizer", 4, F_SoundEffectEqualizer},
    {"sound_effect_reverb", 5, F_SoundEffectReverb},
    {"sound_3d_set_sound_position", 4, F_Sound3dSetSoundPosition},
    {"sound_3d_set_sound_velocity", 4, F_Sound3dSetSoundVelocity},
    {"sound_3d_set_sound_distance", 3, F_Sound3dSetSoundDistance},
    {"sound_3d_set_sound_cone", 7, F_Sound3dSetSoundCone},
    {"cd_init", 0, F_CdInit},
    {"cd_present", 0, F_CdPresent},
    {"cd_number", 0, F_CdNumber},
    {"cd_playing", 0, F_CdPlaying},
    {"cd_paused", 0, F_CdPaused},
    {"cd_track", 0, F_CdTrack},
    {"cd_length", 0, F_CdLength},
    {"cd_track_length", 1, F_CdTrackLength},
    {"cd_position", 0, F_CdPosition},
    {"cd_track_position", 0, F_CdTrackPosition},
    {"cd_play", 2, F_CdPlay},
    {"cd_stop", 0, F_CdStop},
    {"cd_pause", 0, F_CdPause},
    {"cd_resume", 0, F_CdResume},
    {"cd_set_position", 1, F_CdSetPosition},
    {"cd_set_track_position", 1, F_CdSetTrackPosition},
    {"cd_open_door", 0, F_CdOpenDoor},
    {"cd_close_door", 0, F_CdCloseDoor},
    {"MCI_command", 1, F_MciCommand},
    {"audio_listener_position", 3, F_AudioListenerPosition},
    {"audio_listener_velocity", 3, F_AudioListenerVelocity},
    {"audio_listener_orientation", 6, F_AudioListenerOrientation},
    {"audio_emitter_position", 4, F_AudioEmitterPosition},
    {"audio_emitter_velocity", 4, F_AudioEmitterVelocity},
    {"audio_system", 0, F_AudioSystem},
    {"audio_emitter_create", 0, F_AudioEmitterCreate},
    {"audio_emitter_free", 1, F_AudioEmitterFree},
    {"audio_play_sound", 3, F_AudioPlaySound},
    {"audio_play_sound_on", 4, F_AudioPlaySoundOn},
    {"audio_play_sound_at", 9, F_AudioPlaySoundAt},
    {"audio_falloff_set_model", 1, F_AudioFalloffSetModel},
    {"audio_stop_sound", 1, F_AudioStopSound},
    {"audio_pause_sound", 1, F_AudioPauseSound},
    {"audio_resume_sound", 1, F_AudioResumeSound},
    {"audio_pause_all", 0, F_AudioPauseAll},
    {"audio_resume_all", 0, F_AudioResumeAll},
    {"audio_is_playing", 1, F_AudioIsPlaying},
    {"audio_is_paused", 1, F_AudioIsPaused},
    {"audio_exists", 1, F_AudioExists},
    {"audio_master_gain", 1, F_AudioMasterGain},
    {"audio_emitter_exists", 1, F_AudioEmitterExists},
    {"audio_get_type", 1, F_AudioGetType},
    {"audio_emitter_gain", 2, F_AudioEmitterGain},
    {"audio_emitter_pitch", 2, F_AudioEmitterPitch},
    {"audio_emitter_falloff", 4, F_AudioEmitterFalloff},
    {"audio_channel_num", 1, F_AudioChannelNum},
    {"audio_play_music", 2, F_AudioPlayMusic},
    {"audio_stop_music", 0, F_AudioStopMusic},
    {"audio_pause_music", 0, F_AudioPauseMusic},
    {"audio_resume_music", 0, F_AudioResumeMusic},
    {"audio_music_is_playing", 0, F_AudioMusicIsPlaying},
    {"audio_music_gain", 2, F_AudioMusicGain},
    {"audio_sound_gain", 3, F_AudioSoundGain},
    {"audio_sound_pitch", 2, F_AudioSoundPitch},
    {"audio_stop_all", 0, F_AudioStopAll},
    {"audio_sound_length", 1, F_AudioSoundLength},
    {"audio_emitter_get_gain", 1, F_AudioEmitterGetGain},
    {"audio_emitter_get_pitch", 1, F_AudioEmitterGetPitch},
    {"audio_emitter_get_x", 1, F_AudioEmitterGetX},
    {"audio_emitter_get_y", 1, F_AudioEmitterGetY},
    {"audio_emitter_get_z", 1, F_AudioEmitterGetZ},
    {"audio_emitter_get_vx", 1, F_AudioEmitterGetVX},
    {"audio_emitter_get_vy", 1, F_AudioEmitterGetVY},
    {"audio_emitter_get_vz", 1, F_AudioEmitterGetVZ},
    {"audio_listener_set_position", 4, F_AudioListenerSetPosition},
    {"audio_listener_set_velocity", 4, F_AudioListenerSetVelocity},
    {"audio_listener_set_orientation", 7, F_AudioListenerSetOrientation},
    {"audio_listener_get_data", 1, F_AudioListenerGetData},
    {"audio_set_master_gain", 2, F_AudioSetMasterGain},
    {"audio_get_master_gain", 1, F_AudioGetMasterGain},
    {"audio_sound_get_gain", 1, F_AudioSoundGetGain},
    {"audio_sound_get_pitch", 1, F_AudioSoundGetPitch},
    {"audio_get_name", 1, F_AudioGetName},
    {"audio_sound_set_track_position", 2, F_AudioSoundSetTrackPosition},
    {"audio_sound_get_track_position", 1, F_AudioSoundGetTrackPosition},
    {"audio_group_load", 1, F_AudioGroupLoad},
    {"audio_group_unload", 1, F_AudioGroupUnload},
    {"audio_group_is_loaded", 1, F_AudioGroupIsLoaded},
    {"audio_group_load_progress", 1, F_AudioGroupLoadProgress},
    {"audio_group_name", 1, F_AudioGroupName},
    {"audio_group_stop_all", 1, F_AudioGroupStopAll},
    {"audio_group_set_gain", 3, F_AudioGroupSetGain},
    {"audio_create_buffer_sound", 6, F_AudioCreateBufferSound},
    {"audio_free_buffer_sound", 1, F_AudioFreeBufferSound},
    {"audio_create_play_queue", 3, F_AudioCreatePlayQueue},
    {"audio_free_play_queue", 1, F_AudioFreePlayQueue},
    {"audio_queue_sound", 4, F_AudioQueueSound},
    {"audio_start_recording", 1, F_AudioStartRecording},
    {"audio_stop_recording", 1, F_AudioStopRecording},
    {"audio_get_recorder_count", 0, F_AudioGetRecorderCount},
    {"audio_get_recorder_info", 1, F_AudioGetRecorderInfo},
    {"audio_sound_get_listener_mask", 1, F_AudioSoundGetListenerMask},
    {"audio_sound_set_listener_mask", 2, F_AudioSoundSetListenerMask},
    {"audio_emitter_get_listener_mask", 1, F_AudioEmitterGetListenerMask},
    {"audio_emitter_set_listener_mask", 2, F_AudioEmitterSetListenerMask},
    {"audio_get_listener_mask", 0, F_AudioGetListenerMask},
    {"audio_set_listener_mask", 1, F_AudioSetListenerMask},
    {"audio_get_listener_info", 1, F_AudioGetListenerInfo},
    {"audio_get_listener_count", 0, F_AudioGetListenerCount},
    {"audio_create_sync_group", 1, F_AudioCreateSyncGroup},
    {"audio_destroy_sync_group", 1, F_AudioDestroySyncGroup},
    {"audio_play_in_sync_group", 2, F_AudioPlayInSyncGroup},
    {"audio_start_sync_group", 1, F_AudioStartSyncGroup},
    {"audio_pause_sync_group", 1, F_AudioPauseSyncGroup},
    {"audio_resume_sync_group", 1, F_AudioResumeSyncGroup},
    {"audio_stop_sync_group", 1, F_AudioStopSyncGroup},
    {"audio_sync_group_get_track_pos", 1, F_AudioSyncGroupGetTrackPos},
    {"audio_sync_group_debug", 1, F_AudioSyncGroupDebug},
    {"audio_sync_group_is_playing", 1, F_AudioSyncGroupIsPlaying},
    {"audio_create_stream", 1, F_AudioCreateStream},
    {"audio_destroy_stream", 1, F_AudioDestroyStream},
    {"audio_debug", 1, F_AudioDebug},
};

}  // namespace

// Adds the whole table, the older sound, CD and MCI routines ahead of the audio ones defined
// above. A row put in the middle renumbers those behind it. The argument count in a row has to
// cover the highest index its routine reads: F_AudioPlaySoundAt reads up to 8 and is declared with
// 9.
void InitSoundFunctions() { Code_Function_AddRows(kSoundRows); }

// Only hands over the pointer; the rows are added when the registrar of this slot is run. It
// therefore has to be called before the builtin groups are registered.
void Sound_InstallBuiltins() { Builtin_SetGroupRegistrar(BUILTIN_SLOT_SOUND, &InitSoundFunctions); }
