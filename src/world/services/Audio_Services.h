// What the run loop asks of the audio system, which lies above the world:
// the per-frame update and stopping every sound (at a room change and at the
// game's end). The audio layer installs its implementation at start-up; the
// null one, for a build or a test without audio, does nothing.
#pragma once

#include "foundation/Service.h"

class IAudioServices {
public:
    virtual ~IAudioServices() = default;
    virtual void Tick() {}
    virtual void StopAll() {}
};
extern TService<IAudioServices> g_AudioServices;
