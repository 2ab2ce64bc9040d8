// The small window services game code asks for: caption, cursor, full
// screen, size and its limits, position, client size, the monitors' visible
// parts and the mouse position. They reach the platform window when there is
// one and answer quietly when there is none.
#pragma once

#include <string>
#include <vector>

struct SWindowCallState {
    std::string caption;
    bool captionSet = false;
    int cursor = 0;
    bool cursorOption = true;  // the game shows the system cursor: cursor codes take effect
    int minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;  // -1: no limit
};
SWindowCallState& GR_WindowCalls();

void GR_Window_SetCaption(const char* text);
// Null before the first caption is set.
const char* GR_Window_GetCaption();
// Stores the value; -22..0 select a system cursor (-1 and -5 hide it), which
// is applied while the cursor option is on.
void GR_Window_SetCursor(int value);
int GR_Window_GetCursor();
// A change asks for a device reset on the next frame; switching on
// remembers the back buffer's size as the windowed size.
void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
// Both above 0: the size becomes the pending reset size, and unless it is
// the client size already (or in full screen) the frame applies it over
// nine frames and then resets the device.
void GR_Window_SetSize(int width, int height);
// Position and size; the next reset keeps the window where it was put.
void GR_Window_SetRectangle(int x, int y, int width, int height);
// Puts the cursor at a client position while the window is active.
void GR_Window_SetMousePosition(int x, int y);
// Per display, 8 values: the part of the rectangle on its work area (zeros
// when they do not overlap), then the work area's left, top, right, bottom.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2);
void GR_Window_SetMinWidth(int value);
void GR_Window_SetMaxWidth(int value);
void GR_Window_SetMinHeight(int value);
void GR_Window_SetMaxHeight(int value);
void GR_Window_SetPosition(int x, int y);
void GR_Window_Center();
int GR_Window_GetX();
int GR_Window_GetY();
// 0 (and "GetClientRect failed" on the debug console for the width) without a window.
int GR_Window_GetClientWidth();
int GR_Window_GetClientHeight();
