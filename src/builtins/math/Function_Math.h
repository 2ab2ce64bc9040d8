// The routines of the "Math.." group that live beside its table
// (Function_Math.cpp, which holds the maths routines itself): type tests and
// array functions (Function_Array.cpp), conversions and the string functions
// (Function_String.cpp).
#pragma once

#include "script/Builtin_Functions.h"

// Type tests and arrays (Function_Array.cpp).
void F_IsReal(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// The return type is void, so an answer travels back through result, while the inputs are the argc
// consecutive values that start at args. With argc of 2 the valid entries are args[0] and args[1],
// so the count has to be tested before an optional argument is read.
void F_IsString(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsArray(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsUndefined(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsInt32(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsInt64(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsPtr(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsVec3(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsVec4(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_IsMatrix(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// An array comes in as a plain SValue within args, not as a parameter of its own. The compiler
// therefore cannot tell an array from a number or a text here, and what a value holds is known
// only at run time.
void F_ArrayLength1D(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArrayLength2D(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArrayHeight2D(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArrayGet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// The setters and getters share one function type, so swapping two of them in a table of function
// pointers still compiles. Check the pairing of name and routine by eye when an entry is added or
// moved.
void F_ArraySet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArraySetPre(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArraySetPost(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArrayGet2D(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArraySet2D(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArraySet2DPre(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ArraySet2DPost(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// Conversions, characters and strings (Function_String.cpp).
void F_Real(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Parameter types here must match the definition exactly. C++ takes a differing list as a separate
// overload, so a mismatch is not reported at this line and shows up only at link time, when
// something uses the undefined one.
void F_String(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Int64(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Ptr(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringFormat(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Chr(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_AnsiChar(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Ord(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringLength(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringPos(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringCopy(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringCharAt(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringOrdAt(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringByteLength(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringByteAt(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Neither result nor args is const, so the signature allows a routine to change the caller's
// argument values. C++ code that calls one directly should not count on args being unchanged
// afterwards.
void F_StringSetByteAt(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringDelete(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringInsert(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringLower(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringUpper(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringRepeat(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringLetters(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringDigits(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringLettersDigits(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringReplace(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringReplaceAll(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_StringCount(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
