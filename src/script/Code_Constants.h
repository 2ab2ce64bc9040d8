// The named-constant table: builtin constants, the game's and extension
// packages' constants, and the resolution of a name to a resource index or a
// constant's value.
#pragma once

#include <cstdint>

#include "value/SValue.h"

// Appends a constant, or gives the constant of that name its new value; the
// value is copied (a text or an array shared, not duplicated).
void Code_Constant_Add(const char* name, const SValue* value);
void Code_Constant_AddReal(const char* name, double value);

// Declares a game constant with the value real 0. The name is trimmed of blanks
// at both ends; an invalid name shows "Constant name <name>  is not valid." and
// answers false.
bool Code_Constant_AddUser(const char* name);

// Declares a game or extension constant with a value text: the text is
// compiled as an expression and evaluated once, against the constants declared
// so far. A text that does not compile, or whose value cannot be computed,
// gives real 0 and a line on the debug console naming the constant. Invalid
// names as Code_Constant_AddUser.
bool Code_Constant_AddUserValue(const char* name, const char* valueText);

// True for a non-empty text of letters, digits and "_" that starts with no digit.
bool Code_Constant_IsIdentifier(const char* text);

// Declares the game's constant list (names with their value texts, in order) at
// game preparation. False at the first invalid name; the later ones are not declared.
bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count);

// Resolves a name: resource lists first (see Code_ResourceFinders.h), then the
// constants from newest to oldest. On success the result (which must hold no
// text or array) receives the index as a real or a copy of the constant's value;
// otherwise it is real -1 and the answer is false.
bool Code_Constant_Resolve(const char* name, SValue* result);

// The constant set last whose name equals the text ignoring letter case, or null.
// Resource names are not searched.
const SValue* Code_Constant_FindNoCase(const char* name);

// Registers the builtin constants; the calling conventions of external
// functions only when external calls are enabled.
void Code_Constant_RegisterBuiltins(bool externalCallsEnabled = true);

// Takes the builtin constants that only external calls use (the calling
// conventions) out of the table again: the game leaves the library
// builtins out, and names them as it would any unknown name.
void Code_Constant_RemoveExternalCalls();

// Frees every name and value; the table becomes empty.
void Code_Constant_Free();

// Number of entries in the table.
int32_t Code_Constant_Count();

// Computes the value of a constant's text when folding leaves something to run
// (a call, a variable). The execution layer installs one; without it such
// texts give real 0. Answers false when the text could not be evaluated.
using CodeConstantEvaluator = bool (*)(const char* text, SValue* result);
void Code_Constant_SetEvaluator(CodeConstantEvaluator evaluator);
