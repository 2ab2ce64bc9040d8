// The path routines of the "Resource.." group (Function_PathResource.cpp):
// queries, copies and edits of the game's paths while it runs.
#pragma once

#include "script/Builtin_Functions.h"

#define WF_PATH_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

WF_PATH_BUILTIN(F_PathExists);
WF_PATH_BUILTIN(F_PathGetName);
WF_PATH_BUILTIN(F_PathGetLength);
WF_PATH_BUILTIN(F_PathGetKind);
WF_PATH_BUILTIN(F_PathGetClosed);
WF_PATH_BUILTIN(F_PathGetPrecision);
WF_PATH_BUILTIN(F_PathGetNumber);
WF_PATH_BUILTIN(F_PathGetPointX);
WF_PATH_BUILTIN(F_PathGetPointY);
WF_PATH_BUILTIN(F_PathGetPointSpeed);
WF_PATH_BUILTIN(F_PathGetX);
WF_PATH_BUILTIN(F_PathGetY);
WF_PATH_BUILTIN(F_PathGetSpeed);
WF_PATH_BUILTIN(F_PathSetKind);
WF_PATH_BUILTIN(F_PathSetClosed);
WF_PATH_BUILTIN(F_PathSetPrecision);
WF_PATH_BUILTIN(F_PathAdd);
WF_PATH_BUILTIN(F_PathDuplicate);
WF_PATH_BUILTIN(F_PathAssign);
WF_PATH_BUILTIN(F_PathAppend);
WF_PATH_BUILTIN(F_PathDelete);
WF_PATH_BUILTIN(F_PathAddPoint);
WF_PATH_BUILTIN(F_PathInsertPoint);
WF_PATH_BUILTIN(F_PathChangePoint);
WF_PATH_BUILTIN(F_PathDeletePoint);
WF_PATH_BUILTIN(F_PathClearPoints);
WF_PATH_BUILTIN(F_PathReverse);
WF_PATH_BUILTIN(F_PathMirror);
WF_PATH_BUILTIN(F_PathFlip);
WF_PATH_BUILTIN(F_PathRotate);
WF_PATH_BUILTIN(F_PathRescale);
WF_PATH_BUILTIN(F_PathShift);
