// Where a sound is heard: the channel gains and the pitch a source gets from
// its place, the listener's and the distance model.
#pragma once

struct SSpatialSource {
    float position[3], velocity[3];
    bool relative;
    float gain, referenceDistance, rolloff, maxDistance;
};
struct SSpatialListener {
    float position[3], velocity[3], at[3], up[3], gain;
};
// Channel gains (the listener's and the source's gain in) and the pitch
// factor of the motion.
struct SSpatialMix {
    float left, right, pitch;
};
SSpatialMix Audio_Spatialize(const SSpatialSource& source, const SSpatialListener& listener, int distanceModel);
