// The built routines of the "Game.." group: argument reading around the run
// commands. An instance answer is its id, or -4 (noone) when there is none.
#include "builtins/Function_Game.h"

#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "script/World_Instance.h"
#include "value/SValue.h"
#include "world/Instance_Activation.h"
#include "world/Instance_Table.h"
#include "world/Run_Commands.h"

namespace {

// Adapts script calls to the run commands: each routine converts its untyped arguments to floats,
// integers or flags, calls a command or an instance method, and in most cases writes one real
// number to the result. GAME_BUILTIN gives the routines a common signature, and NEEDS_SELF ends
// those that cannot work without a calling instance. Whether an index is rounded or truncated
// depends on the routine, so the choice of Int or Trunc is part of its behaviour.
constexpr double kNoone = -4;

// Stays in double for callers that calculate before narrowing to float.
double Real(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i); }
float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
// Rounded (halves to even) and truncated integer arguments.
int32_t Int(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
// Differs from Int for fractions: 2.7 gives 2 here and 3 there, while 2.5 gives 2 in both.
int32_t Trunc(int argc, const SValue* args, int i) { return Arg_Trunc(argc, args, i); }
// A flag is on from 0.5 up.
bool Flag(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i) >= 0.5; }

void Answer(SValue* result, double value) { *result = SValue_Real(value); }
// Turns a null instance into -4, so the search routines can pass a command's answer straight
// through.
void AnswerInstance(SValue* result, const CGameInstance* instance) {
    Answer(result, instance != nullptr ? double(instance->i_id) : kNoone);
}

}  // namespace

// A builtin that acts on self answers 0 and does nothing without one.
#define NEEDS_SELF          \
    if (self == nullptr) {  \
        Answer(result, 0);  \
        return;             \
    }

// The attributes silence warnings in routines that ignore some of the parameters.
#define GAME_BUILTIN(name) \
    void name(SValue* result, [[maybe_unused]] CGameInstance* self, [[maybe_unused]] CGameInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)

