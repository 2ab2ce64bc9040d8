// Voices: finding one for a play (reusing, creating or stealing by
// priority), the three ways to play, stopping, pausing, gains and fades,
// pitch, the queries, and the per-frame audio tick.

#include <cmath>

#include "audio/Audio_Buffer.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "platform/audio/Audio_Device.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

// A voice holds an index into the state's sources, not the source itself. A negative or
// out-of-range index gives 0, which callers take as having no source.
uint32_t SourceOf(const SAudioState& s, const CAudioVoice* v) {
    return v->sourceIndex >= 0 && size_t(v->sourceIndex) < s.sources.size() ? s.sources[size_t(v->sourceIndex)] : 0;
}
uint32_t SourceOf(const CAudioVoice* v) { return SourceOf(Audio(), v); }

// A voice without a source reads as AUD_INITIAL, the same as a source that has not been played
// yet.
int32_t SourceState(const CAudioVoice* v) {
    const uint32_t src = SourceOf(v);
    if (src == 0) return AUD_INITIAL;
    int32_t state = AUD_INITIAL;
    AudioDevice().GetSourcei(src, AUD_SOURCE_STATE, &state);
    return state;
}

bool IsQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }

// The countdown is 1 from the soft stop until the next Audio_Tick, which turns it into a hard
// stop. While it runs, Audio_FindVoice no longer finds the voice.
bool IsSoftStopping(const CAudioVoice* v) { return v->stopCountdown > 0; }

// Playing for the queries: Ogg-played, or the source playing or paused.
bool VoiceSounds(const CAudioVoice* v) {
    // An Ogg-played voice counts without a look at its source, so callers must first check that
    // the voice is active.
    if (v->oggPlayed) return true;
    const int32_t st = SourceState(v);
    return st == AUD_PLAYING || st == AUD_PAUSED;
}

// Resets what an earlier play left on a reused voice. It does not touch active or stopCountdown:
// Audio_StartVoice sets those once the sound has really started.
void SetupVoice(CAudioVoice* v, int32_t soundId, float priority, int32_t loop, bool takeMask) {
    SAudioState& s = Audio();
    // Each play gets a new id, so an id kept from an earlier play does not match the voice once it
    // is reused.
    v->voiceId = s.nextVoiceId++;
    v->soundId = soundId;
    v->gain = 1;
    v->pitch = 1;  // a new play starts at the normal pitch
    v->fadeSteps = 0;
    v->fadeStep = 0;
    // Only Audio_PlaySimpleSound asks for the current mask; the positioned plays leave the one the
    // voice already has.
    if (takeMask) v->listenerMask = s.listenerMask;
    v->loop = loop > 0;
    v->priority = priority;
}

// The gain OpenAL gets: a negative gain is kept as set but sent as 0.
float Sent(float g) { return g > 0 && std::isfinite(g) ? g : 0.0f; }

bool GroupReady(CSoundAsset* a, int32_t soundId) {
    if (AudioGroup_IsLoaded(a->group)) return true;
    Audio_Log("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), a->group);
    return false;
}

}  // namespace

namespace {
// Multiplies the gains of the voice, its sound and its emitter: 0.5 * 0.8 * 0.5 sends 0.2. A
// missing sound or emitter counts as 1.
float VoiceGain(const SAudioState& s, const CAudioVoice* v) {
    const CSoundAsset* a = Audio_GetSound(s, v->soundId);
    float g = v->gain * (a != nullptr ? a->gain.load() : 1.0f);
    if (v->emitter != nullptr) g *= v->emitter->gain;
    return Sent(g);
}
}  // namespace

float Audio_VoiceGain(const CAudioVoice* v) { return VoiceGain(Audio(), v); }

// Turns milliseconds into a number of audio ticks, taking one tick per room step. At speed 30 a
// step is 1000 / 30 = 33 ms, so 500 ms gives 15 steps. The result is at least 1, so callers can
// divide by it.
int32_t Audio_FadeSteps(int32_t ms) {
    int speed = Game().room != nullptr ? Game().room->m_speed : 30;
    if (speed <= 0) speed = 30;  // a room of speed 0 fades as one of 30
    int32_t step = 1000 / speed;
    if (step < 1) step = 1;
    int32_t f = ms / step;
    return f < 1 ? 1 : f;
}

