#include "graphics/Graphics_Services.h"

// No window caption exists yet.
const char* Window_GetCaption() { return ""; }
