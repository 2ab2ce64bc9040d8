// Drawing the current room once a step: the application surface, the views
// (following their instances), backgrounds, instances and tiles merged by
// depth, foregrounds, the draw events, the copy of the application surface
// to the window, the GUI layer and the cursor sprite.
#pragma once

#include <cstdint>

class CGameRoom;

struct SDrawBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A GUI maximise offset that is not set.
constexpr double kGuiOffsetUnset = 2147483648.0;

// The display settings room drawing keeps.
struct SRoomDrawState {
    bool appSurfaceEnabled = true;
    bool appSurfaceWasEnabled = false;
    int keptWidth = -1, keptHeight = -1;  // the size taken when the surface is enabled again
    float viewScaleX = 1, viewScaleY = 1;
    int guiWidth = -1, guiHeight = -1;
    bool guiMaximise = false;
    float guiMaxXScale = 1, guiMaxYScale = 1;
    double guiMaxXOffset = kGuiOffsetUnset, guiMaxYOffset = kGuiOffsetUnset;
    bool drawingGUI = false;
    // Window pixels to GUI units (m11, m12, m21, m22, m41, m42 of the
    // inverse GUI transform, with the window's centre as its origin).
    float windowToGui[6] = {1, 0, 0, 1, 0, 0};
    SDrawBounds bounds;  // the area being drawn
};
// The game keeps it (CGame::roomDraw, world/run/Game.h).

void DrawRoom();
void DrawTheRoom(const SDrawBounds& bounds);
void Draw_InstancesEvent(const SDrawBounds& bounds, int type, int subtype);
// True when it cleared (just before the first event performed).
bool Draw_InstancesEventClearFirst(const SDrawBounds& bounds, int type, int subtype, bool clear);
void View_UpdateAll();
void Window_SizeFromViews();
void Draw_AppSurfaceToWindow(int surface, int x, int y, int width, int height, bool keepAspect, bool resetStates);
void Draw_SetGUIProjection();
// The GUI bounds.
SDrawBounds Draw_SetGUITransform();

// Installs room drawing's parts of the device and window-mapping services.
void Room_DrawInstall();
