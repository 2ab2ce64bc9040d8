// Tree rewriting and constant folding after parsing: var-declared names become
// local, variables with a constant instance become simple variables, operations
// on constants fold into constants, and constant case labels are marked.
#pragma once

#include "script/Code_Tree.h"

struct SCodeSource;

// Rewrites the tree in place (built in the arena when one is given). True
// unless an error was recorded.
bool Code_Fold(const SCodeSource* code, SCodeNode* root, CCodeArena* arena = nullptr);
