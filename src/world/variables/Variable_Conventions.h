// The conventions every builtin-variable routine follows: an assigned value
// read as a real (non-numeric values read 0), narrowed to a 32-bit float or
// rounded to an integer with halves to even, flags, texts, and the index of
// the eight background and view slots.
#pragma once

#include <cstdint>

#include "script/Builtin_Args.h"
#include "value/SValue.h"

namespace var {

inline double Real(const SValue* v) { return Arg_Real(1, v, 0); }
inline float Narrow(const SValue* v) { return static_cast<float>(Real(v)); }
inline int32_t Round(const SValue* v) { return Real_RoundEven32(Real(v)); }
// A flag: true when the rounded value is at least 1.
inline bool Flag(const SValue* v) { return Round(v) >= 1; }
// The text of a string value; null for any other value.
inline const char* Text(const SValue* v) { return v->Kind() == VALUE_STRING ? v->str : nullptr; }

inline bool Put(SValue* result, double d) {
    *result = SValue_Real(d);
    return true;
}
// A fresh copy of the text (null reads as the empty string).
inline bool PutText(SValue* result, const char* text) {
    SValue_SetString(result, text);
    return true;
}

// Slots 0..7 of the backgrounds and views: any other index is slot 0.
inline int Slot(int index) { return index >= 0 && index < 8 ? index : 0; }

}  // namespace var
