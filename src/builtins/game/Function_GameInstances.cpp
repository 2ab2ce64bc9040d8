// The built routines of the "Game.." group: argument reading around the run
// commands. An instance answer is its id, or -4 (noone) when there is none.
#include "builtins/game/Function_Game.h"
#include "builtins/game/Function_GameArgs.h"

#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/instances/Instance_Activation.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instance.h"
#include "world/run/Run_Commands.h"

namespace {

// Rounded (halves to even) and truncated integer arguments.
int32_t Int(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
// An argument of 2.7 is 3 through Int and 2 through Trunc, so swapping one helper for the other
// changes which object or instance a fractional value names.
int32_t Trunc(int argc, const SValue* args, int i) { return Arg_Trunc(argc, args, i); }

}  // namespace

// The answer starts at -1 and is replaced only when the command hands back an instance, so a
// refused argument and a failed creation both answer -1, not the -4 of the query builtins.
WF_BUILTIN(F_InstanceCreate) {
    Game_Answer(result, -1);
    // Strings are turned away before any argument is converted to a number, so a wrong call
    // creates nothing.
    if (Arg_IsString(argc, args, 0) || Arg_IsString(argc, args, 1) || Arg_IsString(argc, args, 2)) {
        Code_ReportRuntimeError("instance_create( ) error: Illegal type", false);
        return;
    }
    // Scripts pass x, y, object; the command takes the object first.
    const CGameInstance* instance =
        Command_CreateInstance(Trunc(argc, args, 2), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1));
    if (instance != nullptr) Game_Answer(result, instance->i_id);
}
WF_BUILTIN(F_InstanceCopy) {
    GAME_NEEDS_SELF
    const CGameInstance* copy = Command_CopyInstance(AsGameInstance(self), GameArg_Flag(argc, args, 0));
    if (copy != nullptr) Game_Answer(result, copy->i_id);
}
// Nothing reads self after the command: only result is written, so the order holds even if the
// instance is gone by then.
WF_BUILTIN(F_InstanceDestroy) {
    GAME_NEEDS_SELF
    Command_DestroyInstance(AsGameInstance(self));
    Game_Answer(result, 0);
}
WF_BUILTIN(F_InstanceChange) {
    GAME_NEEDS_SELF
    Command_ChangeInstance(AsGameInstance(self), Trunc(argc, args, 0), GameArg_Flag(argc, args, 1));
    Game_Answer(result, 0);
}
// There is no GAME_NEEDS_SELF here, so the question reaches the command even when no instance is
// calling.
WF_BUILTIN(F_InstanceExists) {
    Game_Answer(result,
                Command_InstanceExists(AsGameInstance(self), AsGameInstance(other), Trunc(argc, args, 0)) ? 1 : 0);
}
// The selection is rounded here, while most queries below truncate: -1.6 becomes -2 and counts
// other, where truncating would give -1 and count self.
WF_BUILTIN(F_InstanceNumber) {
    const int32_t selection = Int(argc, args, 0);
    // -1 and -2 name one instance, so the count is settled here: 1 when that instance is there and
    // active, otherwise 0. Every other selection goes to the command.
    if (selection == -1 || selection == -2) {
        const CGameInstance* i = selection == -1 ? AsGameInstance(self) : AsGameInstance(other);
        Game_Answer(result, i != nullptr && i->IsActive() ? 1 : 0);
        return;
    }
    Game_Answer(result, Command_InstanceNumber(selection));
}
// Both arguments are truncated, so 1.9 asks for number 1. A null from the command is answered as
// -4.
WF_BUILTIN(F_InstanceFind) {
    Game_AnswerInstance(result, Command_InstanceFind(Trunc(argc, args, 0), Trunc(argc, args, 1)));
}
// The selection is passed as the script gave it: unlike F_PositionMeeting, no Game_NamedSelection
// turns -1 and -2 into ids first.
WF_BUILTIN(F_InstancePosition) {
    Game_AnswerInstance(result, Command_InstancePosition(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1),
                                                         Trunc(argc, args, 2)));
}
WF_BUILTIN(F_InstanceNearest) {
    Game_AnswerInstance(result, Command_InstanceNearest(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1),
                                                        Trunc(argc, args, 2)));
}
WF_BUILTIN(F_InstanceFurthest) {
    Game_AnswerInstance(result, Command_InstanceFurthest(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1),
                                                         Trunc(argc, args, 2)));
}
// The command is given self for its test, so this query needs a calling instance. Without one the
// macro answers 0; -4 is the answer only when the command ran and found nothing.
WF_BUILTIN(F_InstancePlace) {
    GAME_NEEDS_SELF
    Game_AnswerInstance(result, Command_InstancePlace(AsGameInstance(self), GameArg_Float(argc, args, 0),
                                                      GameArg_Float(argc, args, 1), Trunc(argc, args, 2)));
}
WF_BUILTIN(F_InstanceSprite) {
    GAME_NEEDS_SELF
    Command_SetSprite(AsGameInstance(self), Trunc(argc, args, 0));
    Game_Answer(result, 0);
}
// This one and F_PositionChange work from a point alone, so they also run when there is no calling
// instance.
WF_BUILTIN(F_PositionDestroy) {
    Command_PositionDestroy(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1));
    Game_Answer(result, 0);
}
WF_BUILTIN(F_PositionChange) {
    Command_PositionChange(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), Trunc(argc, args, 2),
                           GameArg_Flag(argc, args, 3));
    Game_Answer(result, 0);
}
WF_BUILTIN(F_MoveSnap) {
    GAME_NEEDS_SELF
    Command_Snap(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1));
    Game_Answer(result, 0);
}
WF_BUILTIN(F_MoveTowardsPoint) {
    GAME_NEEDS_SELF
    Command_MoveTowardsPoint(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1),
                             GameArg_Float(argc, args, 2));
    Game_Answer(result, 0);
}
// The solid and all builtins of a pair share one command and differ only in its last argument,
// false for solid and true for all. The outside and bounce pairs below follow the same pattern.
WF_BUILTIN(F_MoveContactSolid) {
    GAME_NEEDS_SELF
    Command_MoveContact(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), false);
    Game_Answer(result, 0);
}
WF_BUILTIN(F_MoveContactAll) {
    GAME_NEEDS_SELF
    Command_MoveContact(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), true);
    Game_Answer(result, 0);
}
// The answer is what the command returns, where the contact and bounce builtins answer a fixed 0.
// GAME_NEEDS_SELF expands to a complete if block that returns, so the call behind it on the same
// line runs only with a self.
WF_BUILTIN(F_MoveOutsideSolid) {
    GAME_NEEDS_SELF Game_Answer(result, Command_MoveOutside(AsGameInstance(self), GameArg_Float(argc, args, 0),
                                                            GameArg_Float(argc, args, 1), false));
}
WF_BUILTIN(F_MoveOutsideAll) {
    GAME_NEEDS_SELF Game_Answer(result, Command_MoveOutside(AsGameInstance(self), GameArg_Float(argc, args, 0),
                                                            GameArg_Float(argc, args, 1), true));
}
WF_BUILTIN(F_MoveBounceSolid) {
    GAME_NEEDS_SELF
    Command_MoveBounce(AsGameInstance(self), GameArg_Flag(argc, args, 0), false);
    Game_Answer(result, 0);
}
WF_BUILTIN(F_MoveBounceAll) {
    GAME_NEEDS_SELF
    Command_MoveBounce(AsGameInstance(self), GameArg_Flag(argc, args, 0), true);
    Game_Answer(result, 0);
}
// The arguments are handed on out of order: argument 2 goes last, behind argument 3, which is
// inverted, so a value of 0.5 or more arrives as false. The 1 and 0 in between are fixed and
// cannot be set from the script.
WF_BUILTIN(F_PathStart) {
    GAME_NEEDS_SELF
    AsGameInstance(self)->StartPath(Int(argc, args, 0), GameArg_Float(argc, args, 1), 1, 0,
                                    !GameArg_Flag(argc, args, 3), Int(argc, args, 2));
    Game_Answer(result, 0);
}
// A path is ended by setting the path index to -1; no other path setting is touched here.
WF_BUILTIN(F_PathEnd) {
    GAME_NEEDS_SELF
    AsGameInstance(self)->SetPathIndex(-1);
    Game_Answer(result, 0);
}
namespace {

// Reads arguments 0 to 4, four coordinates and a flag, for both region builtins. The braces fill
// the fields by position, so this order has to match the declaration of SActivationRegion.
SActivationRegion Region(int argc, const SValue* args) {
    return {GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), GameArg_Float(argc, args, 2),
            GameArg_Float(argc, args, 3), GameArg_Flag(argc, args, 4)};
}

}  // namespace

// The activation builtins from here down never write result, so it keeps whatever value the caller
// put there.
WF_BUILTIN(F_InstanceDeactivateAll) { Instance_DeactivateAll(AsGameInstance(self), GameArg_Flag(argc, args, 0)); }
// The selection is rounded and goes along with self and other, without Game_NamedSelection being
// applied first.
WF_BUILTIN(F_InstanceDeactivateObject) {
    Instance_DeactivateSelection(AsGameInstance(self), AsGameInstance(other), Int(argc, args, 0));
}
// Argument 5 follows the five that Region reads, so adding one to Region would shift it.
WF_BUILTIN(F_InstanceDeactivateRegion) {
    Instance_DeactivateRegion(AsGameInstance(self), Region(argc, args), GameArg_Flag(argc, args, 5));
}
// Takes neither arguments nor self, so any arguments given are ignored.
WF_BUILTIN(F_InstanceActivateAll) { Instance_ActivateAll(); }
WF_BUILTIN(F_InstanceActivateObject) {
    Instance_ActivateSelection(AsGameInstance(self), AsGameInstance(other), Int(argc, args, 0));
}
WF_BUILTIN(F_InstanceActivateRegion) { Instance_ActivateRegion(Region(argc, args)); }
