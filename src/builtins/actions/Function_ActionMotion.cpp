// The actions that set the relative flag, move instances, create, change and
// destroy them and set their sprites. Each acts on the calling instance and
// does nothing without one.
#include <cstring>

#include "builtins/actions/Function_ActionRoutines.h"
#include "builtins/game/Function_Game.h"
#include "foundation/Random.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instance.h"
#include "world/motion/Motion_Planning.h"
#include "world/objects/Object_Main.h"
#include "world/run/Game.h"
#include "world/run/Run_Commands.h"

namespace {

// Changes the calling instance's motion, path, object and sprite from action arguments, and
// defines the helpers that the other action files share. Action_Point, Action_Value and
// Action_Compare read positions, single values and comparison codes. The first two consult the
// relative flag, which F_ActionSetRelative stores in Game() and which stays in force until it is
// set again. Most actions read the present value from the instance, combine it with an argument
// and store it through a setter. Creating objects and destroying at a position also work without
// an instance, since Action_Point then leaves the coordinates unshifted.
float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }

constexpr int kRandomPlaceAttempts = 99;
// action_move's nine buttons, left to right and top to bottom; the middle
// one (4) stops.
constexpr int kStopButton = 4;
// Entry k is the direction in degrees for character k of the button string. Entry 4 is a filler
// that is not read, because that button takes the stop branch.
constexpr float kButtonDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

}  // namespace

// Reads x from argument i and y from the one after it. For an instance at (100, 50), the arguments
// 16 and -8 give (116, 42) under the relative flag and (16, -8) without it. A null instance is
// allowed and means no shift.
SActionPoint Action_Point(const CGameInstance* self, int argc, const SValue* args, int i) {
    SActionPoint p{F(argc, args, i), F(argc, args, i + 1)};
    if (Game().actionRelative && self != nullptr) p.x += self->i_x, p.y += self->i_y;
    return p;
}

// A current speed of 4 and an argument of 2 give 6 under the relative flag and 2 without it.
float Action_Value(float current, int argc, const SValue* args, int i) {
    const float value = F(argc, args, i);
    return Game().actionRelative ? current + value : value;
}

// Any code other than 1 or 2 tests for equality. The integer counts and scores passed in convert
// to double exactly, so equality with a whole number is reliable.
bool Action_Compare(double value, double against, int code) {
    if (code == 1) return value < against;
    if (code == 2) return value > against;
    return value == against;
}

// ---- the relative flag and the actions that do nothing

WF_BUILTIN(F_ActionSetRelative) { Game().actionRelative = Arg_FlagAtLeast(argc, args, 0); }
WF_BUILTIN(F_ActionNothing) {}

// ---- motion

WF_BUILTIN(F_ActionMove) {
    ACTION_NEEDS_SELF
    const char* buttons = Arg_IsString(argc, args, 0) ? args[0].str : nullptr;
    // The string must have exactly nine characters, one per button, since the draw below indexes
    // it from 0 to 8.
    if (buttons == nullptr || std::strlen(buttons) != 9) {
        Code_ReportRuntimeError("Wrong argument to action_move().", false);
        return;
    }
    // With no button chosen the loop below would never end. Returning here also leaves the speed
    // unchanged.
    if (std::strchr(buttons, '1') == nullptr) return;
    // Set before the button is drawn. If the stop button comes up, its branch replaces this speed
    // with 0.
    AsGameInstance(self)->SetSpeed(Action_Value(AsGameInstance(self)->i_speed, argc, args, 1));
    int button;
    // Draws again until a chosen button comes up, which makes the chosen ones equally likely:
    // "000010001" stops half the time and heads in direction 45 the other half.
    do button = Common_RandomInt(9);
    while (buttons[button] != '1');
    if (button == kStopButton) {
        AsGameInstance(self)->SetDirection(0);
        AsGameInstance(self)->SetSpeed(0);
    } else {
        AsGameInstance(self)->SetDirection(kButtonDirections[button]);
    }
}

WF_BUILTIN(F_ActionSetMotion) {
    ACTION_NEEDS_SELF
    if (Game().actionRelative) {
        // Under the relative flag the motion is added as a vector, so direction and speed must go
        // in together. Adding to each one separately would give a different result.
        AsGameInstance(self)->AddMotion(F(argc, args, 0), F(argc, args, 1));
        return;
    }
    AsGameInstance(self)->SetDirection(F(argc, args, 0));
    AsGameInstance(self)->SetSpeed(F(argc, args, 1));
}

