// Operators of game code applied to constant values: used by constant folding
// and by the tree interpreter. The virtual machine has its own handlers with
// their own type rules; the two are not expected to agree in every case.
#pragma once

#include <climits>
#include <cstdint>

#include "script/Code_Token.h"
#include "value/SValue.h"

struct SCodeSource;

// Applies a unary operator (TOKEN_NOT, TOKEN_PLUS, TOKEN_MINUS, TOKEN_BIT_NOT)
// to the value in place. On failure the message is recorded as a compile
// error of the code at the position, the value is left as it was and the
// answer is false.
bool Code_Operator_Unary(const SCodeSource* code, int32_t position, int32_t op, SValue* value);

// Applies a binary operator (a token kind: comparisons, logic, arithmetic,
// bitwise, shifts) to left and right; the result replaces left, right is left
// as it was. A string result longer than maxString bytes fails (folding
// passes what is left of its budget). Failure as above.
bool Code_Operator_Binary(const SCodeSource* code, int32_t position, int32_t op, SValue* left, const SValue* right,
                          int64_t maxString = INT64_MAX);

// The same two operations with the message handed back instead of recorded:
// *message is set to a static text on failure.
bool Code_Operator_UnaryValue(int32_t op, SValue* value, const char** message);
bool Code_Operator_BinaryValue(int32_t op, SValue* left, const SValue* right, const char** message,
                               int64_t maxString = INT64_MAX);

// A real rounded to the nearest 32-bit integer, halves to even; NaN and reals
// outside the 32-bit range give INT32_MIN (the processor's "indefinite" value).
int32_t Code_RoundToInt32(double value);

// A real truncated toward zero; NaN and out-of-range reals give INT32_MIN.
int32_t Code_TruncToInt32(double value);

// Longest text that + or * on strings may produce here.
constexpr int64_t kCodeMaxFoldedString = int64_t{1} << 28;
// The failure of a string that fits that length but not the maxString given.
constexpr const char* kCodeFoldBudgetSpent =
    "String too long: strings folded from constants pass 268435456 bytes in all.";
