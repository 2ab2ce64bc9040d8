// Sound resources and sound actions over both sound systems.
#include "audio/Sound_Resources.h"

#include "audio/Audio_Main.h"
#include "audio/Sound_CDAudio.h"
#include "audio/Sound_Main.h"
#include "builtins/resources/Sound_Services.h"
#include "script/Code_Error.h"

namespace {

// Passes sound queries, sound actions and CD actions to one of two sound systems, testing
// Audio().newAudio afresh on each call. With the newer system, existence, name, play, stop and the
// playing test are forwarded, while the other resource calls answer a fixed 0 or -1 or do nothing.
// With the older one, a sound index is turned into a CSound, whose file name and slot id go on to
// the Sound_ functions. The CD calls bypass the choice.
bool NewAudio() { return Audio().newAudio; }

class CSoundServices : public ISoundServices {
public:
    bool Exists(int32_t snd) override { return NewAudio() ? Audio_Exists(snd) : Sound_Exists(snd); }
    const char* Name(int32_t snd) override {
        if (NewAudio()) return Audio_GetName(snd);
        return Sound_Exists(snd) ? Sound_GetName(snd) : "<undefined>";
    }
    int32_t Kind(int32_t snd) override {
        const CSound* s = NewAudio() ? nullptr : Sound_Get(snd);
        // -1 covers both a missing sound and the newer system, so a caller cannot tell the two
        // apart.
        return s != nullptr ? s->kind : -1;
    }
    int32_t Preload(int32_t snd) override {
        const CSound* s = NewAudio() ? nullptr : Sound_Get(snd);
        // Three answers: 1 for preload, 0 for no preload, -1 when there is no CSound to ask.
        return s != nullptr ? (s->preload ? 1 : 0) : -1;
    }
    void Discard(int32_t snd) override {
        if (CSound* s = NewAudio() ? nullptr : Sound_Get(snd)) s->Discard();
    }
    void Restore(int32_t snd) override {
        if (CSound* s = NewAudio() ? nullptr : Sound_Get(snd)) s->Prepare();
    }
    int32_t Add(const char* file, int32_t kind, bool preload) override {
        return NewAudio() ? 0 : Sound_Add(file, kind, preload);
    }
    int32_t Replace(int32_t snd, const char* file, int32_t kind, bool preload) override {
        if (NewAudio()) return 0;
        if (!Sound_Exists(snd)) {
            Code_ReportRuntimeError("Trying to replace non-existing sound.", false);
            return 0;
        }
        return Sound_Replace(snd, file, kind, preload);
    }
    int32_t Delete(int32_t snd) override {
        if (NewAudio()) return 0;
        if (!Sound_Exists(snd)) {
            Code_ReportRuntimeError("Trying to delete non-existing sound.", false);
            return 0;
        }
        return Sound_Delete(snd) ? 1 : 0;
    }

    void ActionPlay(int32_t snd, bool loop) override {
        if (NewAudio()) {
            Audio_PlaySimpleSound(snd, 1, loop ? 1 : 0);
        } else if (CSound* s = Sound_Get(snd)) {
            // Both keys are passed because Sound_Play chooses by extension: "a.mp3" goes to the
            // music player by name and the id is ignored, while "a.wav" plays the sample in slot
            // GetSoundId().
            Sound_Play(s->fileName, s->GetSoundId(), loop);
        } else {
            Code_ReportRuntimeError("Trying to play non-existing sound.", false);
        }
    }
    void ActionStop(int32_t snd) override {
        if (NewAudio()) {
            Audio_StopSound(snd);
        } else if (CSound* s = Sound_Get(snd)) {
            Sound_Stop(s->fileName, s->GetSoundId());
        } else {
            Code_ReportRuntimeError("Trying to stop non-existing sound.", false);
        }
    }
    bool ActionIsPlaying(int32_t snd) override {
        if (NewAudio()) return Audio_IsPlaying(snd);
        CSound* s = Sound_Get(snd);
        // A missing sound answers false without an error, unlike play and stop.
        return s != nullptr && Sound_IsPlaying(s->fileName, s->GetSoundId());
    }

    void CdPlay(int32_t first, int32_t last) override { CDAudio_Play(first, last); }
    void CdStop() override { CDAudio_Stop(); }
    void CdPause() override { CDAudio_Pause(); }
    void CdResume() override { CDAudio_Resume(); }
    bool CdPresent() override { return CDAudio_IsPresent(); }
    bool CdPlaying() override { return CDAudio_IsPlaying(); }
};

}  // namespace

void Sound_InstallServices() {
    SSoundState& state = SoundState();
    // The state owns the object and Install receives a bare pointer, so the object must stay alive
    // while installed. A second call reuses it.
    if (!state.services) state.services = std::make_unique<CSoundServices>();
    g_SoundServices.Install(state.services.get());
}
