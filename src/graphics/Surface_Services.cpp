// Dispatch of surface pixel exchange to the services the graphics layer
// registered; with none registered no surface exists.
#include "graphics/Surface_Services.h"

namespace {
// Passes surface queries on to a stored table of function pointers and gives the absent answer
// when the table, the needed function or the surface is missing.
SSurfacePixelServices g_services{};
bool g_registered = false;
}  // namespace

void Surface_SetPixelServices(const SSurfacePixelServices* services) {
    if (services == nullptr) {
        // Clearing the table as well as the flag leaves no old function pointers behind.
        g_services = SSurfacePixelServices{};
        g_registered = false;
        return;
    }
    g_services = *services;
    g_registered = true;
}

bool Surface_Exists(int surface) {
    return g_registered && g_services.exists != nullptr && g_services.exists(surface);
}

int Surface_GetWidth(int surface) {
    // Existence is tested first, so getWidth is called only for a surface the services know.
    if (!Surface_Exists(surface) || g_services.getWidth == nullptr) return -1;
    return g_services.getWidth(surface);
}

int Surface_GetHeight(int surface) {
    if (!Surface_Exists(surface) || g_services.getHeight == nullptr) return -1;
    return g_services.getHeight(surface);
}

void* Surface_ReadPixels(int surface) {
    if (!Surface_Exists(surface) || g_services.readPixels == nullptr) return nullptr;
    return g_services.readPixels(surface);
}

bool Surface_WritePixels(int surface, const void* pixels) {
    // Null pixels are refused before any service is called.
    if (pixels == nullptr || !Surface_Exists(surface) || g_services.writePixels == nullptr) return false;
    return g_services.writePixels(surface, pixels);
}
