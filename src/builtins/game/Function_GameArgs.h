// The argument and answer conventions of the routines of the "Game.." group:
// coordinates in single precision, flags on from 0.5, the selection values
// that name self and other, and an instance answered by its id or by -4
// (noone).
#pragma once

#include <cstdint>

#include "script/Builtin_Args.h"
#include "value/SValue.h"
#include "world/instances/World_Instance.h"

constexpr int32_t kSelectSelf = -1;
constexpr int32_t kSelectOther = -2;
constexpr int32_t kSelectNoone = -4;

inline float GameArg_Float(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
inline bool GameArg_Flag(int argc, const SValue* args, int i) { return Arg_FlagAtLeast(argc, args, i); }

inline void Game_Answer(SValue* result, double value) { *result = SValue_Real(value); }
inline void Game_AnswerInstance(SValue* result, const CGameInstance* instance) {
    Game_Answer(result, instance != nullptr ? double(instance->i_id) : double(kSelectNoone));
}

// -1 and -2 become the ids of self and other; without that instance the
// selection selects nothing.
inline int32_t Game_NamedSelection(int32_t selection, const CGameInstance* self, const CGameInstance* other) {
    if (selection == kSelectSelf) return self != nullptr ? self->i_id : kSelectNoone;
    if (selection == kSelectOther) return other != nullptr ? other->i_id : kSelectNoone;
    return selection;
}

// A builtin that acts on self answers 0 and does nothing without one.
#define GAME_NEEDS_SELF         \
    if (self == nullptr) {      \
        Game_Answer(result, 0); \
        return;                 \
    }
