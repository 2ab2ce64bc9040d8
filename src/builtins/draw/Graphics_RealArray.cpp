/*
 * Fills a fresh one-row array block from plain doubles, and only then frees the result's old value
 * and hands the block over.
 */
#include "builtins/draw/Graphics_RealArray.h"

#include "value/SValueArray.h"

void Graphics_MakeRealArray(SValue* result, const double* values, int count) {
    SValueArray* block = SValueArray_New(nullptr);  // the variable it goes to becomes its owner
    SValueArray_EnsureRow(block, 0, count);
    for (int i = 0; i < count; ++i) block->rows[0].elements[i] = SValue_Real(values[i]);
    SValue_Free(result);
    result->kind = VALUE_ARRAY;
    result->arr = block;
}
