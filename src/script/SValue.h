// The one value type of game code: every variable slot, builtin argument and
// result, array element, named constant, VM operand and ds_* cell holds one.
#pragma once

#include <cstdint>

struct SValueArray;
class IBuffer;
struct tagIConsole;

enum ESValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_PTR = 6,
};

enum ESValueFlag : uint32_t {
    VALUE_FLAG_DS_LIST = 0x40000000u,  // the real is the id of a nested ds_list
    VALUE_FLAG_DS_MAP = 0x80000000u,   // the real is the id of a nested ds_map
};

constexpr uint32_t kValueKindMask = 0x00FFFFFFu;

struct SValue {
    union {
        double real;
        char* str;
        SValueArray* arr;
        int64_t i64;
        int32_t i32;
        void* ptr;
    };
    uint32_t kind;  // low 24 bits ESValueKind, bits 30-31 ESValueFlag

    uint32_t Kind() const { return kind & kValueKindMask; }
};

// Packed array index row * 32000 + column; this value means "no index".
constexpr int32_t kArrayNoIndex = INT32_MIN;
constexpr int32_t kArrayRowStride = 32000;
