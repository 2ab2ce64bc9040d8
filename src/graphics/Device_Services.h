// What the device code needs of parts of the graphics layer and the world
// that are made elsewhere: room drawing's GUI layer, the debug
// overlay, the window's message pump and cursor. Each is the null
// implementation until its owner installs its own. (The profiler's markers
// are foundation/Profile_Markers.h: a flag test while it is off.)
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
    // The cursor in screen coordinates.
    virtual bool GetCursor(int* x, int* y) { return false; }
    virtual void SetCursor(int x, int y) {}
};
extern TService<IDeviceServices> g_DeviceServices;