WF_BUILTIN(F_ActionSetHSpeed) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetHSpeed(Action_Value(AsGameInstance(self)->i_hspeed, argc, args, 0));
}
WF_BUILTIN(F_ActionSetVSpeed) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetVSpeed(Action_Value(AsGameInstance(self)->i_vspeed, argc, args, 0));
}
WF_BUILTIN(F_ActionSetGravity) {
    // The flag applies to the direction and to the strength alike, so a relative call turns the
    // pull as well as changing its size.
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetGravityDirection(Action_Value(AsGameInstance(self)->GravityDirection(), argc, args, 0));
    AsGameInstance(self)->SetGravity(Action_Value(AsGameInstance(self)->Gravity(), argc, args, 1));
}
WF_BUILTIN(F_ActionSetFriction) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetFriction(Action_Value(AsGameInstance(self)->Friction(), argc, args, 0));
}

WF_BUILTIN(F_ActionMovePoint) {
    ACTION_NEEDS_SELF
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 0);
    // The flag shifts the target point but not the speed, which is used as given.
    Command_MoveTowardsPoint(AsGameInstance(self), p.x, p.y, F(argc, args, 2));
}
WF_BUILTIN(F_ActionMoveTo) {
    ACTION_NEEDS_SELF
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 0);
    AsGameInstance(self)->SetPosition(p.x, p.y);
}
WF_BUILTIN(F_ActionMoveStart) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetPosition(AsGameInstance(self)->i_xstart, AsGameInstance(self)->i_ystart);
}
WF_BUILTIN(F_ActionMoveRandom) {
    // The two arguments are rounded to whole numbers, and the constant limits how many places are
    // tried.
    Game_MoveRandom(AsGameInstance(self), Arg_Round(argc, args, 0), Arg_Round(argc, args, 1), kRandomPlaceAttempts);
}
WF_BUILTIN(F_ActionSnap) {
    ACTION_NEEDS_SELF
    Command_Snap(AsGameInstance(self), F(argc, args, 0), F(argc, args, 1));
}
WF_BUILTIN(F_ActionWrap) {
    ACTION_NEEDS_SELF
    const int32_t way = Arg_Round(argc, args, 0);
    // Way 0 sets the first flag, way 1 the second and way 2 both. Any other value sets neither.
    Command_Wrap(AsGameInstance(self), way == 0 || way == 2, way == 1 || way == 2);
}
WF_BUILTIN(F_ActionReverseXDir) {
    // The relative flag plays no part: a horizontal speed of 3 becomes -3 either way.
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetHSpeed(-AsGameInstance(self)->i_hspeed);
}
WF_BUILTIN(F_ActionReverseYDir) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetVSpeed(-AsGameInstance(self)->i_vspeed);
}
WF_BUILTIN(F_ActionMoveContact) {
    ACTION_NEEDS_SELF
    Command_MoveContact(AsGameInstance(self), F(argc, args, 0), F(argc, args, 1), Arg_FlagAtLeast(argc, args, 2));
}
WF_BUILTIN(F_ActionBounce) {
    // The two arguments are read differently: the first counts as a flag from a threshold up,
    // while the second must equal 1 exactly.
    ACTION_NEEDS_SELF
    Command_MoveBounce(AsGameInstance(self), Arg_FlagAtLeast(argc, args, 0), Arg_Real(argc, args, 1) == 1);
}

// ---- paths and steps toward a goal

WF_BUILTIN(F_ActionPath) {
    // StartPath takes the values in another order than the action does: argument 3 is inverted and
    // goes before argument 2, which comes last.
    ACTION_NEEDS_SELF
    AsGameInstance(self)->StartPath(Arg_Round(argc, args, 0), F(argc, args, 1), 1, 0, !Arg_FlagAtLeast(argc, args, 3),
                                    Arg_Round(argc, args, 2));
}
WF_BUILTIN(F_ActionPathEnd) {
    // Ending a path is a start with index -1, which names no path, and a speed of 0.
    ACTION_NEEDS_SELF
    AsGameInstance(self)->StartPath(-1, 0, 1, 0, false, 0);
}
WF_BUILTIN(F_ActionPathPosition) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetPathPosition(Action_Value(AsGameInstance(self)->PathPosition(), argc, args, 0));
}
WF_BUILTIN(F_ActionPathSpeed) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetPathSpeed(Action_Value(AsGameInstance(self)->Path().speed, argc, args, 0));
}
WF_BUILTIN(F_ActionLinearStep) {
    ACTION_NEEDS_SELF
    const SActionPoint goal = Action_Point(AsGameInstance(self), argc, args, 0);
    // The goal follows the relative flag, the step size in argument 2 does not.
    // F_ActionPotentialStep reads its arguments the same way and differs in the motion routine
    // called.
    Motion_LinearStep(AsGameInstance(self), goal.x, goal.y, Arg_Real(argc, args, 2), kSelectAll,
                      Arg_FlagAtLeast(argc, args, 3));
}
WF_BUILTIN(F_ActionPotentialStep) {
    ACTION_NEEDS_SELF
    const SActionPoint goal = Action_Point(AsGameInstance(self), argc, args, 0);
    Motion_PotentialStep(AsGameInstance(self), goal.x, goal.y, Arg_Real(argc, args, 2), kSelectAll,
                         Arg_FlagAtLeast(argc, args, 3));
}

