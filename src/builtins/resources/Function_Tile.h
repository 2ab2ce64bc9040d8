// The tile builtins of the "Graphic.." group (Function_Tile.cpp).
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_TILE_BUILTINS(X)                                                                                    \
    X(TileAdd) X(TileDelete) X(TileExists) X(TileGetCount) X(TileGetId) X(TileGetIds) X(TileGetIdsAtDepth)     \
    X(TileGetX) X(TileGetY) X(TileGetLeft) X(TileGetTop) X(TileGetWidth) X(TileGetHeight) X(TileGetDepth)      \
    X(TileGetXScale) X(TileGetYScale) X(TileGetAlpha) X(TileGetVisible) X(TileGetBlend) X(TileGetBackground)   \
    X(TileSetPosition) X(TileSetVisible) X(TileSetBackground) X(TileSetRegion) X(TileSetDepth) X(TileSetScale) \
    X(TileSetBlend) X(TileSetAlpha) X(TileLayerHide) X(TileLayerShow) X(TileLayerDelete) X(TileLayerShift)     \
    X(TileLayerFind) X(TileLayerDeleteAt) X(TileLayerDepth)
// clang-format on

WF_TILE_BUILTINS(WF_DECLARE_BUILTIN)
