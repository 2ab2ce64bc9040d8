/*
 * Defines the one global debug service slot the header declares.
 */
#include "world/services/Debug_Services.h"

TService<IDebugServices> g_DebugServices;
