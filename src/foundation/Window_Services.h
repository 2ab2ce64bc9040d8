// What a message box needs of the main window: leaving full-screen mode so
// the box can be seen, its picture shown again where a box uncovered it, and
// the window's caption. The null implementation
// (no window yet) has no full-screen mode to leave and no caption; the
// graphics layer installs its own when its window exists.
#pragma once

#include "foundation/Service.h"

class IWindowServices {
public:
    virtual ~IWindowServices() = default;
    virtual void LeaveFullscreen() {}
    // Shows the main window's picture again, for a window uncovered while
    // the game waits (a box over it closed).
    virtual void Repaint() {}
    // The caption the game last set (UTF-8); "" when none.
    virtual const char* Caption() { return ""; }
};
extern TService<IWindowServices> g_WindowServices;

// The error report shown in the main window itself, for when the system's
// message box cannot be shown: CanShow tells whether there is a window
// someone sees (or a test that answers it); Show answers as the error
// dialog does (1 Abort, 0 Ignore) once the player chose, or -1 when it
// cannot be shown. The null implementation has no window.
class IErrorReportWindow {
public:
    virtual ~IErrorReportWindow() = default;
    virtual bool CanShow() { return false; }
    virtual int Show(const char* text, bool showIgnore) { return -1; }
};
extern TService<IErrorReportWindow> g_ErrorReportWindow;
