// What the compiler front end knows of the code it compiles: the source text
// (compile errors quote its line and column) and whether the code is an
// expression (its errors then take the expression form). A compiled-code
// record hands one of these to each pass.
#pragma once

struct SCodeSource {
    const char* text = nullptr;  // may be null: compiled as the empty text
    bool isExpression = false;
};

#include <cstdint>

// Records a compile error of the code at a byte position of its source (only
// the first error of a compilation is kept); a null code counts as an empty program.
void Code_CompileErrorAt(const SCodeSource* code, int32_t position, const char* message);
