// The routines of the "Action.." group outside the particle actions: moving,
// creating and changing instances (Function_ActionMotion.cpp), questions,
// code, timing, rooms and game actions (Function_ActionControl.cpp), and the
// score, lives, health and drawing actions (Function_ActionGame.cpp).
#pragma once

#include "script/Builtin_Functions.h"
#include "world/instances/World_Instance.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_ACTION_MOTION_ROUTINES(X)                                                                               \
    X(ActionSetRelative) X(ActionNothing) X(ActionMove) X(ActionSetMotion) X(ActionSetHSpeed) X(ActionSetVSpeed)   \
    X(ActionSetGravity) X(ActionSetFriction) X(ActionMovePoint) X(ActionMoveTo) X(ActionMoveStart)                 \
    X(ActionMoveRandom) X(ActionSnap) X(ActionWrap) X(ActionReverseXDir) X(ActionReverseYDir) X(ActionMoveContact) \
    X(ActionBounce) X(ActionPath) X(ActionPathEnd) X(ActionPathPosition) X(ActionPathSpeed) X(ActionLinearStep)    \
    X(ActionPotentialStep) X(ActionCreateObject) X(ActionCreateObjectMotion) X(ActionCreateObjectRandom)           \
    X(ActionChangeObject) X(ActionKillObject) X(ActionKillPosition) X(ActionSetSprite) X(ActionSpriteSet)          \
    X(ActionSpriteTransform) X(ActionSpriteColour)
// clang-format on

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_ACTION_CONTROL_ROUTINES(X)                                                                           \
    X(ActionIf) X(ActionIfNumber) X(ActionIfObject) X(ActionIfEmpty) X(ActionIfCollision) X(ActionIfQuestion)   \
    X(ActionIfDice) X(ActionIfMouse) X(ActionIfAligned) X(ActionIfVariable) X(ActionIfPreviousRoom)             \
    X(ActionIfNextRoom) X(ActionExecuteScript) X(ActionInherited) X(ActionSetAlarm) X(ActionSleep)              \
    X(ActionSetTimeline) X(ActionSetTimelinePosition) X(ActionSetTimelineSpeed) X(ActionTimelineSet)            \
    X(ActionTimelineStart) X(ActionTimelinePause) X(ActionTimelineStop) X(ActionPreviousRoom) X(ActionNextRoom) \
    X(ActionCurrentRoom) X(ActionAnotherRoom) X(ActionEndGame) X(ActionRestartGame) X(ActionSaveGame)           \
    X(ActionLoadGame) X(ActionMessage) X(ActionShowInfo) X(ActionShowVideo) X(ActionWebpage) X(ActionSetCursor) \
    X(ActionFullscreen) X(ActionSnapshot)
// clang-format on

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_ACTION_GAME_ROUTINES(X)                                                                               \
    X(ActionSetScore) X(ActionIfScore) X(ActionDrawScore) X(ActionSetLife) X(ActionIfLife) X(ActionDrawLife)     \
    X(ActionDrawLifeImages) X(ActionSetHealth) X(ActionIfHealth) X(ActionDrawHealth) X(ActionSetCaption)         \
    X(ActionHighscoreShow) X(ActionHighscoreClear) X(ActionDrawSprite) X(ActionDrawBackground) X(ActionDrawText) \
    X(ActionDrawTextTransformed) X(ActionDrawVariable) X(ActionDrawRectangle) X(ActionDrawGradientHor)           \
    X(ActionDrawGradientVert) X(ActionDrawEllipse) X(ActionDrawEllipseGradient) X(ActionDrawLine)                \
    X(ActionDrawArrow) X(ActionColour) X(ActionFont)
// clang-format on

WF_ACTION_MOTION_ROUTINES(WF_DECLARE_BUILTIN)
WF_ACTION_CONTROL_ROUTINES(WF_DECLARE_BUILTIN)
WF_ACTION_GAME_ROUTINES(WF_DECLARE_BUILTIN)

// The guard of an action routine that acts on the calling instance (without
// one it does nothing).
#define ACTION_NEEDS_SELF \
    if (self == nullptr) return;

// A point from arguments i and i + 1: under the relative flag (and with a
// calling instance) offset by the instance's position, in single precision.
struct SActionPoint {
    float x, y;
};
SActionPoint Action_Point(const CGameInstance* self, int argc, const SValue* args, int i);
// A value under the relative flag: the current value plus the argument (in
// single precision), else the argument.
float Action_Value(float current, int argc, const SValue* args, int i);
// The question actions' comparison: 1 smaller than, 2 larger than, any other
// code equal.
bool Action_Compare(double value, double against, int code);