// ---- instances

WF_BUILTIN(F_ActionCreateObject) {
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    // Object indices are truncated where sprite indices are rounded, so 2.7 means object 2 but
    // sprite 3.
    Command_CreateInstance(Arg_Trunc(argc, args, 0), p.x, p.y);
}
WF_BUILTIN(F_ActionCreateObjectMotion) {
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    const SInstanceMotion motion{F(argc, args, 3), F(argc, args, 4)};
    // The motion is a local passed by address, so it is valid just for the length of this call.
    Command_CreateInstanceMoving(Arg_Trunc(argc, args, 0), p.x, p.y, &motion);
}
// One of four objects, each slot equally likely among the slots naming an
// existing object; nothing when none does.
WF_BUILTIN(F_ActionCreateObjectRandom) {
    int32_t objects[4];
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        objects[k] = Arg_Trunc(argc, args, k);
        any = any || Object_Exists(objects[k]);
    }
    // Without this return the loop below would never end when none of the four exists.
    if (!any) return;
    int32_t object;
    // Slots are drawn, not distinct objects, so listing an object twice doubles its chance: 5, 5,
    // 7 and a missing one create object 5 two times in three.
    do object = objects[Common_RandomInt(4)];
    while (!Object_Exists(object));
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 4);
    Command_CreateInstance(object, p.x, p.y);
}
WF_BUILTIN(F_ActionChangeObject) {
    ACTION_NEEDS_SELF
    Command_ChangeInstance(AsGameInstance(self), Arg_Trunc(argc, args, 0), Arg_FlagAtLeast(argc, args, 1));
}
WF_BUILTIN(F_ActionKillObject) {
    *result = SValue_Real(0);
    Command_DestroyInstance(AsGameInstance(self));
}
WF_BUILTIN(F_ActionKillPosition) {
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 0);
    Command_PositionDestroy(p.x, p.y);
}

// ---- sprites

WF_BUILTIN(F_ActionSetSprite) {
    ACTION_NEEDS_SELF
    Command_SetSprite(AsGameInstance(self), Arg_Round(argc, args, 0));
    const float scale = F(argc, args, 1);
    // A scale of 0 or less keeps the instance's present scales, so a sprite can be set without
    // resizing.
    if (scale > 0) {
        AsGameInstance(self)->SetImageXScale(scale);
        AsGameInstance(self)->SetImageYScale(scale);
    }
}
WF_BUILTIN(F_ActionSpriteSet) {
    ACTION_NEEDS_SELF
    Command_SetSprite(AsGameInstance(self), Arg_Round(argc, args, 0));
    const float subimage = F(argc, args, 1);
    // A negative subimage keeps the present image index, so the animation goes on from where it
    // was. The image speed is replaced in either case.
    if (subimage >= 0) self->i_imageindex = subimage;
    self->i_imagespeed = F(argc, args, 2);
}
WF_BUILTIN(F_ActionSpriteTransform) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetImageXScale(F(argc, args, 0));
    AsGameInstance(self)->SetImageYScale(F(argc, args, 1));
    AsGameInstance(self)->SetImageAngle(F(argc, args, 2));
    const double mirror = Arg_Real(argc, args, 3);
    // Mirroring negates the scale stored above, so it has to come after the setters: scale 2 with
    // mirror 1 ends at -2. Mirror 1 flips x, 2 flips y and 3 flips both. The value is not rounded,
    // so anything else, such as 1.2, flips neither.
    if (mirror == 1 || mirror == 3) AsGameInstance(self)->SetImageXScale(-AsGameInstance(self)->i_imagescalex);
    if (mirror == 2 || mirror == 3) AsGameInstance(self)->SetImageYScale(-AsGameInstance(self)->i_imagescaley);
}
WF_BUILTIN(F_ActionSpriteColour) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->i_imageblend = Arg_Round(argc, args, 0);
    self->i_imagealpha = F(argc, args, 1);
}