// Finds the voice of one play. Voices that are inactive or in their soft stop are passed over, so
// callers treat a play as gone as soon as its stop is asked for.
CAudioVoice* Audio_FindVoice(int32_t voiceId) {
    for (auto& v : Audio().voices)
        if (v->active && !IsSoftStopping(v.get()) && v->voiceId == voiceId) return v.get();
    return nullptr;
}

// Tries in turn the queue's own voice, a voice that is free or has run out, a new voice while
// sources remain, and last a voice of lower priority, which it stops. Gives null when none of
// these is found. The caller must still set the voice up and start it.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    SAudioState& s = Audio();
    CSoundAsset* sound = Audio_GetSound(soundId);
    const bool ogg = sound != nullptr && sound->OggPlayed();
    // A play queue goes back to the voice that last served it, even an inactive one, because its
    // buffers are queued on that voice's source.
    if (IsQueueId(soundId)) {
        for (auto& v : s.voices)
            if (!IsSoftStopping(v.get()) && v->soundId == soundId) return v.get();
    }
    for (auto& up : s.voices) {
        CAudioVoice* v = up.get();
        if (IsQueueId(v->soundId)) {
            int32_t queued = 0;
            if (SourceOf(v) != 0) AudioDevice().GetSourcei(SourceOf(v), AUD_BUFFERS_QUEUED, &queued);
            // Buffers still queued on the source belong to another play queue; handing out the
            // voice would mix that queue's data with the new sound.
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->oggPlayed) {
            const int32_t st = SourceState(v);
            // The source ran out by itself or never played. Retiring the voice first detaches the
            // old buffer and the emitter before the voice is used again.
            if (st == AUD_STOPPED || st == AUD_INITIAL) {
                Audio_RetireVoice(v);
                return v;
            }
            continue;
        }
        // A finished Ogg voice is passed on only to another Ogg-played sound, since its source
        // still belongs to the Ogg channel. Only the emitter link has to be undone here.
        if (v->finished && ogg && !IsSoftStopping(v)) {
            Audio_EmitterRemoveVoice(v);
            return v;
        }
    }
    // The new voice takes the source whose index equals the number of voices so far, so no two
    // voices share a source. The list holds pointers, so voices handed out earlier stay where they
    // are when it grows.
    if (int32_t(s.voices.size()) < s.sourceCount) {
        auto v = std::make_unique<CAudioVoice>();
        v->sourceIndex = int32_t(s.voices.size());
        v->listenerMask = s.listenerMask;
        s.voices.push_back(std::move(v));
        return s.voices.back().get();
    }
    CAudioVoice* best = nullptr;
    // Starting from the new sound's priority means only a strictly lower one can be stolen. With
    // voices at 5, 2 and 3 and a new sound at 4, the voice at 2 is taken; a new sound at 2 would
    // get none. On a tie the earlier voice goes.
    float bestPriority = priority;
    for (auto& up : s.voices) {
        CAudioVoice* v = up.get();
        // An Ogg-played voice can be stolen only for another Ogg-played sound, because its source
        // is in the hands of the channel thread.
        if (v->priority < bestPriority && (!v->oggPlayed || ogg)) {
            best = v;
            bestPriority = v->priority;
        }
    }
    if (best == nullptr) return nullptr;
    // For a voice played straight from a buffer this also retires it. For an Ogg voice it only
    // passes the stop to the channel, so the voice's own fields are reset below.
    Audio_StopVoice(best, true);
    if (best->oggPlayed) {
        // The channel takes the stop, then the new start, in one pass; its
        // source stays the channel thread's until then.
        best->active = false;
        best->stopCountdown = 0;
        best->finished = false;
        Audio_EmitterRemoveVoice(best);
    }
    return best;
}

