// Surface pixel exchange through the installed services; a surface they do
// not know is absent.
#include "foundation/Surface_Services.h"

TService<ISurfacePixels> g_SurfacePixels;

// The other functions here ask this first, so the service's size and pixel methods are not reached
// for an unknown surface.
bool Surface_Exists(int surface) { return g_SurfacePixels->Exists(surface); }

int Surface_GetWidth(int surface) {
    if (!Surface_Exists(surface)) return -1;
    return g_SurfacePixels->GetWidth(surface);
}

int Surface_GetHeight(int surface) {
    if (!Surface_Exists(surface)) return -1;
    return g_SurfacePixels->GetHeight(surface);
}

void* Surface_ReadPixels(int surface) {
    if (!Surface_Exists(surface)) return nullptr;
    // The block goes to the caller as it came, null included.
    return g_SurfacePixels->ReadPixels(surface);
}

bool Surface_WritePixels(int surface, const void* pixels) {
    // Null pixels are refused before the service is asked anything.
    if (pixels == nullptr || !Surface_Exists(surface)) return false;
    return g_SurfacePixels->WritePixels(surface, pixels);
}
