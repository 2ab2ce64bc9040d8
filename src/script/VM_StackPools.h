// The virtual machine's pools, kept for reuse between runs: one operand-stack
// block per nesting level of runs, and the local-variable lists of runs and
// script calls.
#pragma once

#include <cstdint>
#include <vector>

#include "script/VM_Exec.h"
#include "script/Variable_Main.h"

struct SVMStackBlock {
    uint8_t* block = nullptr;
    int32_t size = 0;
};
extern SVMStackBlock g_VMStacks[kVMMaxNesting];

// Local-variable lists, one per nesting level of runs and script calls.
extern std::vector<CVariableList*> g_VMLocalsPool;
extern int32_t g_VMLocalsCount;

// The next local list of the pool, emptied.
inline CVariableList* VM_PoolPushLocals() {
    if (g_VMLocalsCount == static_cast<int32_t>(g_VMLocalsPool.size())) [[unlikely]]
        g_VMLocalsPool.push_back(new CVariableList());
    CVariableList* list = g_VMLocalsPool[g_VMLocalsCount++];
    if (list->Count() > 0) list->Clear();
    return list;
}

// Gives the innermost local list back, emptied.
inline void VM_PoolPopLocals() {
    if (g_VMLocalsCount > 0) [[likely]] {
        CVariableList* list = g_VMLocalsPool[--g_VMLocalsCount];
        if (list->Count() > 0) list->Clear();
    }
}

// Frees every block and list of the pools (VM_Shutdown).
void VM_FreeStackPools();
