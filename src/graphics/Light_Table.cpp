// The light table of the light builtins.
#include "graphics/Light_Table.h"

SLightTable g_LightTable;
