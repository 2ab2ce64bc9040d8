// The display and screen-capture builtins of the "Graphic.." group: the
// desktop's mode, its changes and tests, the anti-aliasing and vertical-sync
// request, the cursor on the desktop, and the screen saved as PNG files.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_DISPLAY_BUILTINS(X)                                                                                  \
    X(DisplayGetWidth) X(DisplayGetHeight) X(DisplayGetColourDepth) X(DisplayGetFrequency)                      \
    X(DisplayGetOrientation) X(DisplaySetSize) X(DisplaySetColourDepth) X(DisplaySetFrequency) X(DisplaySetAll) \
    X(DisplayTestAll) X(DisplayReset) X(DisplayMouseGetX) X(DisplayMouseGetY) X(DisplayMouseSet) X(ScreenSave)  \
    X(ScreenSavePart)
// clang-format on

WF_DISPLAY_BUILTINS(WF_DECLARE_BUILTIN)
