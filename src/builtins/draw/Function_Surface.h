// The surface builtins of the "Graphic.." group: creating, resizing and
// freeing surfaces, their queries, the render-target stack, drawing with a
// surface, reading its pixels, copying between surfaces and saving them as
// PNG files.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_SURFACE_BUILTINS(X)                                                                                   \
    X(SurfaceCreate) X(SurfaceCreateExt) X(SurfaceResize) X(SurfaceFree) X(SurfaceExists) X(SurfaceGetWidth)     \
    X(SurfaceGetHeight) X(SurfaceGetTexture) X(SurfaceSetTarget) X(SurfaceSetTargetExt) X(SurfaceResetTarget)    \
    X(DrawSurface) X(DrawSurfaceExt) X(DrawSurfaceStretched) X(DrawSurfaceStretchedExt) X(DrawSurfacePart)       \
    X(DrawSurfacePartExt) X(DrawSurfaceGeneral) X(DrawSurfaceTiled) X(DrawSurfaceTiledExt) X(SurfaceGetPixelExt) \
    X(SurfaceGetPixel) X(SurfaceSave) X(SurfaceSavePart) X(SurfaceCopy) X(SurfaceCopyPart)
// clang-format on

WF_SURFACE_BUILTINS(WF_DECLARE_BUILTIN)
