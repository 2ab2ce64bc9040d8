// What the device code needs of parts of the graphics layer and the world
// that are made elsewhere: room drawing's GUI layer, the debug
// overlay, the profiler, the window's message pump and cursor. Each is the null implementation until its owner installs its own.
#pragma once

#include "foundation/Service.h"

struct SMatrix;

class IDeviceServices {
public:
    virtual ~IDeviceServices() = default;
    // Room drawing: whether the GUI layer is being drawn, and its projection.
    virtual bool DrawingGUI() { return false; }
    virtual void SetGUIProjection() {}
    virtual void OverlayInit() {}
    virtual void OverlayStartFrame() {}
    virtual void OverlayDraw() {}
    virtual void OverlayReportFrameRates() {}
    virtual void PumpMessages() {}
    virtual bool ProfilerOn() { return false; }
    virtual void ProfilerBegin(int category, const char* name) {}
    virtual void ProfilerEnd() {}
    // The cursor in screen coordinates.
    virtual bool GetCursor(int* x, int* y) { return false; }
    virtual void SetCursor(int x, int y) {}
};
extern TService<IDeviceServices> g_DeviceServices;

// A profiler marker around a scope while profiling is on.
class GR_ProfileMarker {
public:
    GR_ProfileMarker(int category, const char* name)
        : m_on(g_DeviceServices->ProfilerOn()) {
        if (m_on) g_DeviceServices->ProfilerBegin(category, name);
    }
    ~GR_ProfileMarker() {
        if (m_on) g_DeviceServices->ProfilerEnd();
    }

private:
    bool m_on;
};
