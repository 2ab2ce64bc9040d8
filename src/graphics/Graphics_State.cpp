#include "graphics/Graphics_State.h"

// The one graphics state: builtins and device callbacks reach it here.
CGraphicsState* g_GraphicsState = nullptr;

CGraphicsState& GR_MakeState() {
    if (g_GraphicsState == nullptr) g_GraphicsState = new CGraphicsState();
    return *g_GraphicsState;
}
