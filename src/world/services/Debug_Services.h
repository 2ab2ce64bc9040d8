// What the run loop needs of the debugger link, the profiler and the debug
// overlay (net layer). The null implementation: no link, no profiler, no
// overlay, and the game never waits. Installed by Debug_InstallServices.
#pragma once

#include "foundation/Service.h"

class IDebugServices {
public:
    virtual ~IDebugServices() = default;

    // ---- Run
    // After the virtual machine is ready: the debugger server and the
    // profiler are set up as the game and the command line ask.
    virtual void GameStart() {}
    // True while the first room waits for the debugger.
    virtual bool WaitingForDebugger() { return false; }
    // The loop's end: the profiler's last dump. Shutdown: everything freed.
    virtual void GameEnd() {}
    virtual void Shutdown() {}

    // ---- Frame
    virtual void FrameStart() {}
    virtual void FrameEnd() {}
    virtual void StepStart() {}
    virtual void StepEnd() {}
    virtual void Tick() {}

    // ---- Overlay (device frame start and end, device start, shut-down)
    virtual void OverlayInit() {}
    virtual void OverlayStartFrame() {}
    virtual void OverlayDraw() {}
    virtual void OverlayReportFrameRates() {}
    // Timing markers of the overlay's bars (colour in script order).
    virtual void OverlayBeginMarker(unsigned colour, const char* name) {}
    virtual void OverlayEndMarker() {}
};
extern TService<IDebugServices> g_DebugServices;