// Starts the sound in one of three ways: the buffers already queued for a play queue, an Ogg
// channel, or one whole buffer. The voice becomes active only if one of them started; otherwise
// its flags stay as they were.
void Audio_StartVoice(CSoundAsset* sound, CAudioVoice* v) {
    const uint32_t src = SourceOf(v);
    bool started = false;
    if (src == 0) return;
    if (sound->isPlayQueue) {
        AudioDevice().SourcePlay(src);
        started = true;
    } else if (sound->OggPlayed()) {
        // The path of a streamed file is looked up on the first play and kept in the sound for
        // later ones.
        if (sound->streamed && sound->filePath.empty())
            sound->filePath = Audio_FindFile(sound->fileName.c_str(), false);
        // The voice's source index also names its Ogg channel, here and in the later stop, pause
        // and seek calls. A negative result means nothing was started.
        started = OggAudio_PlaySound(v->sourceIndex, sound, v->loop, sound->startOffset) >= 0;
    } else if (sound->alBuffer > 0) {
        AudioDevice().Sourcei(src, AUD_BUFFER, sound->alBuffer);
        if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error setting sample buffer\n");
        AudioDevice().Sourcei(src, AUD_LOOPING, v->loop ? AUD_TRUE : AUD_FALSE);
        // The offset refers to the attached buffer, so it is set after the buffer, and before the
        // play so that the sound begins there.
        if (sound->startOffset > 0) {
            AudioDevice().Sourcef(src, AUD_SEC_OFFSET, sound->startOffset);
            Audio_CheckError("set track position offset failed");
        }
        AudioDevice().SourcePlay(src);
        started = true;
    }
    if (started) {
        v->finished = false;
        // Remembered for this play: stop, pause, seek and position use it to choose between the
        // Ogg channel and direct calls on the source.
        v->oggPlayed = sound->OggPlayed();
        v->active = true;
        v->stopCountdown = 0;
    }
}

