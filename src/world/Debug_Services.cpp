/*
 * Defines the one global slot that holds the debug services.
 */
#include "world/Debug_Services.h"

TService<IDebugServices> g_DebugServices;
