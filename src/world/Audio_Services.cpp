/*
 * Defines the one global slot that callers reach audio through.
 */
#include "world/Audio_Services.h"

TService<IAudioServices> g_AudioServices;