// Plays without a position. Returns the voice id, 0 for an unknown sound, or -1 when audio is off,
// the group is not loaded, no voice is to be had or the play queue is already playing.
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop) {
    if (!Audio_Active()) return -1;
    CSoundAsset* a = Audio_GetSound(soundId);
    if (a == nullptr) {
        Audio_Log("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!GroupReady(a, soundId)) return -1;
    CAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (v == nullptr) return -1;
    // Checked before SetupVoice, so a queue that is already playing keeps its voice id, gain and
    // pitch.
    if (a->isPlayQueue && SourceState(v) == AUD_PLAYING) return -1;
    // Reading the error also clears it, so the check after the start reports only what this play
    // caused.
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("Error before playing sample %d\n", int(e));
    SetupVoice(v, soundId, priority, loop, true);
    const uint32_t src = SourceOf(v);
    AudioDevice().Sourcef(src, AUD_MAX_DISTANCE, 100000);
    AudioDevice().Sourcef(src, AUD_GAIN, Sent(a->gain));
    AudioDevice().Sourcef(src, AUD_PITCH, a->pitch);
    // The source may last have served a positioned sound. Relative to the listener at 0, 0, 0, it
    // is heard at the listener wherever the listener stands.
    AudioDevice().Sourcei(src, AUD_SOURCE_RELATIVE, AUD_TRUE);
    AudioDevice().Source3f(src, AUD_POSITION, 0, 0, 0);
    AudioDevice().Source3f(src, AUD_VELOCITY, 0, 0, 0);
    Audio_StartVoice(a, v);
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR) Audio_Log("Error playing simple sound %d\n", int(e));
    return v->voiceId;
}

// Plays at a fixed point with its own falloff and no emitter. Unlike Audio_PlaySimpleSound it
// returns 0, not -1, when the sound's group is not loaded.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float ref, float max, float factor, int32_t loop,
                          float priority) {
    if (!Audio_Active()) return -1;
    CSoundAsset* a = Audio_GetSound(soundId);
    if (a == nullptr) {
        Audio_Log("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!GroupReady(a, soundId)) return 0;
    CAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (v == nullptr) return -1;
    if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error prior to playing sample\n");
    SetupVoice(v, soundId, priority, loop, false);
    const uint32_t src = SourceOf(v);
    AudioDevice().Sourcei(src, AUD_SOURCE_RELATIVE, AUD_FALSE);
    AudioDevice().Sourcef(src, AUD_GAIN, Sent(a->gain));
    AudioDevice().Sourcef(src, AUD_PITCH, a->pitch);
    AudioDevice().Sourcef(src, AUD_MAX_DISTANCE, max);
    AudioDevice().Sourcef(src, AUD_REFERENCE_DISTANCE, ref);
    AudioDevice().Sourcef(src, AUD_ROLLOFF_FACTOR, factor);
    AudioDevice().Source3f(src, AUD_POSITION, x, y, z);
    AudioDevice().Source3f(src, AUD_VELOCITY, 0, 0, 0);
    if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error updating sample position\n");
    Audio_StartVoice(a, v);
    if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error playing sample\n");
    return v->voiceId;
}

// Plays on an emitter, copying its place, speed, falloff, gain and pitch to the source. An
// inactive or missing emitter gives -1; an unknown sound or a group not loaded gives 0.
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, float priority) {
    if (!Audio_Active()) return -1;
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("Error prior to playing sample 2 %d\n", int(e));
    CAudioEmitter* e = Audio_GetEmitter(emitterIndex);
    if (e == nullptr || !e->active) {
        Audio_Log("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    CSoundAsset* a = Audio_GetSound(soundId);
    if (a == nullptr) {
        Audio_Log("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!GroupReady(a, soundId)) return 0;
    CAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (v == nullptr) return -1;
    SetupVoice(v, soundId, priority, loop, false);
    // The link lets later gain and pitch updates include the emitter's values, as VoiceGain and
    // Audio_SetPitch do.
    Audio_EmitterAddVoice(e, v);
    const uint32_t src = SourceOf(v);
    AudioDevice().Sourcei(src, AUD_SOURCE_RELATIVE, AUD_FALSE);
    AudioDevice().Sourcef(src, AUD_MAX_DISTANCE, e->falloffMax);
    AudioDevice().Sourcef(src, AUD_GAIN, Sent(a->gain * e->gain));
    // The pitches multiply: an emitter at 0.5 and a sound at 1.5 play at 0.75.
    AudioDevice().Sourcef(src, AUD_PITCH, e->pitch * a->pitch);
    AudioDevice().Sourcef(src, AUD_REFERENCE_DISTANCE, e->falloffRef);
    AudioDevice().Sourcef(src, AUD_ROLLOFF_FACTOR, e->falloffFactor);
    AudioDevice().Source3f(src, AUD_POSITION, e->x, e->y, e->z);
    AudioDevice().Source3f(src, AUD_VELOCITY, e->vx, e->vy, e->vz);
    if (const int err = AudioDevice().GetError(); err != AUD_NO_ERROR)
        Audio_Log("Error prior to playing sample %d\n", int(err));
    Audio_StartVoice(a, v);
    if (const int err = AudioDevice().GetError(); err != AUD_NO_ERROR) Audio_Log("Error playing sample %d\n", int(err));
    return v->voiceId;
}

// Frees a voice for reuse. A source played directly must already be stopped, because OpenAL
// refuses a change of buffer on one that is playing or paused.
void Audio_RetireVoice(CAudioVoice* v) {
    v->active = false;
    v->stopCountdown = 0;
    v->finished = false;
    Audio_EmitterRemoveVoice(v);
    const uint32_t src = SourceOf(v);
    if (src == 0) return;
    // Has to come before the buffer is set to 0, which empties the source's whole queue.
    if (IsQueueId(v->soundId)) Audio_TakeQueueBuffers(v, v->soundId, true);
    // An Ogg channel detaches its own buffers.
    if (!v->oggPlayed) AudioDevice().Sourcei(src, AUD_BUFFER, 0);
    // Drops any error raised while detaching, so the next check does not blame it on another call.
    AudioDevice().GetError();
}

// A hard stop acts at once. A soft stop silences the voice now and leaves the hard stop to the
// next Audio_Tick. An inactive voice is skipped unless it served a play queue, whose buffers may
// still be on the source.
void Audio_StopVoice(CAudioVoice* v, bool hard) {
    if (!v->active && !IsQueueId(v->soundId)) return;
    if (hard) {
        v->finished = true;
        if (v->oggPlayed) {
            // The voice stays active and finished: the channel carries out the stop, and
            // Audio_AllocVoice can then give the voice to another Ogg sound.
            OggAudio_Stop(v->sourceIndex);
            return;
        }
        const uint32_t src = SourceOf(v);
        if (src != 0) {
            AudioDevice().SourceStop(src);
            if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
                Audio_Log("Error stopping sound %d error code %d\n", v->soundId, int(e));
        }
        Audio_RetireVoice(v);
        return;
    }
    // A second soft stop must not restart the countdown.
    if (v->stopCountdown != 0) return;
    v->stopCountdown = 1;
    v->gain = 0;
    // The lowered priority is what the stealing loop in Audio_AllocVoice compares.
    v->priority = kSoftStopPriority;
    // Sent here because Audio_Tick sends no gains for a voice in its soft stop.
    if (const uint32_t src = SourceOf(v)) AudioDevice().Sourcef(src, AUD_GAIN, 0);
}

// An id from kVoiceBase up names one play; a lower id names a sound and stops all its voices. The
// other calls that take an id split it the same way.
void Audio_StopSound(int32_t id) {
    if (!Audio_Active()) return;
    if (id >= kVoiceBase) {
        if (CAudioVoice* v = Audio_FindVoice(id)) Audio_StopVoice(v, false);
        return;
    }
    for (auto& v : Audio().voices)
        if (v->active && !v->finished && v->soundId == id) Audio_StopVoice(v.get(), false);
}

void Audio_StopAll(bool hard) {
    if (!Audio_Active()) return;
    for (auto& v : Audio().voices) Audio_StopVoice(v.get(), hard);
}

namespace {

// Only a playing source is paused and only a paused one resumed. Without the state check, a resume
// would start a stopped source again from its beginning.
void PauseVoice(CAudioVoice* v, bool pause) {
    if (!v->active) return;
    if (v->oggPlayed) {
        if (pause)
            OggAudio_Pause(v->sourceIndex);
        else
            OggAudio_Resume(v->sourceIndex);
        return;
    }
    const uint32_t src = SourceOf(v);
    const int32_t st = SourceState(v);
    if (pause && st == AUD_PLAYING) {
        AudioDevice().SourcePause(src);
        if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
            Audio_Log("Error pausing sound %d error code %d\n", v->soundId, int(e));
    } else if (!pause && st == AUD_PAUSED) {
        AudioDevice().SourcePlay(src);
        if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
            Audio_Log("Error resuming sound %d error code %d\n", v->soundId, int(e));
    }
}

void PauseId(int32_t id, bool pause) {
    if (!Audio_Active()) return;
    if (id >= kVoiceBase) {
        if (CAudioVoice* v = Audio_FindVoice(id)) PauseVoice(v, pause);
        return;
    }
    for (auto& v : Audio().voices)
        if (v->soundId == id) PauseVoice(v.get(), pause);
}

}  // namespace

void Audio_PauseSound(int32_t id) { PauseId(id, true); }
void Audio_ResumeSound(int32_t id) { PauseId(id, false); }

void Audio_PauseAll() {
    if (!Audio_Active()) return;
    for (auto& v : Audio().voices) PauseVoice(v.get(), true);
}

// Also resumes voices that were paused one by one, as no record is kept of who paused them.
void Audio_ResumeAll() {
    if (!Audio_Active()) return;
    for (auto& v : Audio().voices) PauseVoice(v.get(), false);
}

// With a time, only the fade is set up here and Audio_Tick moves the gain. From 1 to 0.25 over 500
// ms at room speed 30 is 15 steps of -0.05. A time of 0 sets the gain at once and ends a running
// fade.
void Audio_SetSoundGain(int32_t id, float gain, int32_t ms) {
    if (!Audio_Active()) return;
    const int32_t f = Audio_FadeSteps(ms);
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        if (ms != 0) {
            v->fadeStep = (gain - v->gain) / float(f);
            v->fadeSteps = f;
        } else if (gain != v->gain || v->fadeSteps > 0) {
            v->gain = gain;
            v->fadeSteps = 0;
            if (const uint32_t src = SourceOf(v)) AudioDevice().Sourcef(src, AUD_GAIN, Audio_VoiceGain(v));
        }
        return;
    }
    CSoundAsset* a = Audio_GetSound(id);
    if (a == nullptr) return;
    if (ms != 0) {
        a->fadeStep = (gain - a->gain) / float(f);
        a->fadeSteps = f;
    } else if (gain != a->gain || a->fadeSteps > 0) {
        // Stored before the loop, because Audio_VoiceGain reads the sound's gain again for each
        // voice.
        a->gain = gain;
        a->fadeSteps = 0;
        for (auto& v : Audio().voices)
            if (v->active && !IsSoftStopping(v.get()) && v->soundId == id && SourceOf(v.get()) != 0)
                AudioDevice().Sourcef(SourceOf(v.get()), AUD_GAIN, Audio_VoiceGain(v.get()));
    }
}

// Gives the gain of the voice or the sound alone, not the product sent to the source. An unknown
// id or a voice in its soft stop gives 0.
float Audio_GetGain(int32_t id) {
    if (!Audio_Active()) return 0;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr ? v->gain : 0;
    }
    CSoundAsset* a = Audio_GetSound(id);
    return a != nullptr ? a->gain.load() : 0;
}

void Audio_SetPitch(int32_t id, float pitch) {
    if (!Audio_Active()) return;
    // Written as a negated test so that NaN also ends up at the lower limit.
    if (!(pitch >= 0.0039f)) pitch = 0.0039f;
    if (pitch > 256) pitch = 256;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        v->pitch = pitch;
        AudioDevice().Sourcef(SourceOf(v), AUD_PITCH, pitch);
        return;
    }
    CSoundAsset* a = Audio_GetSound(id);
    if (a == nullptr) return;
    // Kept in the sound for later plays; the voices already playing it are updated below, each
    // with its emitter's pitch multiplied in.
    a->pitch = pitch;
    for (auto& v : Audio().voices)
        if (v->active && !IsSoftStopping(v.get()) && v->soundId == id)
            AudioDevice().Sourcef(SourceOf(v.get()), AUD_PITCH,
                                  pitch * (v->emitter != nullptr ? v->emitter->pitch : 1.0f));
}

float Audio_GetPitch(int32_t id) {
    if (!Audio_Active()) return 1;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr ? v->pitch : 1;
    }
    CSoundAsset* a = Audio_GetSound(id);
    return a != nullptr ? a->pitch : 1;
}

// A paused sound counts as playing. Asked by sound id, a voice in its soft stop still counts while
// its source sounds; asked by voice id, it is no longer found.
bool Audio_IsPlaying(int32_t id) {
    if (!Audio_Active()) return false;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr && VoiceSounds(v);
    }
    for (auto& v : Audio().voices)
        if (v->active && v->soundId == id && VoiceSounds(v.get())) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_Active()) return false;
    const auto paused = [](CAudioVoice* v) { return v->active && SourceState(v) == AUD_PAUSED; };
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr && paused(v);
    }
    for (auto& v : Audio().voices)
        if (v->soundId == id && paused(v.get())) return true;
    return false;
}

