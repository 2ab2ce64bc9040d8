// Pixel exchange between byte buffers and surfaces. The graphics layer
// installs its implementation in g_SurfacePixels when its device is up; the
// null implementation (and any surface it does not know) is absent: existence
// tests answer false, sizes -1, reads null and writes false.
#pragma once

#include "foundation/Service.h"

class ISurfacePixels {
public:
    virtual ~ISurfacePixels() = default;
    virtual bool Exists(int surface) { return false; }
    virtual int GetWidth(int surface) { return -1; }   // pixels, -1 when absent
    virtual int GetHeight(int surface) { return -1; }  // pixels, -1 when absent
    // A new memory-manager block of width x height 32-bit pixels, rows top
    // first and packed; null on failure. The caller frees it.
    virtual void* ReadPixels(int surface) { return nullptr; }
    // Writes width x height packed 32-bit pixels into the surface's texture.
    virtual bool WritePixels(int surface, const void* pixels) { return false; }
};
extern TService<ISurfacePixels> g_SurfacePixels;

// The installed services, asked only about a surface that exists.
bool Surface_Exists(int surface);
int Surface_GetWidth(int surface);
int Surface_GetHeight(int surface);
void* Surface_ReadPixels(int surface);
bool Surface_WritePixels(int surface, const void* pixels);
