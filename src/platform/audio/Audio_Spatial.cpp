#include "platform/audio/Audio_Spatial.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio_Device.h"

namespace {

constexpr float kSpeedOfSound = 343.3f;
// The highest Doppler factor: a source coming on at the speed of sound
// would otherwise play infinitely high.
constexpr float kMaxDopplerPitch = 16.0f;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance attenuation (1: none) of a source at `distance`.
float Attenuation(const SSpatialSource& s, float distance, int model) {
    const float ref = s.referenceDistance, max = s.maxDistance, rolloff = s.rolloff;
    switch (model) {
        case AUD_INVERSE_DISTANCE_CLAMPED:
        case AUD_LINEAR_DISTANCE_CLAMPED:
        case AUD_EXPONENT_DISTANCE_CLAMPED: distance = std::min(std::max(distance, ref), max); break;
        case AUD_LINEAR_DISTANCE:
            distance = std::min(distance, max);  // no gain below zero beyond the maximum
            break;
        default: break;
    }
    switch (model) {
        case AUD_INVERSE_DISTANCE:
        case AUD_INVERSE_DISTANCE_CLAMPED: {
            const float d = ref + rolloff * (distance - ref);
            return ref > 0 && d > 0 ? ref / d : 1.0f;
        }
        case AUD_LINEAR_DISTANCE:
        case AUD_LINEAR_DISTANCE_CLAMPED:
            if (!(max > ref)) return 1.0f;
            return std::max(0.0f, 1.0f - rolloff * (distance - ref) / (max - ref));
        case AUD_EXPONENT_DISTANCE:
        case AUD_EXPONENT_DISTANCE_CLAMPED: return ref > 0 && distance > 0 ? std::pow(distance / ref, -rolloff) : 1.0f;
        default: return 1.0f;
    }
}

}  // namespace

SSpatialShape Audio_SpatialShape(const SSpatialSource& s, const SSpatialListener& l, int distanceModel) {
    // From the source to the listener, in the world's frame.
    static const float kStill[3] = {0, 0, 0};
    float toListener[3];
    for (int i = 0; i < 3; ++i) toListener[i] = (s.relative ? 0.0f : l.position[i]) - s.position[i];
    const float distance = std::sqrt(Dot(toListener, toListener));
    const float* listenerVelocity = s.relative ? kStill : l.velocity;

    SSpatialShape shape;
    shape.attenuation = Attenuation(s, distance, distanceModel);
    float pan = 0;  // -1 left .. 1 right
    if (distance > 0) {
        // The listener's right is at x up; a relative source's position is
        // already in the listener's frame as the world sees it.
        const float right[3] = {l.at[1] * l.up[2] - l.at[2] * l.up[1], l.at[2] * l.up[0] - l.at[0] * l.up[2],
                                l.at[0] * l.up[1] - l.at[1] * l.up[0]};
        const float rightLength = std::sqrt(Dot(right, right));
        if (rightLength > 0) pan = -Dot(toListener, right) / (distance * rightLength);

        const float vls = std::min(Dot(toListener, listenerVelocity) / distance, kSpeedOfSound);
        const float vss = std::min(Dot(toListener, s.velocity) / distance, kSpeedOfSound);
        const float below = kSpeedOfSound - vss;
        if (std::isfinite(vls) && std::isfinite(vss))  // else no shift
            shape.pitch = below > kSpeedOfSound / kMaxDopplerPitch
                              ? std::min((kSpeedOfSound - vls) / below, kMaxDopplerPitch)
                              : kMaxDopplerPitch;
    }
    pan = std::min(std::max(pan, -1.0f), 1.0f);
    const float angle = (pan + 1.0f) * 0.78539816f;  // 0 .. pi/2
    // A centred source (every one not placed in the world) takes the shares
    // of the middle angle (constants the optimiser folds).
    const float kCentreLeft = std::cos(0.78539816f), kCentreRight = std::sin(0.78539816f);
    shape.left = pan == 0 ? kCentreLeft : std::cos(angle);
    shape.right = pan == 0 ? kCentreRight : std::sin(angle);
    return shape;
}

SSpatialMix Audio_Spatialize(const SSpatialSource& s, const SSpatialListener& l, int distanceModel) {
    return Audio_SpatialGains(Audio_SpatialShape(s, l, distanceModel), s.gain, l.gain);
}