// A voice id exists for as long as it sounds, paused included. Any other id is looked up in the
// asset list only.
bool Audio_Exists(int32_t id) {
    if (!Audio_Active()) return false;
    if (id >= kVoiceBase) return Audio_IsPlaying(id);
    const SAudioState& s = Audio();
    return id >= 0 && size_t(id) < s.assets.size() && s.assets[size_t(id)] != nullptr;
}

// Gives 1 for a streamed sound and 0 for any other known one; a voice id has no type and gives -1.
int32_t Audio_GetType(int32_t id) {
    if (Audio().noAudio || !Audio().newAudio || id >= kVoiceBase) return -1;
    CSoundAsset* a = Audio_GetSound(id);
    if (a == nullptr) return -1;
    return a->streamed ? 1 : 0;
}

// The length in seconds, worked out on first need and kept in the sound. A voice id is answered
// with the length of its sound.
float Audio_GetSoundLength(int32_t id) {
    if (!Audio_Active()) return -1;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return -1;
        id = v->soundId;
    }
    CSoundAsset* a = Audio_GetSound(id);
    if (a == nullptr) return -1;
    if (a->length < 0) {
        if (a->OggPlayed()) {
            OggAudio_Probe(a);
        } else if (a->alBuffer > 0) {
            int32_t size = 0, channels = 0, bits = 0, freq = 0;
            // Clears older errors, so the check after the four queries covers just them.
            AudioDevice().GetError();
            AudioDevice().GetBufferi(uint32_t(a->alBuffer), AUD_SIZE, &size);
            AudioDevice().GetBufferi(uint32_t(a->alBuffer), AUD_CHANNELS, &channels);
            AudioDevice().GetBufferi(uint32_t(a->alBuffer), AUD_BITS, &bits);
            AudioDevice().GetBufferi(uint32_t(a->alBuffer), AUD_FREQUENCY, &freq);
            // A failure leaves -1, so the next call tries again. Otherwise bytes are divided down
            // to seconds: 176400 bytes in 2 channels of 16 bits at 44100 Hz is 176400 / 2 / 2 /
            // 44100 = 1 second.
            if (AudioDevice().GetError() != AUD_NO_ERROR || channels <= 0 || bits < 8 || freq <= 0)
                a->length = -1;
            else
                a->length = float(double(size) / channels / (bits / 8) / freq);
        }
    }
    return a->length;
}

