// Emitters, the listener, the distance model and the listener masks.
#include <AL/al.h>
#include <AL/alc.h>

#include "audio/Audio_Main.h"

CAudioEmitter* Audio_GetEmitter(int32_t index) {
    SAudioState& s = Audio();
    if (index < 0 || size_t(index) >= s.emitters.size()) return nullptr;
    return s.emitters[size_t(index)].get();
}

int32_t Audio_CreateEmitter() {
    SAudioState& s = Audio();
    if (!s.newAudio) return -1;
    for (size_t i = 0; i < s.emitters.size(); ++i) {
        auto& e = s.emitters[i];
        if (!e) {
            e = std::make_unique<CAudioEmitter>();
            e->listenerMask = s.listenerMask;
        }
        if (!e->active) {
            e->active = true;
            return int32_t(i);
        }
    }
    const size_t first = s.emitters.size();
    s.emitters.resize(first + 8);
    s.emitters[first] = std::make_unique<CAudioEmitter>();
    s.emitters[first]->listenerMask = s.listenerMask;
    s.emitters[first]->active = true;
    return int32_t(first);
}

void Audio_FreeEmitter(int32_t index) {
    if (!Audio().newAudio) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return;
    const std::vector<CAudioVoice*> voices = e->voices;
    for (CAudioVoice* v : voices)
        if (v != nullptr && v->active && v->stopCountdown == 0 && v->sourceIndex >= 0) Audio_StopSound(v->voiceId);
    e->active = false;
}

void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor) {
    if (!Audio().newAudio) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return;
    e->falloffRef = ref;
    e->falloffMax = max;
    e->falloffFactor = factor;
    if (!Audio_Active()) return;
    const SAudioState& s = Audio();
    for (CAudioVoice* v : e->voices) {
        if (v == nullptr || !v->active || v->sourceIndex < 0 || size_t(v->sourceIndex) >= s.sources.size()) continue;
        const ALuint src = s.sources[size_t(v->sourceIndex)];
        ALint st = AL_INITIAL;
        alGetSourcei(src, AL_SOURCE_STATE, &st);
        if (!v->oggPlayed && st != AL_PLAYING && st != AL_PAUSED) continue;
        alSourcef(src, AL_MAX_DISTANCE, max);
        alSourcef(src, AL_REFERENCE_DISTANCE, ref);
        alSourcef(src, AL_ROLLOFF_FACTOR, factor);
        if (alGetError() != AL_NO_ERROR) Audio_Log("Error updating emitter\n");
    }
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    if (!Audio().newAudio) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr || !(pitch >= 0)) return;
    e->pitch = pitch;
    if (!Audio_Active()) return;
    const SAudioState& s = Audio();
    for (CAudioVoice* v : e->voices) {
        if (v == nullptr || !v->active || v->stopCountdown != 0 || v->sourceIndex < 0 ||
            size_t(v->sourceIndex) >= s.sources.size())
            continue;
        const CSoundAsset* a = Audio_GetSound(v->soundId);
        if (a != nullptr) alSourcef(s.sources[size_t(v->sourceIndex)], AL_PITCH, pitch * a->pitch);
    }
}

void Audio_EmitterAddVoice(CAudioEmitter* e, CAudioVoice* v) {
    v->emitter = e;
    v->listenerMask = e->listenerMask;
    for (CAudioVoice*& slot : e->voices)
        if (slot == nullptr || !slot->active || slot == v) {
            slot = v;
            return;
        }
    e->voices.push_back(v);
}

void Audio_EmitterRemoveVoice(CAudioVoice* v) {
    if (v->emitter == nullptr) return;
    for (CAudioVoice*& slot : v->emitter->voices)
        if (slot == v) slot = nullptr;
    v->emitter = nullptr;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
    SAudioState& s = Audio();
    if (!Audio_Active() || listener != 0 || !s.listener) return;
    if (!(gain >= 0)) gain = 0;
    s.listener->gain = gain;
    alListenerf(AL_GAIN, gain);
}

void Audio_SetFalloffModel(int32_t model) {
    SAudioState& s = Audio();
    if (s.noAudio) return;
    static const ALenum kModels[] = {AL_NONE,
                                     AL_INVERSE_DISTANCE,
                                     AL_INVERSE_DISTANCE_CLAMPED,
                                     AL_LINEAR_DISTANCE,
                                     AL_LINEAR_DISTANCE_CLAMPED,
                                     AL_EXPONENT_DISTANCE,
                                     AL_EXPONENT_DISTANCE_CLAMPED};
    if (model < 0 || model > 6) {
        Audio_Log("Attempting to set audio falloff to unknown model\n");
        return;
    }
    s.falloffModel = model;
    if (alcGetCurrentContext() != nullptr) alDistanceModel(kModels[model]);
}

void Audio_TickListener() {
    const SAudioState& s = Audio();
    if (!s.listener || alcGetCurrentContext() == nullptr) return;
    const CAudioListener& l = *s.listener;
    alListener3f(AL_POSITION, l.x, l.y, l.z);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) Audio_Log("Error setting listener position %d\n", int(e));
    alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) Audio_Log("Error setting listener velocity %d\n", int(e));
    alListenerfv(AL_ORIENTATION, l.orient);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) Audio_Log("Error setting listener orientation %d\n", int(e));
}

void Audio_TickEmitters() {
    const SAudioState& s = Audio();
    for (const auto& e : s.emitters) {
        if (!e || !e->active) continue;
        for (CAudioVoice*& v : e->voices) {
            if (v == nullptr) continue;
            ALint st = AL_INITIAL;
            const bool hasSource = v->sourceIndex >= 0 && size_t(v->sourceIndex) < s.sources.size();
            const ALuint src = hasSource ? s.sources[size_t(v->sourceIndex)] : 0;
            if (hasSource) alGetSourcei(src, AL_SOURCE_STATE, &st);
            if (v->active && hasSource && (v->oggPlayed || st == AL_PLAYING || st == AL_PAUSED)) {
                alSource3f(src, AL_POSITION, e->x, e->y, e->z);
                alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
                if (alGetError() != AL_NO_ERROR) Audio_Log("Error updating emitter\n");
            } else {
                v->active = false;
                v->stopCountdown = 0;
                v->finished = false;
                v->emitter = nullptr;
                v = nullptr;
            }
        }
    }
}
