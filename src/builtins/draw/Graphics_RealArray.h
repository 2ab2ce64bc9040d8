// Builtin results that are arrays of reals.
#pragma once

#include "value/SValue.h"

// Makes the result (what it held is freed) a new array value of one row
// holding the `count` reals in order; the result owns the block.
void Graphics_MakeRealArray(SValue* result, const double* values, int count);
