// sound_*, cd_* and MCI_command: the older sound system's builtins.
#include "audio/Function_SoundLegacy.h"

#include "audio/Audio_Main.h"
#include "audio/Sound_CDAudio.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "platform/mci/Mci_Device.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Script builtins that turn script arguments into calls on the sound list, the older back end, the
// CD functions and the media player's command language. A sound builtin usually checks Gated,
// fetches the CSound of argument 0, asks it for its back-end slot through GetSoundId, which may
// load the sample at that moment, and passes that slot on. The CD builtins skip the gate and
// forward straight to CDAudio functions. Numeric replies go through Answer, while MCI_command sets
// a string itself.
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

// Shared by sound_play and sound_loop. The slot id is taken first because GetSoundId may have to
// prepare the sound. The stored volume is requested again after the start, so a fade left over
// from an earlier play does not decide the level: sound_fade changes the slot's volume but not
// s->volume.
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
    // With gated false the lookup runs even while the older system is inactive, so a bad index is
    // still reported then.
    if (gated && Gated()) return;
    if (CSound* s = SoundArg(argc, args)) s->GetSoundId();
}

std::string MapMciName(const std::string& name) { return Sound_MusicPath(name); }

}  // namespace

WF_BUILTIN(F_SoundPlay) { Play(argc, args, false); }
WF_BUILTIN(F_SoundLoop) { Play(argc, args, true); }
WF_BUILTIN(F_SoundStop) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) Sound_Stop(s->fileName, s->GetSoundId());
}
WF_BUILTIN(F_SoundStopAll) {
    if (!Gated()) Sound_StopAll();
}
WF_BUILTIN(F_SoundIsPlaying) {
    // The 0 is set before the gate, so a gated call still has a numeric result. Sound_Get is used
    // directly, not SoundArg, so a missing sound answers 0 without an error.
    Answer(result, 0);
    if (Gated()) return;
    if (CSound* s = Sound_Get(Arg_Round(argc, args, 0))) Answer(result, Sound_IsPlaying(s->fileName, s->GetSoundId()));
}
// (index, volume)
WF_BUILTIN(F_SoundVolume) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args)) {
        // Stored before GetSoundId, because preparing the sound applies s->volume; the stored
        // value also serves later plays.
        s->volume = Arg_Real(argc, args, 1);
        Sound_SetVolume(s->GetSoundId(), s->volume, 1);
    }
}
// (index, volume, time in ms)
WF_BUILTIN(F_SoundFade) {
    if (Gated()) return;
    if (CSound* s = SoundArg(argc, args))
        Sound_SetVolume(s->GetSoundId(), Arg_Real(argc, args, 1), Arg_Round(argc, args, 2));
}
WF_BUILTIN(F_SoundGlobalVolume) {
    if (!Gated()) Sound_SetMasterVolume(Arg_Real(argc, args, 0));
}
WF_BUILTIN(F_SoundPan) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundBackgroundTempo) {}
WF_BUILTIN(F_SoundSetSearchDirectory) {}
WF_BUILTIN(F_SoundEffectSet) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectChorus) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectCompressor) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectEcho) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectFlanger) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectGargle) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectEqualizer) { LookUp(argc, args, true); }
WF_BUILTIN(F_SoundEffectReverb) { LookUp(argc, args, true); }
WF_BUILTIN(F_Sound3dSetSoundPosition) { LookUp(argc, args, true); }
WF_BUILTIN(F_Sound3dSetSoundVelocity) { LookUp(argc, args, false); }
WF_BUILTIN(F_Sound3dSetSoundDistance) { LookUp(argc, args, false); }
WF_BUILTIN(F_Sound3dSetSoundCone) { LookUp(argc, args, false); }

WF_BUILTIN(F_CdInit) { CDAudio_Init(); }
WF_BUILTIN(F_CdPresent) { Answer(result, CDAudio_IsPresent() ? 1 : 0); }
WF_BUILTIN(F_CdNumber) { Answer(result, CDAudio_GetTrackCount()); }
WF_BUILTIN(F_CdPlaying) { Answer(result, CDAudio_IsPlaying() ? 1 : 0); }
WF_BUILTIN(F_CdPaused) { Answer(result, CDAudio_IsPaused() ? 1 : 0); }
WF_BUILTIN(F_CdTrack) { Answer(result, CDAudio_GetTrack()); }
WF_BUILTIN(F_CdLength) { Answer(result, CDAudio_GetLength()); }
WF_BUILTIN(F_CdTrackLength) { Answer(result, CDAudio_GetTrackLength(Arg_Round(argc, args, 0))); }
WF_BUILTIN(F_CdPosition) { Answer(result, CDAudio_GetPosition()); }
WF_BUILTIN(F_CdTrackPosition) { Answer(result, CDAudio_GetTrackPosition()); }
WF_BUILTIN(F_CdPlay) { CDAudio_Play(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_CdStop) { CDAudio_Stop(); }
WF_BUILTIN(F_CdPause) { CDAudio_Pause(); }
WF_BUILTIN(F_CdResume) { CDAudio_Resume(); }
WF_BUILTIN(F_CdSetPosition) { CDAudio_SetPosition(Arg_Round(argc, args, 0)); }
WF_BUILTIN(F_CdSetTrackPosition) { CDAudio_SetTrackPosition(Arg_Round(argc, args, 0)); }
WF_BUILTIN(F_CdOpenDoor) { CDAudio_OpenDoor(); }
WF_BUILTIN(F_CdCloseDoor) { CDAudio_CloseDoor(); }

// (command): the reply text, or the error's text when the command failed. A
// file named by an open command goes through the file areas.
WF_BUILTIN(F_MciCommand) {
    // A non-string argument is answered with the error's text and no command is sent.
    if (!Arg_IsString(argc, args, 0)) {
        SValue_SetString(result, Mci_ErrorText(MCI_ERROR_BAD_PARAMETER).c_str());
        return;
    }
    std::string answer;
    // MapMciName is passed as the callback that resolves file names; for a name outside both file
    // areas it yields an empty path.
    const int error = Mci_SendString(Arg_Text(argc, args, 0), &answer, MapMciName);
    if (error != MCI_OK) answer = Mci_ErrorText(error);
    // Replies and error texts alike are cut to 255 characters, so a 300-character reply loses its
    // last 45.
    SValue_SetString(result, answer.substr(0, 255).c_str());
}
