// The script, timeline, object, room and asset routines of the "Resource.."
// group (Function_AssetResource.cpp, Function_ObjectResource.cpp,
// Function_RoomResource.cpp).
#pragma once

#include "script/Builtin_Functions.h"

#define WF_ASSET_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// Scripts.
WF_ASSET_BUILTIN(F_ScriptExists);
WF_ASSET_BUILTIN(F_ScriptGetName);
WF_ASSET_BUILTIN(F_ScriptGetText);
WF_ASSET_BUILTIN(F_ScriptExecute);

// Timelines.
WF_ASSET_BUILTIN(F_TimeLineExists);
WF_ASSET_BUILTIN(F_TimeLineGetName);
WF_ASSET_BUILTIN(F_TimeLineAdd);
WF_ASSET_BUILTIN(F_TimeLineDelete);
WF_ASSET_BUILTIN(F_TimeLineMomentClear);
WF_ASSET_BUILTIN(F_TimeLineClear);
WF_ASSET_BUILTIN(F_TimeLineMomentAdd);
WF_ASSET_BUILTIN(F_TimeLineMomentAddScript);
WF_ASSET_BUILTIN(F_TimeLineSize);
WF_ASSET_BUILTIN(F_TimeLineMaxMoment);

// Object types.
WF_ASSET_BUILTIN(F_ObjectExists);
WF_ASSET_BUILTIN(F_ObjectGetName);
WF_ASSET_BUILTIN(F_ObjectGetSprite);
WF_ASSET_BUILTIN(F_ObjectGetDepth);
WF_ASSET_BUILTIN(F_ObjectGetMask);
WF_ASSET_BUILTIN(F_ObjectGetParent);
WF_ASSET_BUILTIN(F_ObjectGetSolid);
WF_ASSET_BUILTIN(F_ObjectGetVisible);
WF_ASSET_BUILTIN(F_ObjectGetPersistent);
WF_ASSET_BUILTIN(F_ObjectGetPhysics);
WF_ASSET_BUILTIN(F_ObjectIsAncestor);
WF_ASSET_BUILTIN(F_ObjectSetSprite);
WF_ASSET_BUILTIN(F_ObjectSetMask);
WF_ASSET_BUILTIN(F_ObjectSetSolid);
WF_ASSET_BUILTIN(F_ObjectSetVisible);
WF_ASSET_BUILTIN(F_ObjectSetPersistent);
WF_ASSET_BUILTIN(F_ObjectSetDepth);
WF_ASSET_BUILTIN(F_ObjectSetParent);
WF_ASSET_BUILTIN(F_ObjectAdd);
WF_ASSET_BUILTIN(F_ObjectDelete);
WF_ASSET_BUILTIN(F_ObjectEventAdd);
WF_ASSET_BUILTIN(F_ObjectEventClear);

// Room definitions.
WF_ASSET_BUILTIN(F_RoomExists);
WF_ASSET_BUILTIN(F_RoomGetName);
WF_ASSET_BUILTIN(F_RoomSetWidth);
WF_ASSET_BUILTIN(F_RoomSetHeight);
WF_ASSET_BUILTIN(F_RoomSetCaption);
WF_ASSET_BUILTIN(F_RoomSetPersistent);
WF_ASSET_BUILTIN(F_RoomSetCode);
WF_ASSET_BUILTIN(F_RoomSetBackgroundColour);
WF_ASSET_BUILTIN(F_RoomSetBackground);
WF_ASSET_BUILTIN(F_RoomSetView);
WF_ASSET_BUILTIN(F_RoomSetViewEnabled);
WF_ASSET_BUILTIN(F_RoomAdd);
WF_ASSET_BUILTIN(F_RoomDuplicate);
WF_ASSET_BUILTIN(F_RoomAssign);
WF_ASSET_BUILTIN(F_RoomInstanceAdd);
WF_ASSET_BUILTIN(F_RoomInstanceClear);
WF_ASSET_BUILTIN(F_RoomTileAdd);
WF_ASSET_BUILTIN(F_RoomTileAddExt);
WF_ASSET_BUILTIN(F_RoomTileClear);

// Assets by name.
WF_ASSET_BUILTIN(F_AssetGetIndex);
WF_ASSET_BUILTIN(F_AssetGetType);
