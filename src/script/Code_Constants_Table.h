// The builtin named constants as data: every constant of the system with its
// value, in registration order.
#pragma once

#include <cstdint>

enum ECodeConstantStep : int8_t {
    CONSTANT_VALUE = 0,  // the value is given
    CONSTANT_UP = 1,     // one more than the previous entry
    CONSTANT_DOWN = -1,  // one less than the previous entry
};

struct SBuiltinConstant {
    const char* name;
    double value;        // used when step is CONSTANT_VALUE
    int8_t step;         // ECodeConstantStep
    bool externalCalls;  // registered only while external calls are enabled
};

// The table and its length.
extern const SBuiltinConstant g_BuiltinConstants[];
extern const int g_BuiltinConstantCount;
