// The argument conventions every builtin shares: kind tests on the whole kind
// word, direct reads that never fail, and the conversions of reals into
// integers (rounding with halves to the even neighbour, or truncation toward
// zero where a builtin's family truncates), and 1-based character positions.
//
// The direct reads take the argument count, so a routine called with fewer
// arguments than it reads gets the neutral value (0, "") instead of reading
// past the arguments. For reads that end the game on a wrong kind, use the
// Arg_Get* readers of script/Builtin_Functions.h.
#pragma once

#include <cstdint>

#include "value/SValue.h"

// Reals into integers. NaN and values outside the integer's range give the
// smallest integer (-2147483648, or the 64-bit one), as the processor's own
// conversion does.
int32_t Real_RoundEven32(double d);  // nearest, halves to the even neighbour
int32_t Real_Trunc32(double d);      // toward zero
int64_t Real_Trunc64(double d);      // toward zero

// Kind tests on the whole 32-bit kind word: a real that carries a ds_list or
// ds_map mark is not a plain real. False for an argument that is not there.
bool Arg_IsReal(int argc, const SValue* args, int i);
bool Arg_IsString(int argc, const SValue* args, int i);

// Direct reads without a kind test: the numeric kinds (real, 32-bit and
// 64-bit integers) as a real, anything else or a missing argument 0. Read
// in line, every kind: a routine that reads only reals then calls nothing,
// and keeps no registers of its caller's on the stack.
inline double Arg_NumberAsReal(const SValue& a) {
    switch (a.Kind()) {
        case VALUE_REAL: return a.real;
        case VALUE_INT32: return static_cast<double>(a.i32);
        case VALUE_INT64: return static_cast<double>(a.i64);
        default: return 0.0;
    }
}
inline double Arg_Real(int argc, const SValue* args, int i) {
    if (i < 0 || i >= argc) return 0.0;
    const SValue& a = args[i];
    if (a.Kind() == VALUE_REAL) [[likely]]
        return a.real;
    return Arg_NumberAsReal(a);
}
// Arg_Real rounded with halves to even, or truncated toward zero.
int32_t Arg_Round(int argc, const SValue* args, int i);
int32_t Arg_Trunc(int argc, const SValue* args, int i);
// On/off arguments, read as Arg_Real: a flag is true above 0.5; the flags
// whose builtins count exactly 0.5 as on (the actions', and those their
// builtins mark so) are true at 0.5 or more.
bool Arg_Flag(int argc, const SValue* args, int i);
bool Arg_FlagAtLeast(int argc, const SValue* args, int i);
// script_execute counts the script among at most 16 arguments: it passes at
// most 15 on, and drops any more.
constexpr int kScriptExecuteMaxArguments = 15;
// The text of a string argument; "" for any other kind or a missing argument.
const char* Arg_Text(int argc, const SValue* args, int i);

// The byte offset of a 1-based character position in UTF-8 text: position 1
// (or anything below it) is offset 0; a position past the end is the offset
// of the terminator. Only lead bytes are looked at, and the walk never steps
// past the terminator.
int Text_CharOffset(const char* text, int position);