GAME_BUILTIN(F_InstanceCreate) {
    // Set before anything can fail, so a string argument or a failed creation answers -1, not the
    // -4 used by the searches.
    Answer(result, -1);
    // All three are tested before any conversion, so a wrong type creates nothing. The script
    // order is x, y, object, while the command takes the object first.
    if (Arg_IsString(argc, args, 0) || Arg_IsString(argc, args, 1) || Arg_IsString(argc, args, 2)) {
        Code_ReportRuntimeError("instance_create( ) error: Illegal type", false);
        return;
    }
    const CGameInstance* instance = Command_CreateInstance(Trunc(argc, args, 2), F(argc, args, 0), F(argc, args, 1));
    if (instance != nullptr) Answer(result, instance->i_id);
}
GAME_BUILTIN(F_InstanceCopy) {
    NEEDS_SELF
    const CGameInstance* copy = Command_CopyInstance(self, Flag(argc, args, 0));
    if (copy != nullptr) Answer(result, copy->i_id);
}
GAME_BUILTIN(F_InstanceDestroy) {
    NEEDS_SELF
    Command_DestroyInstance(self);
    Answer(result, 0);
}
GAME_BUILTIN(F_InstanceChange) {
    NEEDS_SELF
    Command_ChangeInstance(self, Trunc(argc, args, 0), Flag(argc, args, 1));
    Answer(result, 0);
}
GAME_BUILTIN(F_InstanceExists) { Answer(result, Command_InstanceExists(self, other, Trunc(argc, args, 0)) ? 1 : 0); }
GAME_BUILTIN(F_InstanceNumber) {
    const int32_t selection = Int(argc, args, 0);
    // -1 means self and -2 means other. Each names a single instance, so the count is 1 if it is
    // present and active and 0 otherwise, without asking the command.
    if (selection == -1 || selection == -2) {
        const CGameInstance* i = selection == -1 ? self : other;
        Answer(result, i != nullptr && i->IsActive() ? 1 : 0);
        return;
    }
    Answer(result, Command_InstanceNumber(selection));
}
GAME_BUILTIN(F_InstanceFind) {
    // The first argument selects what to search and the second which match; both are truncated, so
    // 1.9 counts as 1.
    AnswerInstance(result, Command_InstanceFind(Trunc(argc, args, 0), Trunc(argc, args, 1)));
}
GAME_BUILTIN(F_InstancePosition) {
    // The position routines work without a self. The selection is truncated here but rounded in
    // F_PositionMeeting, so 2.7 means 2 here and 3 there.
    AnswerInstance(result, Command_InstancePosition(F(argc, args, 0), F(argc, args, 1), Trunc(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceNearest) {
    AnswerInstance(result, Command_InstanceNearest(F(argc, args, 0), F(argc, args, 1), Trunc(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceFurthest) {
    AnswerInstance(result, Command_InstanceFurthest(F(argc, args, 0), F(argc, args, 1), Trunc(argc, args, 2)));
}
GAME_BUILTIN(F_InstancePlace) {
    NEEDS_SELF
    AnswerInstance(result, Command_InstancePlace(self, F(argc, args, 0), F(argc, args, 1), Trunc(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceSprite) {
    NEEDS_SELF
    Command_SetSprite(self, Trunc(argc, args, 0));
    Answer(result, 0);
}
GAME_BUILTIN(F_PlaceFree) {
    // NEEDS_SELF expands to a whole if block, so it takes no semicolon and the answer can follow
    // on the same line.
    NEEDS_SELF Answer(result, Command_PlaceFree(self, F(argc, args, 0), F(argc, args, 1))); }
GAME_BUILTIN(F_PlaceEmpty) {
    NEEDS_SELF Answer(result, Command_PlaceEmpty(self, F(argc, args, 0), F(argc, args, 1))); }
// The script passes x, y, selection; the command wants the selection first, hence argument 2
// before 0 and 1.
GAME_BUILTIN(F_PlaceMeeting) {
    NEEDS_SELF
    Answer(result, Command_PlaceMeeting(self, Int(argc, args, 2), F(argc, args, 0), F(argc, args, 1)));
}
GAME_BUILTIN(F_PositionEmpty) {
    // The reverse of a meeting test against everything: any hit answers 0, none answers 1.
    Answer(result, !Command_PositionMeeting(F(argc, args, 0), F(argc, args, 1), kSelectAll));
}
GAME_BUILTIN(F_PositionMeeting) {
    Answer(result, Command_PositionMeeting(F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2)));
}
GAME_BUILTIN(F_PositionDestroy) {
    Command_PositionDestroy(F(argc, args, 0), F(argc, args, 1));
    Answer(result, 0);
}
GAME_BUILTIN(F_PositionChange) {
    Command_PositionChange(F(argc, args, 0), F(argc, args, 1), Trunc(argc, args, 2), Flag(argc, args, 3));
    Answer(result, 0);
}
GAME_BUILTIN(F_CollisionPoint) {
    // There is no NEEDS_SELF in the collision queries, so self may reach the command as null. A
    // miss answers -4.
    AnswerInstance(result, Command_CollisionPoint(self, F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2),
                                                  Flag(argc, args, 3), Flag(argc, args, 4)));
}
GAME_BUILTIN(F_CollisionRectangle) {
    AnswerInstance(result, Command_CollisionRectangle(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2),
                                                      F(argc, args, 3), Int(argc, args, 4), Flag(argc, args, 5),
                                                      Flag(argc, args, 6)));
}
GAME_BUILTIN(F_CollisionCircle) {
    // A circle is passed as the ellipse in its bounding box: x 100, y 50, r 10 gives 90, 40, 110,
    // 60. The edges are worked out in double and narrowed once. A negative radius would put the
    // left edge right of the right one.
    const double x = Real(argc, args, 0), y = Real(argc, args, 1), r = Real(argc, args, 2);
    AnswerInstance(result, Command_CollisionEllipse(self, float(x - r), float(y - r), float(x + r), float(y + r),
                                                    Int(argc, args, 3), Flag(argc, args, 4), Flag(argc, args, 5)));
}
GAME_BUILTIN(F_CollisionEllipse) {
    AnswerInstance(result, Command_CollisionEllipse(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2),
                                                    F(argc, args, 3), Int(argc, args, 4), Flag(argc, args, 5),
                                                    Flag(argc, args, 6)));
}
GAME_BUILTIN(F_CollisionLine) {
    AnswerInstance(result, Command_CollisionLine(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2),
                                                 F(argc, args, 3), Int(argc, args, 4), Flag(argc, args, 5),
                                                 Flag(argc, args, 6)));
}
GAME_BUILTIN(F_MoveSnap) {
    NEEDS_SELF
    Command_Snap(self, F(argc, args, 0), F(argc, args, 1));
    Answer(result, 0);
}
GAME_BUILTIN(F_MoveTowardsPoint) {
    NEEDS_SELF
    Command_MoveTowardsPoint(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
    Answer(result, 0);
}
// The solid and all variants of the contact, outside and bounce moves share one command each and
// differ just in the last argument: false for solid, true for all.
GAME_BUILTIN(F_MoveContactSolid) {
    NEEDS_SELF
    Command_MoveContact(self, F(argc, args, 0), F(argc, args, 1), false);
    Answer(result, 0);
}
GAME_BUILTIN(F_MoveContactAll) {
    NEEDS_SELF
    Command_MoveContact(self, F(argc, args, 0), F(argc, args, 1), true);
    Answer(result, 0);
}
GAME_BUILTIN(F_MoveOutsideSolid) {
    // Unlike the contact and bounce moves, which answer 0, this passes the command's own result
    // back to the script.
    NEEDS_SELF Answer(result, Command_MoveOutside(self, F(argc, args, 0), F(argc, args, 1), false)); }
GAME_BUILTIN(F_MoveOutsideAll) {
    NEEDS_SELF Answer(result, Command_MoveOutside(self, F(argc, args, 0), F(argc, args, 1), true)); }
GAME_BUILTIN(F_MoveBounceSolid) {
    NEEDS_SELF
    Command_MoveBounce(self, Flag(argc, args, 0), false);
    Answer(result, 0);
}
GAME_BUILTIN(F_MoveBounceAll) {
    NEEDS_SELF
    Command_MoveBounce(self, Flag(argc, args, 0), true);
    Answer(result, 0);
}
// Script arguments 2 and 3 change places on the way to StartPath, and argument 3 is inverted: a
// flag of 1 is passed as false and 0 as true. The 1 and 0 between them are fixed and cannot be set
// from the script.
GAME_BUILTIN(F_PathStart) {
    NEEDS_SELF
    self->StartPath(Int(argc, args, 0), F(argc, args, 1), 1, 0, !Flag(argc, args, 3), Int(argc, args, 2));
    Answer(result, 0);
}
// Ends the path by setting the index to -1; no other field of the instance is changed here.
GAME_BUILTIN(F_PathEnd) {
    NEEDS_SELF
    self->i_pathindex = -1;
    Answer(result, 0);
}
namespace {

// Reads arguments 0 to 4 for both region routines, so their argument order must stay the same. For
// example 10, 20, 100, 50, 1 becomes {10, 20, 100, 50, true}.
SActivationRegion Region(int argc, const SValue* args) {
    return {F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), Flag(argc, args, 4)};
}

}  // namespace

// This routine and the five after it leave the result untouched, so the caller's initial value
// stands. They have no self guard either.
GAME_BUILTIN(F_InstanceDeactivateAll) { Instance_DeactivateAll(self, Flag(argc, args, 0)); }
GAME_BUILTIN(F_InstanceDeactivateObject) { Instance_DeactivateSelection(self, other, Int(argc, args, 0)); }
GAME_BUILTIN(F_InstanceDeactivateRegion) {
    // Argument 5 follows the five that Region reads and is used just for deactivation;
    // F_InstanceActivateRegion takes neither it nor self.
    Instance_DeactivateRegion(self, Region(argc, args), Flag(argc, args, 5));
}
GAME_BUILTIN(F_InstanceActivateAll) { Instance_ActivateAll(); }
GAME_BUILTIN(F_InstanceActivateObject) { Instance_ActivateSelection(self, other, Int(argc, args, 0)); }
GAME_BUILTIN(F_InstanceActivateRegion) { Instance_ActivateRegion(Region(argc, args)); }
