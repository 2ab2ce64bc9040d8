// Tree rewriting and constant folding after parsing: var-declared names become
// local, variables with a constant instance become simple variables, operations
// on constants fold into constants, and constant case labels are marked.
#pragma once

#include <cstdint>

#include "script/Code_Tree.h"

struct SCodeSource;

// Rewrites the tree in place (built in the arena when one is given). True
// unless an error was recorded.
bool Code_Fold(const SCodeSource* code, SCodeNode* root, CCodeArena* arena = nullptr);

// Folding has a budget per game: the bytes of every string that folding makes
// (intermediate ones included) count against it, and a string that would
// pass what is left is the compile error kCodeFoldBudgetSpent. The game data
// resets it as it starts reading a data file.
constexpr int64_t kCodeFoldBudget = int64_t{1} << 28;
void Code_Fold_ResetBudget(int64_t bytes = kCodeFoldBudget);
int64_t Code_Fold_BudgetLeft();
