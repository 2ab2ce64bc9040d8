// The run loop's calls into the extensions subsystem, which lives above the
// world: the packages' initialisation when the game starts (and after a
// restart) and finalisation when it ends (and before a restart), the step's
// Steam stage, and the shut-down. The extensions subsystem installs its
// service; the null service has nothing to run.
#pragma once

#include <cstdint>

#include "foundation/Service.h"

class IExtensionStages {
public:
    virtual ~IExtensionStages() = default;
    // False when an initialisation failed (the game is not started).
    virtual bool Initialize() { return true; }
    // False when a finalisation failed (the rest of the clean-up is skipped).
    virtual bool Finalize() { return true; }
    // The step's Steam stage (after network polling).
    virtual void SteamTick() {}
    // The end of the run, while the subsystems are freed.
    virtual void Shutdown() {}
};
extern TService<IExtensionStages> g_ExtensionStages;
