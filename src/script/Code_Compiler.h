// The compiler front end as one call: lexer, name resolution, parser, and
// tree rewriting with constant folding, over one source text.
#pragma once

#include "script/Code_Source.h"
#include "script/Code_Tree.h"
#include "value/SValue.h"

// Compiles the code's text into root as a program or, for an expression code,
// an expression. root's previous content is not released; on failure it may
// hold a partial tree, which the caller releases with Code_Tree_Free. Errors
// are recorded as compile errors of the code. Tokens and symbols are freed in
// every case.
bool Code_CompileTree(const SCodeSource* code, SCodeNode* root);

// The same with the tokens, the symbols and the tree's child arrays in the
// arena: the tree is released with Code_Tree_Release(root, arena) while the
// arena lives.
bool Code_CompileTreeIn(const SCodeSource* code, SCodeNode* root, CCodeArena* arena);

// Compiles a text as an expression on its own. True when it folds to a single
// constant, whose value (owned by the caller) goes to result; false when the
// text does not compile or its value needs running code.
bool Code_CompileConstantExpression(const char* text, SValue* result);
