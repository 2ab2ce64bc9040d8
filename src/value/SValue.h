// The one value type of game code: every variable slot, builtin argument and
// result, array element, named constant, VM operand and ds_* cell holds one.
//
// Ownership: a string payload is a text block that its values share: copying
// a value adds a holder to the block (so reading a long text costs what a
// short one does), releasing drops one, and the last holder frees it. A text
// that several values hold is never changed in place; whoever changes one
// (appending) takes a copy of its own first. A text that is not a block of
// the memory manager (borrowed) is copied. A null text is a legal, empty
// string. An array
// payload is a reference to a shared, reference-counted SValueArray block
// (see SValueArray.h). Every other kind is plain data. An all-zero value is
// the real 0; a freed value is undefined with a null payload.
#pragma once

#include <cstddef>
#include <cstdint>

struct SValueArray;
class IBuffer;
class CWalkBudget;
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

// ---------------------------------------------------------------------------
// Texts inside values: every text a value owns is made and freed with these
// (memory-manager blocks; a null text stays null).
char* VM_StrDup(const char* text);
void VM_Free(void* block);
// The text for another value: the same block with one more holder for a
// text block of the memory manager, else a new copy (null stays null).
char* VM_StrShare(const char* text);

// The length of a text a value owns: read from its block when the block
// records it (texts made by VM_StrDup or grown by SValue_AppendString), else
// measured. 0 for a null text.
size_t VM_TextLength(const char* text);

// What the last failed element access asked for; read by the virtual machine
// for its "Variable Index [%d,%d] out of range [%d,%d]" messages.
struct SArrayIndexError {
    bool failed;        // the index-error flag
    int32_t row;        // row asked for
    int32_t column;     // column asked for
    int32_t rowCount;   // the array's row count (0 without array or block)
    int32_t rowLength;  // the asked row's length, -1 when that row does not exist
};

// The values' run-time state: the real epsilon (reals closer than it compare
// equal in SValue_Equal and the virtual machine's comparisons; 0.00001 at
// start, math_set_epsilon sets it) and the record of the last failed element
// access. Values are compared and indexed everywhere, with no place to pass
// it.
struct SValueState {
    double realEpsilon = 0.00001;
    SArrayIndexError indexError = {false, 0, 0, 0, 0};
};
extern SValueState g_ValueState;

// ---------------------------------------------------------------------------
// Core operations. Each accepts every kind; an array value with a null block
// is copied and released as a plain null.

// The destination takes the source's whole kind word and a copy of its payload:
// a string is shared (VM_StrShare), an array shared (reference count + 1; an ownerless
// block gets the destination as owner). The destination's previous content is
// not released: callers release it first.
void SValue_Copy(SValue* dest, const SValue* src);

// Drops what the payload holds (frees a text, drops an array reference,
// freeing the block with its elements at the last one). The kind word stays.
void SValue_Release(SValue* value);

// SValue_Release, then the value becomes undefined with a null payload.
void SValue_Free(SValue* value);

// Deep assignment into a slot that holds no array: texts are shared (the
// destination's previous text released), arrays are cloned privately with the
// destination as owner.
void SValue_Assign(SValue* dest, const SValue* src);

// Appends a text to a string value in place: its block grows geometrically
// (so building a text by appending is linear) and records its length. A null
// text becomes an empty one first; a text other values share is copied
// first. The text appended may be the value's own.
void SValue_AppendString(SValue* value, const char* text, size_t length);

// Convenience constructors of plain values (no ownership to manage).
inline SValue SValue_Real(double d) {
    SValue v;
    v.real = d;
    v.kind = VALUE_REAL;
    return v;
}
inline SValue SValue_Int32(int32_t i) {
    SValue v;
    v.i64 = 0;
    v.i32 = i;
    v.kind = VALUE_INT32;
    return v;
}
inline SValue SValue_Int64(int64_t i) {
    SValue v;
    v.i64 = i;
    v.kind = VALUE_INT64;
    return v;
}
inline SValue SValue_Pointer(void* p) {
    SValue v;
    v.ptr = p;
    v.kind = VALUE_PTR;
    return v;
}
inline SValue SValue_Undefined() {
    SValue v;
    v.ptr = nullptr;
    v.kind = VALUE_UNDEFINED;
    return v;
}

// Releases the value, then makes it a string holding a new copy of the text
// (null stays a null text).
void SValue_SetString(SValue* value, const char* text);

// Releases the value, then makes it the given real (marks dropped).
void SValue_SetReal(SValue* value, double d);

// ---------------------------------------------------------------------------
// Text form. The growable text is a write cursor, the start of its
// memory-manager block and the block's capacity in bytes; it is always
// NUL-terminated behind the cursor. All three may start null/0.
//   real: "NaN", an integral real in range as "%lld", else "%.2f"
//   string: the text; array: "{ { 1,2 }, { 3 },  }" style; int64 "%lld";
//   int32 "%d"; undefined "undefined"; pointer "%p".
// Numbers are formatted without the C locale. An array inside itself, or
// nested 64 deep, is written "{ ... }" (so is it in the debug form).
// The walk spends from the budget given (its own when null) and stops once
// it is spent (SValue_Walk.h): false then, with part of the text written.
bool SValue_AppendText(char** cursor, char** start, size_t* capacity, const SValue* value,
                       CWalkBudget* budget = nullptr);
// The text form of a value as a new block sized to fit ("" when empty, and
// "" with the refusal reported when the walk passes its budget).
char* SValue_ToNewString(const SValue* value);

// Appends a raw text to a growable text as above.
void Text_Append(char** cursor, char** start, size_t* capacity, const char* text, size_t length);

// ---------------------------------------------------------------------------
// Numeric conversions. A kind that cannot convert is the fatal runtime error
// "%s argument incorrect type" with the running builtin's name; the result is
// then 0 (null). Texts are parsed without the C locale: decimal for the real
// and the 64-bit integer, hexadecimal ("0x" accepted) for the pointer.
double SValue_ToReal(const SValue* value);
int64_t SValue_ToInt64(const SValue* value);
void* SValue_ToPointer(const SValue* value);

// Truncation toward zero of a real to a 64-bit integer. NaN and reals beyond
// the 64-bit range give INT64_MIN (what the processor's conversion gives).
int64_t Real_TruncToInt64(double d);

// Equality: kinds (low 24 bits) must match; reals within the real epsilon,
// texts byte for byte (null equals only null), arrays never, int64 and
// pointers all their bits, int32 32 bits, undefined always.
bool SValue_Equal(const SValue* a, const SValue* b);

// Writes the debug form of a value through the console's formatted output;
// past 64 Ki units of work (SValue_Walk.h) it is cut with " ... " (not
// reported: error reports print every variable this way).
void SValue_Print(tagIConsole* console, const SValue* value);

// ---------------------------------------------------------------------------
// Binary form (saved games): the whole kind word as signed 32-bit, then the
// payload: real (marks or not) a 64-bit float, string a text, array its row
// count and per row its length and elements, int64 a 64-bit integer, int32 a
// signed 32-bit integer; undefined and pointer nothing. An array inside
// itself, or nested 1000 deep, is written as undefined (with a warning).
// The walk spends from the budget given (its own when null): false once it
// is spent, the form then cut off (the caller abandons what it wrote and
// refuses the request).
bool SValue_Serialise(const SValue* value, IBuffer* buffer, CWalkBudget* budget = nullptr);

// Reads the binary form into a value that holds no text or array. Answers
// false (the value then undefined) for a malformed or cut-off form.
bool SValue_Deserialise(SValue* value, IBuffer* buffer);
