// The routines of the "Game.." group that are built: instances, collision
// queries, placing and moving, rooms and game control over the run commands.
#pragma once

#include "script/Builtin_Functions.h"
#include "world/instances/World_Instance.h"

WF_BUILTIN(F_InstanceCreate);
WF_BUILTIN(F_InstanceCopy);
WF_BUILTIN(F_InstanceFind);
WF_BUILTIN(F_InstanceDeactivateAll);
WF_BUILTIN(F_InstanceDeactivateObject);
WF_BUILTIN(F_InstanceDeactivateRegion);
WF_BUILTIN(F_InstanceActivateAll);
WF_BUILTIN(F_InstanceActivateObject);
WF_BUILTIN(F_InstanceActivateRegion);
WF_BUILTIN(F_InstanceDestroy);
WF_BUILTIN(F_InstanceChange);
WF_BUILTIN(F_InstanceExists);
WF_BUILTIN(F_InstanceNumber);
WF_BUILTIN(F_InstancePosition);
WF_BUILTIN(F_InstanceNearest);
WF_BUILTIN(F_InstanceFurthest);
WF_BUILTIN(F_InstancePlace);
WF_BUILTIN(F_InstanceSprite);
WF_BUILTIN(F_PlaceFree);
WF_BUILTIN(F_PlaceEmpty);
WF_BUILTIN(F_PlaceMeeting);
WF_BUILTIN(F_PositionEmpty);
WF_BUILTIN(F_PositionMeeting);
WF_BUILTIN(F_PositionDestroy);
WF_BUILTIN(F_PositionChange);
WF_BUILTIN(F_CollisionPoint);
WF_BUILTIN(F_CollisionRectangle);
WF_BUILTIN(F_CollisionCircle);
WF_BUILTIN(F_CollisionEllipse);
WF_BUILTIN(F_CollisionLine);
WF_BUILTIN(F_PlaceSnapped);
WF_BUILTIN(F_DistanceToPoint);
WF_BUILTIN(F_DistanceToObject);
WF_BUILTIN(F_PointInRectangle);
WF_BUILTIN(F_PointInTriangle);
WF_BUILTIN(F_PointInCircle);
WF_BUILTIN(F_RectangleInRectangle);
WF_BUILTIN(F_RectangleInTriangle);
WF_BUILTIN(F_RectangleInCircle);
WF_BUILTIN(F_MoveSnap);
WF_BUILTIN(F_MoveTowardsPoint);
WF_BUILTIN(F_MoveContactSolid);
WF_BUILTIN(F_MoveContactAll);
WF_BUILTIN(F_MoveOutsideSolid);
WF_BUILTIN(F_MoveOutsideAll);
WF_BUILTIN(F_MoveBounceSolid);
WF_BUILTIN(F_MoveBounceAll);
WF_BUILTIN(F_PathStart);
WF_BUILTIN(F_PathEnd);
// Rooms and game control (Function_Room.cpp).
WF_BUILTIN(F_RoomGoto);
WF_BUILTIN(F_RoomGotoPrevious);
WF_BUILTIN(F_RoomGotoNext);
WF_BUILTIN(F_RoomRestart);
WF_BUILTIN(F_GameEnd);
WF_BUILTIN(F_GameRestart);
WF_BUILTIN(F_RoomPrevious);
WF_BUILTIN(F_RoomNext);
WF_BUILTIN(F_TransitionDefine);
WF_BUILTIN(F_TransitionExists);
WF_BUILTIN(F_Sleep);
// Saved games (Function_GameSave.cpp).
WF_BUILTIN(F_GameSave);
WF_BUILTIN(F_GameLoad);
WF_BUILTIN(F_GameSaveBuffer);
WF_BUILTIN(F_GameLoadBuffer);
// Motion, motion planning (Function_Motion.cpp).
WF_BUILTIN(F_MoveRandom);
WF_BUILTIN(F_MoveContact);
WF_BUILTIN(F_MoveWrap);
WF_BUILTIN(F_MotionSet);
WF_BUILTIN(F_MotionAdd);
WF_BUILTIN(F_MpLinearStep);
WF_BUILTIN(F_MpLinearStepObject);
WF_BUILTIN(F_MpLinearPath);
WF_BUILTIN(F_MpLinearPathObject);
WF_BUILTIN(F_MpPotentialSettings);
WF_BUILTIN(F_MpPotentialStep);
WF_BUILTIN(F_MpPotentialStepObject);
WF_BUILTIN(F_MpPotentialPath);
WF_BUILTIN(F_MpPotentialPathObject);
WF_BUILTIN(F_MpGridCreate);
WF_BUILTIN(F_MpGridDestroy);
WF_BUILTIN(F_MpGridClearAll);
WF_BUILTIN(F_MpGridClearCell);
WF_BUILTIN(F_MpGridClearRectangle);
WF_BUILTIN(F_MpGridAddCell);
WF_BUILTIN(F_MpGridGetCell);
WF_BUILTIN(F_MpGridAddRectangle);
WF_BUILTIN(F_MpGridAddInstances);
WF_BUILTIN(F_MpGridPath);
WF_BUILTIN(F_MpGridDraw);
WF_BUILTIN(F_MpGridToDSGrid);

// Moves the instance to a random free place of the room (snapped to the grid
// where a snap is above 0), trying that many places; it stays when none is free.
void Game_MoveRandom(CGameInstance* self, int32_t hsnap, int32_t vsnap, int attempts);
