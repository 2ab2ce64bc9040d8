#include "graphics/Graphics_Services.h"

// No window exists yet: there is no full-screen mode to leave and no caption.
void GR_D3D_LeaveFullscreen() {}
const char* Window_GetCaption() { return ""; }
