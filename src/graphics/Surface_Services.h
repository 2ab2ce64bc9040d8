// Pixel exchange between byte buffers and surfaces. The graphics layer
// registers its implementation with Surface_SetPixelServices when its device
// is up; until then (and after it registers null) every surface is absent:
// existence tests answer false, sizes -1, reads null and writes false.
#pragma once

struct SSurfacePixelServices {
    bool (*exists)(int surface);
    int (*getWidth)(int surface);   // pixels, -1 when absent
    int (*getHeight)(int surface);  // pixels, -1 when absent
    // A new memory-manager block of width x height 32-bit pixels, rows top
    // first and packed; null on failure. The caller frees it.
    void* (*readPixels)(int surface);
    // Writes width x height packed 32-bit pixels into the surface's texture.
    bool (*writePixels)(int surface, const void* pixels);
};

// Installs the graphics layer's services (copied); null removes them.
void Surface_SetPixelServices(const SSurfacePixelServices* services);

bool Surface_Exists(int surface);
int Surface_GetWidth(int surface);
int Surface_GetHeight(int surface);
void* Surface_ReadPixels(int surface);
bool Surface_WritePixels(int surface, const void* pixels);
