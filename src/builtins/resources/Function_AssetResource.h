// The script, timeline, object, room and asset routines of the "Resource.."
// group (Function_AssetResource.cpp, Function_ObjectResource.cpp,
// Function_RoomResource.cpp).
#pragma once

#include "script/Builtin_Functions.h"

// Scripts.
WF_BUILTIN(F_ScriptExists);
WF_BUILTIN(F_ScriptGetName);
WF_BUILTIN(F_ScriptGetText);
// Without a real first argument that names an existing script, this reports an error and leaves
// the result untouched.
WF_BUILTIN(F_ScriptExecute);

// Timelines.
WF_BUILTIN(F_TimeLineExists);
WF_BUILTIN(F_TimeLineGetName);
WF_BUILTIN(F_TimeLineAdd);
// Reports an error and answers 0 when the timeline does not exist; the two clearing routines below
// stay silent then.
WF_BUILTIN(F_TimeLineDelete);
WF_BUILTIN(F_TimeLineMomentClear);
WF_BUILTIN(F_TimeLineClear);
WF_BUILTIN(F_TimeLineMomentAdd);
WF_BUILTIN(F_TimeLineMomentAddScript);
WF_BUILTIN(F_TimeLineSize);
// Answers 0 for a missing or empty timeline, the same as for one whose last moment is at step 0;
// F_TimeLineSize tells that last case apart, since it counts at least 1 there.
WF_BUILTIN(F_TimeLineMaxMoment);

// Object types.
WF_BUILTIN(F_ObjectExists);
WF_BUILTIN(F_ObjectGetName);
WF_BUILTIN(F_ObjectGetSprite);
WF_BUILTIN(F_ObjectGetDepth);
WF_BUILTIN(F_ObjectGetMask);
WF_BUILTIN(F_ObjectGetParent);
WF_BUILTIN(F_ObjectGetSolid);
WF_BUILTIN(F_ObjectGetVisible);
WF_BUILTIN(F_ObjectGetPersistent);
WF_BUILTIN(F_ObjectGetPhysics);
WF_BUILTIN(F_ObjectIsAncestor);
WF_BUILTIN(F_ObjectSetSprite);
WF_BUILTIN(F_ObjectSetMask);
WF_BUILTIN(F_ObjectSetSolid);
WF_BUILTIN(F_ObjectSetVisible);
WF_BUILTIN(F_ObjectSetPersistent);
WF_BUILTIN(F_ObjectSetDepth);
// Takes truncated indices, as F_ObjectSetDepth does, while the other setters round theirs. An
// accepted change rebuilds the event lists, so that they follow the new chain of parents.
WF_BUILTIN(F_ObjectSetParent);
WF_BUILTIN(F_ObjectAdd);
WF_BUILTIN(F_ObjectDelete);
WF_BUILTIN(F_ObjectEventAdd);
WF_BUILTIN(F_ObjectEventClear);

// Room definitions.
WF_BUILTIN(F_RoomExists);
WF_BUILTIN(F_RoomGetName);
WF_BUILTIN(F_RoomSetWidth);
WF_BUILTIN(F_RoomSetHeight);
WF_BUILTIN(F_RoomSetCaption);
WF_BUILTIN(F_RoomSetPersistent);
WF_BUILTIN(F_RoomSetCode);
WF_BUILTIN(F_RoomSetBackgroundColour);
WF_BUILTIN(F_RoomSetBackground);
WF_BUILTIN(F_RoomSetView);
WF_BUILTIN(F_RoomSetViewEnabled);
WF_BUILTIN(F_RoomAdd);
WF_BUILTIN(F_RoomDuplicate);
WF_BUILTIN(F_RoomAssign);
WF_BUILTIN(F_RoomInstanceAdd);
WF_BUILTIN(F_RoomInstanceClear);
WF_BUILTIN(F_RoomTileAdd);
WF_BUILTIN(F_RoomTileAddExt);
WF_BUILTIN(F_RoomTileClear);

// Assets by name.
WF_BUILTIN(F_AssetGetIndex);
WF_BUILTIN(F_AssetGetType);
