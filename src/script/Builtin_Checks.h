// The argument checks every builtin shares: the count a builtin takes and
// the kind of each argument, with the fault reported the way the builtin's
// group words it. Each group keeps its own texts (games and their logs see
// them), so the texts are the caller's: by default "Illegal argument count"
// and "Illegal argument type", not fatal.
#pragma once

#include <climits>

#include "script/Builtin_Args.h"

// What a failed check reports: the count and kind texts, a prefix put in
// front of either (a builtin's name, for groups that name it), and whether
// the report ends the game.
struct SArgCheckTexts {
    const char* count = "Illegal argument count";
    const char* kind = "Illegal argument type";
    bool fatal = false;
    const char* prefix = "";
};

// The kind letters of a check, one per argument. Lower case tests the whole
// kind word (a real that carries a ds_list or ds_map mark is no plain real),
// upper case the kind alone:
//   'r' a plain real   's' a string   'a' an array
//   'n' a number: a real, a 32-bit or a 64-bit integer
//   'R' a real or a 32-bit integer   'S' a string
//   'A' an array                     'I' a 64-bit integer
//   '?' anything
bool Arg_KindIs(const SValue& v, char kind);

// The count is the number of letters in `kinds` and each argument has its
// letter's kind; otherwise the fault is reported and the answer is false.
bool Arg_Check(int argc, const SValue* args, const char* kinds, const SArgCheckTexts& texts = {});

// The count alone: from `low` to `high` arguments (or exactly `count`).
bool Arg_CheckCount(int argc, int low, int high, const SArgCheckTexts& texts = {});
inline bool Arg_CheckCount(int argc, int count, const SArgCheckTexts& texts = {}) {
    return Arg_CheckCount(argc, count, count, texts);
}

// From `low` to `high` arguments, every one of the one kind letter.
bool Arg_CheckEach(int argc, const SValue* args, int low, int high, char kind, const SArgCheckTexts& texts = {});
