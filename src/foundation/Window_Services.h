// What a message box needs of the main window: leaving full-screen mode so
// the box can be seen, and the window's caption. The null implementation
// (no window yet) has no full-screen mode to leave and no caption; the
// graphics layer installs its own when its window exists.
#pragma once

#include "foundation/Service.h"

class IWindowServices {
public:
    virtual ~IWindowServices() = default;
    virtual void LeaveFullscreen() {}
    // The caption the game last set (UTF-8); "" when none.
    virtual const char* Caption() { return ""; }
};
extern TService<IWindowServices> g_WindowServices;
