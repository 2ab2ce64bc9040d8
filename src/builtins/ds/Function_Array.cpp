// Type tests and the array functions of the "Math.." group. The array
// functions write straight into the block the first argument refers to (no
// copy-on-write): every value sharing the block, the caller's variable among
// them, sees the change.
#include "builtins/math/Function_Math.h"
#include "script/Builtin_Args.h"
#include "value/SValueArray.h"

namespace {

// The tests compare the whole kind word, marks included: a real carrying a
// ds_list or ds_map mark is not a real here.
void KindIs(SValue* result, int argc, const SValue* args, uint32_t kind) {
    *result = SValue_Real(argc >= 1 && args[0].kind == kind ? 1.0 : 0.0);
}

// The kind words that only these tests name.
constexpr uint32_t kKindVec = 7;
constexpr uint32_t kKindMatrix = 8;

// The checks of most array functions: the registered argument count, and a
// first argument that is an array holding a block.
bool ArrayCall(int argc, const SValue* args, int count) {
    return argc == count && args[0].Kind() == VALUE_ARRAY && args[0].arr != nullptr;
}

// The packed index of [row][column], or false when it addresses nothing: a
// negative row or column, or a row beyond what a packed index can hold.
bool PackIndex(int32_t row, int32_t column, int32_t* index) {
    const int64_t packed = static_cast<int64_t>(row) * kArrayRowStride + column;
    if (row < 0 || column < 0 || packed > INT32_MAX) return false;
    *index = static_cast<int32_t>(packed);
    return true;
}

// The packed index of a one-dimensional index (row i div 32000, column
// i mod 32000); false when it addresses nothing.
bool OneDimIndex(int32_t i, int32_t* index) {
    if (i < 0) return false;
    *index = i;
    return true;
}

// A copy of the element at the index into the result; real 0 (as the result
// starts) when the index addresses nothing or lies outside the array.
void Read(SValue* result, SValue* array, bool valid, int32_t index) {
    if (!valid) return;
    // An out-of-range read is not an error of the caller's code here: the
    // record the virtual machine reads for its own messages is left alone.
    const SArrayIndexError saved = g_ValueState.indexError;
    if (!SValue_GetElement(result, array, index)) g_ValueState.indexError = saved;
}

void Write(SValue* array, bool valid, int32_t index, const SValue* value) {
    if (valid) SValueArray_SetElement(array, value, index);
}

// The forms of a store: plain (result 0), pre (the stored value), post (the
// element's old value). An index that addresses nothing stores nothing and
// answers real 0.
enum class EStore { Plain, Pre, Post };

void Store(SValue* result, SValue* array, bool valid, int32_t index, const SValue* value, EStore form) {
    if (form == EStore::Post) Read(result, array, valid, index);
    Write(array, valid, index, value);
    if (form == EStore::Pre && valid) SValue_Copy(result, value);
}

// array_set, array_set_pre, array_set_post: (array, index, value).
void Store1D(SValue* result, int argc, SValue* args, EStore form) {
    // Only the post form checks nothing in particular; it too needs an array
    // with a block to store into.
    const bool checked = form == EStore::Post ? argc >= 3 && args[0].Kind() == VALUE_ARRAY && args[0].arr != nullptr
                                              : ArrayCall(argc, args, 3);
    if (!checked) return;
    int32_t index = 0;
    const bool valid = OneDimIndex(Arg_GetInt32(args, 1), &index);
    Store(result, &args[0], valid, index, &args[2], form);
}

// array_set_2D and its pre and post forms: (array, row, column, value).
void Store2D(SValue* result, int argc, SValue* args, EStore form) {
    if (!ArrayCall(argc, args, 4)) return;
    int32_t index = 0;
    const bool valid = PackIndex(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index);
    Store(result, &args[0], valid, index, &args[3], form);
}

}  // namespace

void F_IsReal(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_REAL);
}
void F_IsString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_STRING);
}
void F_IsArray(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_ARRAY);
}
void F_IsUndefined(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_UNDEFINED);
}
void F_IsInt32(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_INT32);
}
void F_IsInt64(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, VALUE_INT64);
}
void F_IsPtr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { KindIs(result, argc, args, VALUE_PTR); }
void F_IsVec3(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { KindIs(result, argc, args, kKindVec); }
void F_IsVec4(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { KindIs(result, argc, args, kKindVec); }
void F_IsMatrix(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    KindIs(result, argc, args, kKindMatrix);
}

void F_ArrayLength1D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY || args[0].arr == nullptr || args[0].arr->rowCount == 0) return;
    *result = SValue_Real(args[0].arr->rows[0].length);
}

void F_ArrayLength2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (!ArrayCall(argc, args, 2) || !Arg_IsReal(argc, args, 1)) return;
    const SValueArray* block = args[0].arr;
    const int32_t row = Arg_GetInt32(args, 1);
    if (row >= 0 && row < block->rowCount) *result = SValue_Real(block->rows[row].length);
}

void F_ArrayHeight2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (ArrayCall(argc, args, 1)) *result = SValue_Real(args[0].arr->rowCount);
}

void F_ArrayGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (!ArrayCall(argc, args, 2)) return;
    int32_t index = 0;
    const bool valid = OneDimIndex(Arg_GetInt32(args, 1), &index);
    Read(result, &args[0], valid, index);
}

void F_ArraySet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store1D(result, argc, args, EStore::Plain);
}
void F_ArraySetPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store1D(result, argc, args, EStore::Pre);
}
void F_ArraySetPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store1D(result, argc, args, EStore::Post);
}

void F_ArrayGet2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (!ArrayCall(argc, args, 3)) return;
    int32_t index = 0;
    const bool valid = PackIndex(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index);
    Read(result, &args[0], valid, index);
}

void F_ArraySet2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store2D(result, argc, args, EStore::Plain);
}
void F_ArraySet2DPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store2D(result, argc, args, EStore::Pre);
}
void F_ArraySet2DPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Store2D(result, argc, args, EStore::Post);
}
