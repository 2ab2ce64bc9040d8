// The window builtins of the "Graphic.." group: full screen, caption, cursor,
// colour, size, position and its limits, the mouse in window and room terms,
// and the settings this platform keeps fixed.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_WINDOW_BUILTINS(X)                                                                                 \
    X(WindowSetFullscreen) X(WindowGetFullscreen) X(WindowSetCaption) X(WindowGetCaption) X(WindowSetCursor)  \
    X(WindowGetCursor) X(WindowSetColour) X(WindowGetColour) X(WindowSetMinWidth) X(WindowSetMaxWidth)        \
    X(WindowSetMinHeight) X(WindowSetMaxHeight) X(WindowSetPosition) X(WindowSetSize) X(WindowSetRectangle)   \
    X(WindowCenter) X(WindowGetX) X(WindowGetY) X(WindowGetWidth) X(WindowGetHeight) X(WindowGetVisibleRects) \
    X(WindowMouseGetX) X(WindowMouseGetY) X(WindowMouseSet) X(WindowViewMouseGetX) X(WindowViewMouseGetY)     \
    X(WindowViewsMouseGetX) X(WindowViewsMouseGetY) X(WindowAnswerOne) X(WindowAnswerZero) X(WindowNoEffect)
// clang-format on

WF_WINDOW_BUILTINS(WF_DECLARE_BUILTIN)
