// Emitters, the listener, the distance model and the listener masks.

#include "audio/Audio_Main.h"
#include "platform/audio/Audio_Device.h"

// Returns null for an index outside the list and for a slot that was never filled. A freed emitter
// is still returned, because freeing only clears its active flag; callers that care must test that
// flag.
CAudioEmitter* Audio_GetEmitter(int32_t index) {
    SAudioState& s = Audio();
    if (index < 0 || size_t(index) >= s.emitters.size()) return nullptr;
    return s.emitters[size_t(index)].get();
}

// Takes the lowest slot that is empty or inactive and grows the list by 8 only when every slot is
// active. With 8 active emitters the next one gets index 8, and slots 9 to 15 stay null until they
// are needed.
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
    // Works on a copy, so the loop stays valid even if stopping a sound changes the emitter's own
    // list.
    const std::vector<CAudioVoice*> voices = e->voices;
    for (CAudioVoice* v : voices)
        if (v != nullptr && v->active && v->stopCountdown == 0 && v->sourceIndex >= 0) Audio_StopSound(v->voiceId);
    // The object stays in its slot, so pointers to it remain valid and Audio_CreateEmitter can
    // hand the index out again.
    e->active = false;
}

void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor) {
    if (!Audio().newAudio) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return;
    // Stored before the Audio_Active test, so the values are kept even when there is no source to
    // update now.
    e->falloffRef = ref;
    e->falloffMax = max;
    e->falloffFactor = factor;
    if (!Audio_Active()) return;
    const SAudioState& s = Audio();
    for (CAudioVoice* v : e->voices) {
        if (v == nullptr || !v->active || v->sourceIndex < 0 || size_t(v->sourceIndex) >= s.sources.size()) continue;
        const uint32_t src = s.sources[size_t(v->sourceIndex)];
        int32_t st = AUD_INITIAL;
        AudioDevice().GetSourcei(src, AUD_SOURCE_STATE, &st);
        // An Ogg voice is updated whatever state its source is in; other voices only while their
        // source plays or is paused.
        if (!v->oggPlayed && st != AUD_PLAYING && st != AUD_PAUSED) continue;
        AudioDevice().Sourcef(src, AUD_MAX_DISTANCE, max);
        AudioDevice().Sourcef(src, AUD_REFERENCE_DISTANCE, ref);
        AudioDevice().Sourcef(src, AUD_ROLLOFF_FACTOR, factor);
        if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error updating emitter\n");
    }
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    if (!Audio().newAudio) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    // Written as a negated comparison so that NaN is refused along with negative values; pitch < 0
    // would let NaN through.
    if (e == nullptr || !(pitch >= 0)) return;
    e->pitch = pitch;
    if (!Audio_Active()) return;
    const SAudioState& s = Audio();
    for (CAudioVoice* v : e->voices) {
        if (v == nullptr || !v->active || v->stopCountdown != 0 || v->sourceIndex < 0 ||
            size_t(v->sourceIndex) >= s.sources.size())
            continue;
        const CSoundAsset* a = Audio_GetSound(v->soundId);
        // The source gets the product of both pitches: an emitter at 1.5 and a sound at 2.0 play
        // at 3.0.
        if (a != nullptr) AudioDevice().Sourcef(s.sources[size_t(v->sourceIndex)], AUD_PITCH, pitch * a->pitch);
    }
}

// Links voice and emitter in both directions and gives the voice the emitter's mask as it is now.
// A slot that is null or holds an inactive voice is used again before the list grows.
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

// Matching slots are set to null instead of being erased, so the list keeps its length and other
// slots keep their places. Loops over the voices must therefore expect null.
void Audio_EmitterRemoveVoice(CAudioVoice* v) {
    if (v->emitter == nullptr) return;
    for (CAudioVoice*& slot : v->emitter->voices)
        if (slot == v) slot = nullptr;
    v->emitter = nullptr;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
    SAudioState& s = Audio();
    if (!Audio_Active() || listener != 0 || !s.listener) return;
    // Negative gains and NaN both become 0 here.
    if (!(gain >= 0)) gain = 0;
    s.listener->gain = gain;
    AudioDevice().Listenerf(AUD_GAIN, gain);
}

void Audio_SetFalloffModel(int32_t model) {
    SAudioState& s = Audio();
    if (s.noAudio) return;
    // The position in this table is the model number: 2 selects AUD_INVERSE_DISTANCE_CLAMPED. The
    // range test below must match its length.
    static const int kModels[] = {AUD_NONE,
                                  AUD_INVERSE_DISTANCE,
                                  AUD_INVERSE_DISTANCE_CLAMPED,
                                  AUD_LINEAR_DISTANCE,
                                  AUD_LINEAR_DISTANCE_CLAMPED,
                                  AUD_EXPONENT_DISTANCE,
                                  AUD_EXPONENT_DISTANCE_CLAMPED};
    if (model < 0 || model > 6) {
        Audio_Log("Attempting to set audio falloff to unknown model\n");
        return;
    }
    // Keeps the model number, not the device constant it stands for.
    s.falloffModel = model;
    AudioDevice().DistanceModel(kModels[model]);
}

void Audio_TickListener() {
    const SAudioState& s = Audio();
    if (!s.listener || !AudioDevice().HasContext()) return;
    const CAudioListener& l = *s.listener;
    AudioDevice().Listener3f(AUD_POSITION, l.x, l.y, l.z);
    // The error is read after each call, because reading it also clears it; one check at the end
    // could not tell which setting failed.
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("Error setting listener position %d\n", int(e));
    AudioDevice().Listener3f(AUD_VELOCITY, l.vx, l.vy, l.vz);
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("Error setting listener velocity %d\n", int(e));
    AudioDevice().Listenerfv(AUD_ORIENTATION, l.orient);
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR)
        Audio_Log("Error setting listener orientation %d\n", int(e));
}

void Audio_TickEmitters() {
    const SAudioState& s = Audio();
    for (const auto& e : s.emitters) {
        if (!e || !e->active) continue;
        // v is a reference to the slot itself, which lets the loop empty it in place.
        for (CAudioVoice*& v : e->voices) {
            if (v == nullptr) continue;
            // Without a valid source the state stays AUD_INITIAL, and the voice is released below.
            int32_t st = AUD_INITIAL;
            const bool hasSource = v->sourceIndex >= 0 && size_t(v->sourceIndex) < s.sources.size();
            const uint32_t src = hasSource ? s.sources[size_t(v->sourceIndex)] : 0;
            if (hasSource) AudioDevice().GetSourcei(src, AUD_SOURCE_STATE, &st);
            if (v->active && hasSource && (v->oggPlayed || st == AUD_PLAYING || st == AUD_PAUSED)) {
                AudioDevice().Source3f(src, AUD_POSITION, e->x, e->y, e->z);
                AudioDevice().Source3f(src, AUD_VELOCITY, e->vx, e->vy, e->vz);
                if (AudioDevice().GetError() != AUD_NO_ERROR) Audio_Log("Error updating emitter\n");
            } else {
                // Releases a voice that no longer sounds: it is marked inactive and the link is
                // cut on both sides, so Audio_EmitterAddVoice can use the slot again. This is also
                // how voices that simply play to their end leave the emitter's list.
                v->active = false;
                v->stopCountdown = 0;
                v->finished = false;
                v->emitter = nullptr;
                v = nullptr;
            }
        }
    }
}
