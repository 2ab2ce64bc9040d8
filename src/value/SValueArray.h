// The block behind an array value: reference-counted rows of values, shared
// on assignment. A value that is not the block's owner copies the block before
// it writes to a shared one; the owner writes in place. Elements are addressed
// by one packed index row * 32000 + column (kArrayNoIndex: the whole value).
//
// Counts are exact (a row holds as many elements as its longest write asks
// for) while the memory behind rows and elements grows geometrically, so
// filling an array one element at a time is linear. The capacity of a row or
// of the row table is the size of its memory-manager block.
#pragma once

#include <cstdint>

#include "value/SValue.h"

struct SValueArrayRow {
    int32_t length;    // number of elements in this row
    SValue* elements;  // null while the row is empty
};

struct SValueArray {
    int32_t refCount;      // values referring to the block; 1 when made
    SValueArrayRow* rows;  // null while there are no rows
    SValue* owner;         // the value that may write without copying, or null
    int32_t rowCount;
};

// The record of a failed element access is g_ValueState.indexError (SValue.h).

// Splits a packed index by truncating division (so -1 is row 0, column -1).
inline int32_t ArrayIndex_Row(int32_t index) { return index / kArrayRowStride; }
inline int32_t ArrayIndex_Column(int32_t index) { return index % kArrayRowStride; }

// A new empty block: reference count 1, no rows, the given owner.
SValueArray* SValueArray_New(SValue* owner);

// A private deep copy (reference count 1, the given owner); elements are
// copied with SValue_Copy, so nested arrays are shared. Null for null.
SValueArray* SValueArray_Clone(const SValueArray* block, SValue* owner);

// Frees every element of every row, the rows and the block itself,
// whatever its reference count (SValue_Release calls it at count 0).
void SValueArray_Destroy(SValueArray* block);

// Makes row `row` exist (growing the row table) and hold at least
// `length` elements (new ones real 0). Both must be >= 0.
void SValueArray_EnsureRow(SValueArray* block, int32_t row, int32_t length);

// Reads the whole variable (kArrayNoIndex) or one element into the result.
// Out of range: the result becomes real 0, the index-error record is filled
// and the answer is false. Indexing a value that is not an array is the fatal
// error "trying to index a variable which is not an array".
bool SValue_GetElement(SValue* result, SValue* variable, int32_t index);

// Stores the value into the whole variable or one element, turning the
// variable into an array when an index is given, copying a shared block
// first when the variable is not its owner, and growing the block.
void SValue_SetElement(SValue* variable, const SValue* value, int32_t index);

// Stores into one element of the block the variable holds, in place (no
// copy-on-write), growing rows and columns. A negative row or column stores
// nothing and fills the index-error record.
void SValueArray_SetElement(SValue* variable, const SValue* value, int32_t index);
