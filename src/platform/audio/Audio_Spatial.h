// Where a source is heard: its distance attenuation, its place between the
// two speakers and its Doppler shift, from the source's and the listener's
// settings. Nothing here keeps state. The placing is worked out in two
// steps: the shape (attenuation, the sides' shares, Doppler), which only the
// places, motions, distances and the distance model change, and the gains,
// which take the source's and the listener's gains to it; the sound device's
// mixer keeps each source's shape until one of those changes, and takes the
// gains once per mix for every playing source.
//
// The rules are the usual ones of positional sound libraries:
// - distance: the six distance models (inverse, linear, exponent, each plain
//   or clamped to the reference..maximum range) or none (AUD_NONE);
// - gain: the source's gain times its attenuation, held to 0..1, times the
//   listener's gain;
// - panning: by the source's direction to the listener's right, which is
//   "at" x "up" (a right-handed frame); constant power, so a source straight
//   ahead (or at the listener) plays at 0.7071 on each side;
// - a relative source's position and velocity are taken from the listener
//   (the listener's own place and motion do not count);
// - Doppler: speed of sound 343.3 units a second, factor 1.
#pragma once

#include <algorithm>
#include <cmath>

struct SSpatialSource {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    bool relative = false;
    float gain = 1;
    float referenceDistance = 1;
    float rolloff = 1;
    float maxDistance = 3.40282347e38f;
};

struct SSpatialListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float at[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float gain = 1;
};

struct SSpatialMix {
    // A mono source's gains on the left and right outputs.
    float left = 0, right = 0;
    // The same gain without panning (what a stereo source plays its two
    // channels at).
    float gain = 0;
    // The Doppler factor on the source's pitch (1: no shift).
    float pitch = 1;
};

// What of a source's placing its gain and the listener's do not change.
struct SSpatialShape {
    // The distance attenuation (1: none).
    float attenuation = 1;
    // The share of the source's gain on the left and right outputs.
    float left = 0, right = 0;
    // The Doppler factor on the source's pitch (1: no shift).
    float pitch = 1;
};

// distanceModel: AUD_NONE or one of AUD_*_DISTANCE(_CLAMPED); anything else
// counts as none. Values that are not finite give silence, never a value
// that is not a number.
SSpatialMix Audio_Spatialize(const SSpatialSource& source, const SSpatialListener& listener, int distanceModel);
// The same in its two steps: Audio_Spatialize(s, l, m) is
// Audio_SpatialGains(Audio_SpatialShape(s, l, m), s.gain, l.gain).
SSpatialShape Audio_SpatialShape(const SSpatialSource& source, const SSpatialListener& listener, int distanceModel);
// (Inline: the mixer takes it for every playing source at every mix.)
inline SSpatialMix Audio_SpatialGains(const SSpatialShape& shape, float sourceGain, float listenerGain) {
    SSpatialMix mix;
    mix.gain = std::min(std::max(sourceGain * shape.attenuation, 0.0f), 1.0f) * std::max(listenerGain, 0.0f);
    mix.pitch = shape.pitch;
    mix.left = mix.gain * shape.left;
    mix.right = mix.gain * shape.right;
    if (!std::isfinite(mix.left) || !std::isfinite(mix.right) || !std::isfinite(mix.pitch)) return SSpatialMix{};
    return mix;
}
