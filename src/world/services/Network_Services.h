// The networking subsystem as the run loop sees it: the poll of every socket
// and server in the step's network stage, and the closing of them all when
// the run ends. The networking layer installs its implementation at
// start-up; the null one does nothing.
#pragma once

#include "foundation/Service.h"

class INetworkServices {
public:
    virtual ~INetworkServices() = default;
    // Once per step, after the begin-step events.
    virtual void Poll() {}
    // Closes every socket and server (shut-down).
    virtual void Shutdown() {}
};
extern TService<INetworkServices> g_NetworkServices;