// A voice id moves the play itself; a sound id sets where later plays begin. Negative values and
// NaN become 0.
void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_Active()) return;
    if (!(seconds > 0)) seconds = 0;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        if (v->oggPlayed) {
            OggAudio_Seek(v->sourceIndex, seconds);
        } else {
            const int32_t st = SourceState(v);
            // A source that is not playing or paused is left alone, since OpenAL would keep the
            // offset for its next play.
            if (st == AUD_PLAYING || st == AUD_PAUSED) {
                AudioDevice().Sourcef(SourceOf(v), AUD_SEC_OFFSET, seconds);
                Audio_CheckError("Set track position failed");
            }
        }
        return;
    }
    if (IsQueueId(id)) {
        Audio_Log("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    CSoundAsset* a = Audio_GetSound(id);
    if (a == nullptr) return;
    // A position at or past the end is ignored. With an unknown length of -1 no position passes,
    // so the old offset stays.
    if (seconds < Audio_GetSoundLength(id)) a->startOffset = seconds;
}

// A voice id or a queue id gives the place in the running play. Any other sound id gives the
// offset its next play starts from.
float Audio_GetTrackPos(int32_t id) {
    if (!Audio_Active()) return 0;
    CAudioVoice* v = nullptr;
    if (id >= kVoiceBase) {
        v = Audio_FindVoice(id);
    } else if (IsQueueId(id)) {
        for (auto& up : Audio().voices)
            if (!IsSoftStopping(up.get()) && up->soundId == id) {
                v = up.get();
                break;
            }
    } else {
        CSoundAsset* a = Audio_GetSound(id);
        return a != nullptr ? a->startOffset : 0;
    }
    if (v == nullptr) return 0;
    const uint32_t src = SourceOf(v);
    if (!v->oggPlayed) {
        float pos = 0;
        AudioDevice().GetSourcef(src, AUD_SEC_OFFSET, &pos);
        return pos;
    }
    if (v->finished) return 0;
    CSoundAsset* a = Audio_GetSound(v->soundId);
    if (a == nullptr) return 0;
    if (a->sampleRate <= 0) OggAudio_Probe(a);
    if (a->sampleRate <= 0) return 0;  // a rate still unknown gives 0, never a division by it
    int32_t played = 0;
    float start = 0;
    OggAudio_ChannelPosition(v->sourceIndex, &played, &start);
    int32_t offset = 0;
    AudioDevice().GetSourcei(src, AUD_SAMPLE_OFFSET, &offset);
    Audio_CheckError("Audio_GetTrackPos");
    // Sample frames in one full Ogg buffer, at 2 bytes per sample and channel: a stereo buffer of
    // 4096 bytes would hold 1024.
    const int64_t perBuffer = kOggBufferBytes / (int64_t(a->channels > 0 ? a->channels : 1) * 2);
    // Buffers already played, plus the offset within those still queued, plus where the play
    // began. With 1024 frames a buffer, 43 played and an offset of 68 make 44100 frames; at 44100
    // Hz and a start of 2 that is 3 seconds.
    double pos = double(perBuffer * played + offset) / a->sampleRate + start;
    // The count runs on across loops, so a looping voice wraps it: 23.5 in a sound of 10 seconds
    // gives 3.5. A voice that does not loop is held at the length.
    if (a->length > 0 && pos > a->length) pos = v->loop ? std::fmod(pos, double(a->length)) : a->length;
    return float(pos);
}

// The per-frame pass. Fades of sounds come before the voices, so the gains sent in this tick
// already contain this tick's step; voices move their own fades just before their gain is worked
// out.
void Audio_Tick() {
    SAudioState& s = Audio();
    if (!Audio_Active() || !s.initialised) return;
    Audio_FlushLog();
    AudioGroup_Tick();
    Audio_TickListener();
    Audio_CheckError("Audio_Tick Start");
    OggAudio_Update();
    // Moves each sound's running fade by one step. The gain is held within 0 to 1: 0.02 with a
    // step of -0.05 becomes 0. Empty slots are skipped.
    const auto fadeList = [](const auto& list) {
        for (auto& a : list) {
            if (!a || a->fadeSteps <= 0) continue;
            float g = a->gain + a->fadeStep;
            a->gain = g < 0 ? 0 : (g > 1 ? 1 : g);
            --a->fadeSteps;
        }
    };
    fadeList(s.assets);
    fadeList(s.bufferSounds);
    fadeList(s.queues);
    // Each playing voice's gain goes to its source; the gains gathered are
    // sent together, before any other call to the device (a voice's stop),
    // so the device sees the calls in the voices' order.
    s.tickSources.clear();
    s.tickGains.clear();
    // Empties the lists after sending, so the gathering can go on after a voice's stop and no gain
    // is sent twice.
    const auto sendGains = [&s] {
        if (!s.tickSources.empty())
            AudioDevice().SourceGains(int(s.tickSources.size()), s.tickSources.data(), s.tickGains.data());
        s.tickSources.clear();
        s.tickGains.clear();
    };
    for (auto& up : s.voices) {
        CAudioVoice* v = up.get();
        if (!v->active) continue;
        if (v->stopCountdown > 0) {
            const int32_t c = v->stopCountdown;
            // From 1 it goes to 2, from 2 back to 0. It is written before the stop below because
            // retiring a voice sets it to 0 and makes it inactive; written afterwards, the 2 would
            // stay on a voice this loop skips. An Ogg voice that is still active returns to 0 on
            // the next tick.
            v->stopCountdown = c + 1 > 2 ? 0 : c + 1;
            if (c == 1) {
                sendGains();
                Audio_StopVoice(v, true);
            }
            // A voice in its soft stop takes no fade step and sends no gain, so its source stays
            // at 0.
            continue;
        }
        if (v->fadeSteps > 0) {
            const float g = v->gain + v->fadeStep;
            v->gain = g < 0 ? 0 : (g > 1 ? 1 : g);
            --v->fadeSteps;
        }
        // A voice without a source still moves its fade, but there is nothing to send.
        if (const uint32_t src = SourceOf(s, v)) {
            s.tickSources.push_back(src);
            s.tickGains.push_back(VoiceGain(s, v));
        }
    }
    sendGains();
    Audio_TickEmitters();
    AudioRecording_Tick();
    AudioQueue_Tick();
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("OpenAL error: %d (%s)\n", int(e), "Audio_Tick End");
}
