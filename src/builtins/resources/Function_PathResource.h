// The path routines of the "Resource.." group (Function_PathResource.cpp):
// queries, copies and edits of the game's paths while it runs.
#pragma once

#include "script/Builtin_Functions.h"

// Each WF_BUILTIN line here is a prototype for one script-callable path routine, while the same
// macro followed by a body opens its definition. The macro supplies the whole signature, so the
// name is the only thing that must match between the two, and a change to the macro reaches every
// routine at once.
WF_BUILTIN(F_PathExists);
WF_BUILTIN(F_PathGetName);
WF_BUILTIN(F_PathGetLength);
WF_BUILTIN(F_PathGetKind);
WF_BUILTIN(F_PathGetClosed);
WF_BUILTIN(F_PathGetPrecision);
WF_BUILTIN(F_PathGetNumber);
WF_BUILTIN(F_PathGetPointX);
WF_BUILTIN(F_PathGetPointY);
WF_BUILTIN(F_PathGetPointSpeed);
WF_BUILTIN(F_PathGetX);
WF_BUILTIN(F_PathGetY);
WF_BUILTIN(F_PathGetSpeed);
WF_BUILTIN(F_PathSetKind);
WF_BUILTIN(F_PathSetClosed);
WF_BUILTIN(F_PathSetPrecision);
WF_BUILTIN(F_PathAdd);
WF_BUILTIN(F_PathDuplicate);
WF_BUILTIN(F_PathAssign);
WF_BUILTIN(F_PathAppend);
WF_BUILTIN(F_PathDelete);
WF_BUILTIN(F_PathAddPoint);
WF_BUILTIN(F_PathInsertPoint);
WF_BUILTIN(F_PathChangePoint);
WF_BUILTIN(F_PathDeletePoint);
WF_BUILTIN(F_PathClearPoints);
WF_BUILTIN(F_PathReverse);
WF_BUILTIN(F_PathMirror);
WF_BUILTIN(F_PathFlip);
WF_BUILTIN(F_PathRotate);
WF_BUILTIN(F_PathRescale);
WF_BUILTIN(F_PathShift);
