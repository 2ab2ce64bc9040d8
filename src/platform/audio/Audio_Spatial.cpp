#include "platform/audio/Audio_Spatial.h"

// Centred, at the gains only.
SSpatialMix Audio_Spatialize(const SSpatialSource& source, const SSpatialListener& listener, int) {
    const float g = source.gain * listener.gain * 0.70710678f;
    return {g, g, 1.0f};
}
