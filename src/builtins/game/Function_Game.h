// The routines of the "Game.." group that are built: instances, collision
// queries, placing and moving, rooms and game control over the run commands.
#pragma once

#include "script/Builtin_Functions.h"

#define WF_GAME_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)
WF_GAME_BUILTIN(F_InstanceCreate);
WF_GAME_BUILTIN(F_InstanceCopy);
WF_GAME_BUILTIN(F_InstanceFind);
WF_GAME_BUILTIN(F_InstanceDeactivateAll);
WF_GAME_BUILTIN(F_InstanceDeactivateObject);
WF_GAME_BUILTIN(F_InstanceDeactivateRegion);
WF_GAME_BUILTIN(F_InstanceActivateAll);
WF_GAME_BUILTIN(F_InstanceActivateObject);
WF_GAME_BUILTIN(F_InstanceActivateRegion);
WF_GAME_BUILTIN(F_InstanceDestroy);
WF_GAME_BUILTIN(F_InstanceChange);
WF_GAME_BUILTIN(F_InstanceExists);
WF_GAME_BUILTIN(F_InstanceNumber);
WF_GAME_BUILTIN(F_InstancePosition);
WF_GAME_BUILTIN(F_InstanceNearest);
WF_GAME_BUILTIN(F_InstanceFurthest);
WF_GAME_BUILTIN(F_InstancePlace);
WF_GAME_BUILTIN(F_InstanceSprite);
WF_GAME_BUILTIN(F_PlaceFree);
WF_GAME_BUILTIN(F_PlaceEmpty);
WF_GAME_BUILTIN(F_PlaceMeeting);
WF_GAME_BUILTIN(F_PositionEmpty);
WF_GAME_BUILTIN(F_PositionMeeting);
WF_GAME_BUILTIN(F_PositionDestroy);
WF_GAME_BUILTIN(F_PositionChange);
WF_GAME_BUILTIN(F_CollisionPoint);
WF_GAME_BUILTIN(F_CollisionRectangle);
WF_GAME_BUILTIN(F_CollisionCircle);
WF_GAME_BUILTIN(F_CollisionEllipse);
WF_GAME_BUILTIN(F_CollisionLine);
WF_GAME_BUILTIN(F_PlaceSnapped);
WF_GAME_BUILTIN(F_DistanceToPoint);
WF_GAME_BUILTIN(F_DistanceToObject);
WF_GAME_BUILTIN(F_PointInRectangle);
WF_GAME_BUILTIN(F_PointInTriangle);
WF_GAME_BUILTIN(F_PointInCircle);
WF_GAME_BUILTIN(F_RectangleInRectangle);
WF_GAME_BUILTIN(F_RectangleInTriangle);
WF_GAME_BUILTIN(F_RectangleInCircle);
WF_GAME_BUILTIN(F_MoveSnap);
WF_GAME_BUILTIN(F_MoveTowardsPoint);
WF_GAME_BUILTIN(F_MoveContactSolid);
WF_GAME_BUILTIN(F_MoveContactAll);
WF_GAME_BUILTIN(F_MoveOutsideSolid);
WF_GAME_BUILTIN(F_MoveOutsideAll);
WF_GAME_BUILTIN(F_MoveBounceSolid);
WF_GAME_BUILTIN(F_MoveBounceAll);
WF_GAME_BUILTIN(F_PathStart);
WF_GAME_BUILTIN(F_PathEnd);
// Rooms and game control (Function_Room.cpp).
WF_GAME_BUILTIN(F_RoomGoto);
WF_GAME_BUILTIN(F_RoomGotoPrevious);
WF_GAME_BUILTIN(F_RoomGotoNext);
WF_GAME_BUILTIN(F_RoomRestart);
WF_GAME_BUILTIN(F_GameEnd);
WF_GAME_BUILTIN(F_GameRestart);
WF_GAME_BUILTIN(F_RoomPrevious);
WF_GAME_BUILTIN(F_RoomNext);
WF_GAME_BUILTIN(F_TransitionDefine);
WF_GAME_BUILTIN(F_TransitionExists);
WF_GAME_BUILTIN(F_Sleep);
// Saved games (Function_GameSave.cpp).
WF_GAME_BUILTIN(F_GameSave);
WF_GAME_BUILTIN(F_GameLoad);
WF_GAME_BUILTIN(F_GameSaveBuffer);
WF_GAME_BUILTIN(F_GameLoadBuffer);
// Motion, motion planning (Function_Motion.cpp).
WF_GAME_BUILTIN(F_MoveRandom);
WF_GAME_BUILTIN(F_MoveContact);
WF_GAME_BUILTIN(F_MoveWrap);
WF_GAME_BUILTIN(F_MotionSet);
WF_GAME_BUILTIN(F_MotionAdd);
WF_GAME_BUILTIN(F_MpLinearStep);
WF_GAME_BUILTIN(F_MpLinearStepObject);
WF_GAME_BUILTIN(F_MpLinearPath);
WF_GAME_BUILTIN(F_MpLinearPathObject);
WF_GAME_BUILTIN(F_MpPotentialSettings);
WF_GAME_BUILTIN(F_MpPotentialStep);
WF_GAME_BUILTIN(F_MpPotentialStepObject);
WF_GAME_BUILTIN(F_MpPotentialPath);
WF_GAME_BUILTIN(F_MpPotentialPathObject);
WF_GAME_BUILTIN(F_MpGridCreate);
WF_GAME_BUILTIN(F_MpGridDestroy);
WF_GAME_BUILTIN(F_MpGridClearAll);
WF_GAME_BUILTIN(F_MpGridClearCell);
WF_GAME_BUILTIN(F_MpGridClearRectangle);
WF_GAME_BUILTIN(F_MpGridAddCell);
WF_GAME_BUILTIN(F_MpGridGetCell);
WF_GAME_BUILTIN(F_MpGridAddRectangle);
WF_GAME_BUILTIN(F_MpGridAddInstances);
WF_GAME_BUILTIN(F_MpGridPath);
WF_GAME_BUILTIN(F_MpGridDraw);
WF_GAME_BUILTIN(F_MpGridToDSGrid);
#undef WF_GAME_BUILTIN

// Moves the instance to a random free place of the room (snapped to the grid
// where a snap is above 0), trying that many places; it stays when none is free.
void Game_MoveRandom(CGameInstance* self, int32_t hsnap, int32_t vsnap, int attempts);
