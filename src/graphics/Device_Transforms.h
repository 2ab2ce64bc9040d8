// The transforms the device holds (view, projection, world and their
// products), the half-pixel correction of projections, the viewport, the 2D
// view and the rectangle of the world it shows, the screen size, display
// modes, the cursor, the reset settings and the fixed-function lights.
#pragma once

#include "graphics/Matrix_Maths.h"

enum EMatrixKind : int {
    eMatrix_View = 0,
    eMatrix_Projection = 1,
    eMatrix_World = 2,
    eMatrix_WorldView = 3,
    eMatrix_WorldViewProjection = 4,
};

struct SViewState {
    SMatrix matrices[5];
    bool halfPixel = true;
    float pixelOffsetX = 0.0f, pixelOffsetY = 0.0f;  // GR_PixelOffset
    int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, viewAngle = 0;  // the last 2D view
    int regionLeft = 0, regionTop = 0, regionRight = 0, regionBottom = 0;
    int visibleMinX = 0, visibleMinY = 0, visibleMaxX = 0, visibleMaxY = 0;
    bool matricesChanged = true;
    bool windowActive = true;  // kept by the window procedure
    // The view and projection matrices of the last two 2D views set (a frame
    // sets the room's and the GUI's), kept with what they were made from.
    struct SViewMatrices {
        float key[7];  // x, y, width, height, angle, 3D on, perspective on
        bool made = false;
        SMatrix view, projection;
    };
    SViewMatrices recentViews[2];
    int nextRecentView = 0;
};
SViewState& GR_View();

void GR_D3D_SetMatrix(int kind, const SMatrix& matrix);
void GR_D3D_GetMatrix(int kind, SMatrix* out);
void GR_MarkMatricesDirty();
void GR_UpdateVisibleRect();
void GR_SetViewProjection(float x, float y, float width, float height, float angle);
void GR_SetViewRegion(float x, float y, float width, float height, float angle);
void GR_D3D_SetViewport(int x, int y, int width, int height);
// Draws in pixels of a width x height target from its top-left corner:
// the viewport and the three matrices (projection, view, world) for it.
void GR_D3D_SetPixelSpace(int width, int height);
void GR_D3D_GetRequestedSize(int* width, int* height);
void GR_D3D_SetScreenSize(int width, int height);
void GR_D3D_ApplyWindowSize();

int GR_D3D_GetDisplayWidth();
int GR_D3D_GetDisplayHeight();
int GR_D3D_GetDisplayFrequency();
int GR_D3D_GetDisplayColourDepth();
bool GR_D3D_TestDisplayMode(int width, int height, int frequency, int depth);
bool GR_D3D_SetDisplayMode(int width, int height, int frequency, int depth);
bool GR_D3D_SetDisplaySize(int width, int height);
bool GR_D3D_SetDisplayFrequency(int frequency);
bool GR_D3D_SetDisplayColourDepth(int depth);

int GR_D3D_GetCursorX();
int GR_D3D_GetCursorY();
void GR_D3D_SetCursor(int x, int y);

void GR_D3D_SetMultisample(int level);
void GR_D3D_SetVsync(bool on);

void GR_D3D_LightSetAmbient(unsigned colour);
void GR_D3D_LightDefineDirection(int index, float dx, float dy, float dz, unsigned colour);
void GR_D3D_LightDefinePoint(int index, float x, float y, float z, float range, unsigned colour);
void GR_D3D_LightEnable(int index, bool on);
