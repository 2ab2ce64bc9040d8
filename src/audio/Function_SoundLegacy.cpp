// sound_*, cd_* and MCI_command: the older sound system's builtins.
#include "audio/Function_SoundLegacy.h"

#include "audio/Audio_Main.h"
#include "audio/Sound_CDAudio.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "platform/mci/Mci_Device.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

#define WF_SOUND_ROUTINE(name) void F_##name(SValue* result, CGameInstance*, CGameInstance*, int argc, SValue* args)

namespace {

void Answer(SValue* result, double v) {
    SValue_Release(result);
    *result = SValue_Real(v);
}

// The older system's builtins do nothing while the game uses the new system
// or has no sound.
bool Gated() { return Audio().newAudio || Audio().noAudio; }

// The sound of argument 0; "Sound does not exist." when there is none.
CSound* SoundArg(int argc, const SValue* args) {
    CSound* s = Sound_Get(Arg_Round(argc, args, 0));
    if (s == nullptr) Code_ReportRuntimeError("Sound does not exist.", false);
    return s;
}

void Play(int argc, const SValue* args, bool loop) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) {
        const int32_t id = s->GetSoundId();
        Sound_Play(s->fileName, id, loop);
        Sound_SetVolume(id, s->volume, 1);
    }
}

// Builtins whose effect is accepted and does nothing: the sound is looked up
// (and prepared) all the same.
void LookUp(int argc, const SValue* args, bool gated) {
    if (gated && Gated()) return;
    if (CSound* s = SoundArg(argc, args)) s->GetSoundId();
}

std::string MapMciName(const std::string& name) { return Sound_MusicPath(name); }

}  // namespace

WF_SOUND_ROUTINE(SoundPlay) { Play(argc, args, false); }
WF_SOUND_ROUTINE(SoundLoop) { Play(argc, args, true); }
WF_SOUND_ROUTINE(SoundStop) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) Sound_Stop(s->fileName, s->GetSoundId());
}
WF_SOUND_ROUTINE(SoundStopAll) {
    if (!Gated()) Sound_StopAll();
}
WF_SOUND_ROUTINE(SoundIsPlaying) {
    Answer(result, 0);
    if (Gated()) return;
    if (CSound* s = Sound_Get(Arg_Round(argc, args, 0))) Answer(result, Sound_IsPlaying(s->fileName, s->GetSoundId()));
}
// (index, volume)
WF_SOUND_ROUTINE(SoundVolume) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) {
        s->volume = Arg_Real(argc, args, 1);
        Sound_SetVolume(s->GetSoundId(), s->volume, 1);
    }
}
// (index, volume, time in ms)
WF_SOUND_ROUTINE(SoundFade) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) Sound_SetVolume(s->GetSoundId(), Arg_Real(argc, args, 1), Arg_Round(argc, args, 2));
}
WF_SOUND_ROUTINE(SoundGlobalVolume) {
    if (!Gated()) Sound_SetMasterVolume(Arg_Real(argc, args, 0));
}
WF_SOUND_ROUTINE(SoundPan) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundBackgroundTempo) {}
WF_SOUND_ROUTINE(SoundSetSearchDirectory) {}
WF_SOUND_ROUTINE(SoundEffectSet) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectChorus) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectCompressor) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectEcho) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectFlanger) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectGargle) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectEqualizer) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(SoundEffectReverb) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(Sound3dSetSoundPosition) { LookUp(argc, args, true); }
WF_SOUND_ROUTINE(Sound3dSetSoundVelocity) { LookUp(argc, args, false); }
WF_SOUND_ROUTINE(Sound3dSetSoundDistance) { LookUp(argc, args, false); }
WF_SOUND_ROUTINE(Sound3dSetSoundCone) { LookUp(argc, args, false); }

WF_SOUND_ROUTINE(CdInit) { CDAudio_Init(); }
WF_SOUND_ROUTINE(CdPresent) { Answer(result, CDAudio_IsPresent() ? 1 : 0); }
WF_SOUND_ROUTINE(CdNumber) { Answer(result, CDAudio_GetTrackCount()); }
WF_SOUND_ROUTINE(CdPlaying) { Answer(result, CDAudio_IsPlaying() ? 1 : 0); }
WF_SOUND_ROUTINE(CdPaused) { Answer(result, CDAudio_IsPaused() ? 1 : 0); }
WF_SOUND_ROUTINE(CdTrack) { Answer(result, CDAudio_GetTrack()); }
WF_SOUND_ROUTINE(CdLength) { Answer(result, CDAudio_GetLength()); }
WF_SOUND_ROUTINE(CdTrackLength) { Answer(result, CDAudio_GetTrackLength(Arg_Round(argc, args, 0))); }
WF_SOUND_ROUTINE(CdPosition) { Answer(result, CDAudio_GetPosition()); }
WF_SOUND_ROUTINE(CdTrackPosition) { Answer(result, CDAudio_GetTrackPosition()); }
WF_SOUND_ROUTINE(CdPlay) { CDAudio_Play(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1)); }
WF_SOUND_ROUTINE(CdStop) { CDAudio_Stop(); }
WF_SOUND_ROUTINE(CdPause) { CDAudio_Pause(); }
WF_SOUND_ROUTINE(CdResume) { CDAudio_Resume(); }
WF_SOUND_ROUTINE(CdSetPosition) { CDAudio_SetPosition(Arg_Round(argc, args, 0)); }
WF_SOUND_ROUTINE(CdSetTrackPosition) { CDAudio_SetTrackPosition(Arg_Round(argc, args, 0)); }
WF_SOUND_ROUTINE(CdOpenDoor) { CDAudio_OpenDoor(); }
WF_SOUND_ROUTINE(CdCloseDoor) { CDAudio_CloseDoor(); }

// (command): the reply text, or the error's text when the command failed. A
// file named by an open command goes through the file areas.
WF_SOUND_ROUTINE(MciCommand) {
    if (!Arg_IsString(argc, args, 0)) {
        SValue_SetString(result, Mci_ErrorText(MCI_ERROR_BAD_PARAMETER).c_str());
        return;
    }
    std::string answer;
    const int error = Mci_SendString(Arg_Text(argc, args, 0), &answer, MapMciName);
    if (error != MCI_OK) answer = Mci_ErrorText(error);
    SValue_SetString(result, answer.substr(0, 255).c_str());
}
