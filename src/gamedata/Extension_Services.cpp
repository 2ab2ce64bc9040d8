/*
 * Holds the one shared slot through which extension functions are reached.
 */
#include "gamedata/Extension_Services.h"

TService<IExtensionFunctions> g_ExtensionFunctions;
