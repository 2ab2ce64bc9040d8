// The built routines of the "Game.." group: argument reading around the run
// commands. An instance answer is its id, or -4 (noone) when there is none.
#include "builtins/Function_Game.h"

#include "script/Builtin_Args.h"
#include "script/World_Instance.h"
#include "value/SValue.h"
#include "world/Instance_Table.h"
#include "world/Run_Commands.h"

namespace {

constexpr double kNoone = -4;

float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
int32_t Int(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
bool Flag(int argc, const SValue* args, int i) { return Arg_Flag(argc, args, i); }

void Answer(SValue* result, double value) { *result = SValue_Real(value); }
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

#define GAME_BUILTIN(name) \
    void name(SValue* result, [[maybe_unused]] CGameInstance* self, [[maybe_unused]] CGameInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)

GAME_BUILTIN(F_InstanceCreate) {
    AnswerInstance(result, Command_CreateInstance(Int(argc, args, 2), F(argc, args, 0), F(argc, args, 1)));
}
GAME_BUILTIN(F_InstanceDestroy) {
    NEEDS_SELF
    Command_DestroyInstance(self);
    Answer(result, 0);
}
GAME_BUILTIN(F_InstanceChange) {
    NEEDS_SELF
    Command_ChangeInstance(self, Int(argc, args, 0), Flag(argc, args, 1));
    Answer(result, 0);
}
GAME_BUILTIN(F_InstanceExists) { Answer(result, Command_InstanceNumber(Int(argc, args, 0)) > 0 ? 1 : 0); }
GAME_BUILTIN(F_InstanceNumber) { Answer(result, Command_InstanceNumber(Int(argc, args, 0))); }
GAME_BUILTIN(F_InstancePosition) {
    AnswerInstance(result, Command_InstancePosition(F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceNearest) {
    AnswerInstance(result, Command_InstanceNearest(F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceFurthest) {
    AnswerInstance(result, Command_InstanceFurthest(F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2)));
}
GAME_BUILTIN(F_InstancePlace) {
    NEEDS_SELF
    AnswerInstance(result, Command_InstancePlace(self, F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2)));
}
GAME_BUILTIN(F_InstanceSprite) {
    NEEDS_SELF
    Command_SetSprite(self, Int(argc, args, 0));
    Answer(result, 0);
}
GAME_BUILTIN(F_PositionDestroy) {
    Command_PositionDestroy(F(argc, args, 0), F(argc, args, 1));
    Answer(result, 0);
}
GAME_BUILTIN(F_PositionChange) {
    Command_PositionChange(F(argc, args, 0), F(argc, args, 1), Int(argc, args, 2), Flag(argc, args, 3));
    Answer(result, 0);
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
GAME_BUILTIN(F_PathStart) {
    NEEDS_SELF
    self->StartPath(Int(argc, args, 0), F(argc, args, 1), 1, 0, !Flag(argc, args, 3), Int(argc, args, 2));
    Answer(result, 0);
}
GAME_BUILTIN(F_PathEnd) {
    NEEDS_SELF
    self->i_pathindex = -1;
    Answer(result, 0);
}
GAME_BUILTIN(F_RoomGoto) {
    Command_GotoRoom(Int(argc, args, 0));
    Answer(result, 0);
}
GAME_BUILTIN(F_RoomGotoPrevious) {
    Command_GotoPreviousRoom();
    Answer(result, 0);
}
GAME_BUILTIN(F_RoomGotoNext) {
    Command_GotoNextRoom();
    Answer(result, 0);
}
GAME_BUILTIN(F_RoomRestart) {
    Command_RestartRoom();
    Answer(result, 0);
}
GAME_BUILTIN(F_GameEnd) {
    Command_EndGame();
    Answer(result, 0);
}
GAME_BUILTIN(F_GameRestart) {
    Command_RestartGame();
    Answer(result, 0);
}
