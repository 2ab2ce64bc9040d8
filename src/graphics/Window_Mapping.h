// Where the application surface lies in the window, and the mappings between
// window (mouse) positions and room positions through the views that room
// drawing set up for the frame.
#pragma once

#include <cstdint>

#include "foundation/Service.h"

constexpr int kViewMappingCount = 32;

struct SViewMapping {
    bool active = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // room units
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;  // application-surface pixels
    float angle = 0;                                            // degrees
    int32_t surface = -1;
};

struct SWindowMapState {
    SViewMapping mappings[kViewMappingCount];
    int activeCount = 0;
    // Kept by room drawing each frame.
    bool appSurfaceEnabled = false;
    int appSurfaceWidth = 0, appSurfaceHeight = 0;
    float portScaleX = 1.0f, portScaleY = 1.0f;
    uint32_t windowColour = 0xFF000000u;  // outside the drawn area; a script colour with 0xFF on top
};
SWindowMapState& GR_WindowMap();

// What the mappings need of the world: the current room and its views, and
// the raw mouse positions. The null implementation has no room and the
// mouse at (0, 0).
class IWindowMapServices {
public:
    virtual ~IWindowMapServices() = default;
    // False without a current room.
    virtual bool RoomSize(int* width, int* height) { return false; }
    virtual bool RoomViewVisible(int view) { return false; }
    // Device 0..9's position in client pixels.
    virtual void RawMouse(int device, int* x, int* y) { *x = *y = 0; }
    // The frame loop's display-change countdown (0: none pending; 1: reset
    // the device on the next frame; 10: apply a new window size first).
    virtual int DisplayChangeCountdown() { return 0; }
    virtual void SetDisplayChangeCountdown(int frames) {}
};
extern TService<IWindowMapServices> g_WindowMapServices;

void GR_Window_GetAppSurfaceRect(int* x1, int* y1, int* x2, int* y2);
void GR_Window_SetViewMapping(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int surface);
void GR_Window_ClearViewMapping(int index);
void GR_Window_ResetViewMappings();
void GR_Window_MouseToRoom(int mx, int my, int* roomX, int* roomY);
// mx, my relative to the drawn area's origin; false (outputs untouched) when
// the entry cannot convert.
bool GR_Window_MapThroughView(int index, int mx, int my, int* roomX, int* roomY);
void GR_Window_RoomToPort(int index, float x, float y, int* outX, int* outY);
void GR_Window_GetMouse(int* x, int* y, int device);
int GR_Window_GetMouseX(int device);
int GR_Window_GetMouseY(int device);
// Through one view; a view that cannot convert gives the position relative
// to the drawn area unchanged.
int GR_Window_ViewMouseX(int view);
int GR_Window_ViewMouseY(int view);
int GR_Window_RawMouseX();
int GR_Window_RawMouseY();
void GR_Window_SetColour(uint32_t scriptColour);
uint32_t GR_Window_GetColour();
