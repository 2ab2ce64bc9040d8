// The parser of script source: a recursive descent over the resolved symbols
// that builds a program or expression tree.
#pragma once

#include <cstdint>

#include "script/Code_Tree.h"

struct SCodeSource;

// The symbols of one code, in token order; the last one is the end symbol.
// With an arena the array is the arena's.
struct SCodeSymbolList {
    SCodeSymbol* symbols = nullptr;
    int32_t count = 0;
    CCodeArena* arena = nullptr;
};

// Most arguments a call may have.
constexpr int kCodeMaxCallArguments = 16;

// Builds a program tree into root (whose previous content is not released),
// its child arrays in the arena when one is given (see Code_Node_AddChild).
// True when no error was recorded; errors are recorded as compile errors of
// the code at the offending symbol.
bool Code_ParseProgram(const SCodeSource* code, const SCodeSymbolList* symbols, SCodeNode* root,
                       CCodeArena* arena = nullptr);

// Builds an expression tree into root; symbols after the expression are ignored.
bool Code_ParseExpression(const SCodeSource* code, const SCodeSymbolList* symbols, SCodeNode* root,
                          CCodeArena* arena = nullptr);
