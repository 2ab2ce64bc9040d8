/*
 * Defines the one global slot that the header declares extern.
 */
#include "world/services/Audio_Services.h"

TService<IAudioServices> g_AudioServices;
