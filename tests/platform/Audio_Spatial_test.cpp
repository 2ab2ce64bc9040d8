// Where the mixer places a source: distance attenuation by model, panning by
// the listener's frame, Doppler, and values that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/audio/Audio_Device.h"
#include "platform/audio/Audio_Spatial.h"

namespace {

// The runner's listener: at (0, 0, 1), up (0, 1, 0).
SSpatialListener RunnerListener() {
    SSpatialListener l;
    l.at[2] = 1;
    return l;
}

SSpatialSource At(float x, float y, float z, float ref = 100, float max = 100000, float rolloff = 1) {
    SSpatialSource s;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.referenceDistance = ref;
    s.maxDistance = max;
    s.rolloff = rolloff;
    return s;
}

TEST(AudioSpatial, DistanceModelsAttenuateByTheirFormulas) {
    struct Case {
        int model;
        float distance, ref, max, rolloff, gain;
    };
    const Case cases[] = {
        {AUD_NONE, 500, 100, 1000, 1, 1.0f},
        {AUD_INVERSE_DISTANCE, 300, 100, 1000, 1, 100.0f / 300.0f},
        {AUD_INVERSE_DISTANCE, 300, 100, 1000, 2, 100.0f / 500.0f},
        {AUD_INVERSE_DISTANCE, 50, 100, 1000, 1, 1.0f},                // nearer than the reference: held to 1
        {AUD_INVERSE_DISTANCE, 2000, 100, 1000, 1, 100.0f / 2000.0f},  // no clamp at the maximum
        {AUD_INVERSE_DISTANCE_CLAMPED, 2000, 100, 1000, 1, 100.0f / 1000.0f},
        {AUD_LINEAR_DISTANCE, 550, 100, 1000, 1, 0.5f},
        {AUD_LINEAR_DISTANCE, 5000, 100, 1000, 1, 0.0f},
        {AUD_LINEAR_DISTANCE_CLAMPED, 50, 100, 1000, 1, 1.0f},
        {AUD_LINEAR_DISTANCE, 500, 100, 100, 1, 1.0f},  // no range: no attenuation
        {AUD_EXPONENT_DISTANCE, 400, 100, 1000, 2, 1.0f / 16.0f},
        {AUD_EXPONENT_DISTANCE_CLAMPED, 4000, 100, 1000, 1, 0.1f},
        {AUD_INVERSE_DISTANCE, 300, 0, 1000, 1, 1.0f},  // no reference: no attenuation
        {0x1234, 300, 100, 1000, 1, 1.0f},              // unknown model: none
    };
    for (const Case& c : cases) {
        const SSpatialMix m =
            Audio_Spatialize(At(0, 0, c.distance, c.ref, c.max, c.rolloff), RunnerListener(), c.model);
        EXPECT_NEAR(m.gain, c.gain, 1e-5) << "model " << std::hex << c.model << std::dec << " at " << c.distance;
        EXPECT_NEAR(m.left, m.gain * 0.70710678f, 1e-5);  // straight ahead: centred
        EXPECT_NEAR(m.right, m.left, 1e-6);
        EXPECT_EQ(m.pitch, 1.0f);
    }
}

TEST(AudioSpatial, GainIsHeldToOneBeforeTheListenersGain) {
    SSpatialSource s = At(0, 0, 0);
    s.gain = 3;
    SSpatialListener l = RunnerListener();
    l.gain = 0.5f;
    EXPECT_NEAR(Audio_Spatialize(s, l, AUD_INVERSE_DISTANCE).gain, 0.5f, 1e-6);
    s.gain = -1;
    EXPECT_EQ(Audio_Spatialize(s, l, AUD_INVERSE_DISTANCE).gain, 0.0f);
}

TEST(AudioSpatial, PanningFollowsTheListenersFrame) {
    struct Case {
        float x, z, atZ;  // source x and z; the listener looks along z = atZ
        bool louderOnLeft;
    };
    // Looking along +z with y up, the right hand points to -x.
    const Case cases[] = {{100, 0, 1, true}, {-100, 0, 1, false}, {100, 0, -1, false}, {-100, 0, -1, true}};
    for (const Case& c : cases) {
        SSpatialListener l;
        l.at[2] = c.atZ;
        const SSpatialMix m = Audio_Spatialize(At(c.x, 0, c.z), l, AUD_NONE);
        if (c.louderOnLeft) {
            EXPECT_NEAR(m.left, 1.0f, 1e-5) << c.x << " " << c.atZ;
            EXPECT_NEAR(m.right, 0.0f, 1e-5) << c.x << " " << c.atZ;
        } else {
            EXPECT_NEAR(m.right, 1.0f, 1e-5) << c.x << " " << c.atZ;
            EXPECT_NEAR(m.left, 0.0f, 1e-5) << c.x << " " << c.atZ;
        }
        // Constant power wherever the source is.
        EXPECT_NEAR(m.left * m.left + m.right * m.right, 1.0f, 1e-5);
    }
    // A relative source is placed from the listener, wherever the listener is.
    SSpatialListener far = RunnerListener();
    far.position[0] = 5000;
    SSpatialSource relative = At(-100, 0, 0);
    relative.relative = true;
    const SSpatialMix m = Audio_Spatialize(relative, far, AUD_NONE);
    EXPECT_NEAR(m.right, 1.0f, 1e-5);
}

TEST(AudioSpatial, DopplerRaisesAnApproachingSourceAndLowersAReceding) {
    SSpatialListener l = RunnerListener();
    SSpatialSource s = At(0, 0, 1000);
    s.velocity[2] = -34.33f;  // towards the listener at a tenth of the speed of sound
    EXPECT_NEAR(Audio_Spatialize(s, l, AUD_NONE).pitch, 343.3f / (343.3f - 34.33f), 1e-4);
    s.velocity[2] = 34.33f;
    EXPECT_NEAR(Audio_Spatialize(s, l, AUD_NONE).pitch, 343.3f / (343.3f + 34.33f), 1e-4);
    // The listener moving towards a still source.
    s.velocity[2] = 0;
    l.velocity[2] = 34.33f;
    EXPECT_NEAR(Audio_Spatialize(s, l, AUD_NONE).pitch, (343.3f + 34.33f) / 343.3f, 1e-4);
    // At the speed of sound and beyond, a finite pitch.
    l.velocity[2] = 0;
    s.velocity[2] = -1e6f;
    const float pitch = Audio_Spatialize(s, l, AUD_NONE).pitch;
    EXPECT_TRUE(std::isfinite(pitch));
    EXPECT_GT(pitch, 1.0f);
}

// A shape worked out once gives, at any source and listener gains, what the
// whole placing gives at those gains: the mixer keeps a source's shape while
// only its gain changes (a fade).
TEST(AudioSpatial, AKeptShapeTakesAnyGainsAsTheWholePlacing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SSpatialSource sources[] = {At(0, 0, 0), At(-300, 20, 40), At(5000, 0, 0, 100, 1000), At(nan, 0, 0)};
    for (const SSpatialSource& place : sources) {
        SSpatialListener l = RunnerListener();
        l.velocity[0] = 20;
        const SSpatialShape shape = Audio_SpatialShape(place, l, AUD_INVERSE_DISTANCE_CLAMPED);
        for (const float gain : {0.0f, 0.3f, 1.0f, 2.5f}) {
            for (const float listenerGain : {0.5f, 1.4f}) {
                SSpatialSource s = place;
                s.gain = gain;
                l.gain = listenerGain;
                const SSpatialMix whole = Audio_Spatialize(s, l, AUD_INVERSE_DISTANCE_CLAMPED);
                const SSpatialMix kept = Audio_SpatialGains(shape, gain, listenerGain);
                EXPECT_EQ(kept.left, whole.left) << place.position[0] << " at " << gain << ", " << listenerGain;
                EXPECT_EQ(kept.right, whole.right) << place.position[0] << " at " << gain << ", " << listenerGain;
                EXPECT_EQ(kept.gain, whole.gain) << place.position[0] << " at " << gain << ", " << listenerGain;
                EXPECT_EQ(kept.pitch, whole.pitch) << place.position[0] << " at " << gain << ", " << listenerGain;
            }
        }
    }
}

TEST(AudioSpatial, ValuesThatAreNotNumbersGiveSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf}) {
        for (int field = 0; field < 3; ++field) {
            SSpatialSource s = At(10, 0, 10);
            SSpatialListener l = RunnerListener();
            if (field == 0) s.position[0] = bad;
            if (field == 1) l.at[2] = bad;
            if (field == 2) s.velocity[2] = bad;
            const SSpatialMix m = Audio_Spatialize(s, l, AUD_INVERSE_DISTANCE);
            EXPECT_TRUE(std::isfinite(m.left) && std::isfinite(m.right) && std::isfinite(m.pitch)) << field;
            EXPECT_TRUE(std::isfinite(m.gain)) << field;
            if (field == 2) EXPECT_EQ(m.pitch, 1.0f) << "a motion that is not a number shifts nothing";
        }
    }
}

}  // namespace
