/*
 * Defines the pools and empties them; each block record returns to null and zero, so a second call
 * frees nothing twice.
 */
#include "script/VM_StackPools.h"

#include <cstdlib>

SVMStackBlock g_VMStacks[kVMMaxNesting];
std::vector<CVariableList*> g_VMLocalsPool;
int32_t g_VMLocalsCount = 0;

void VM_FreeStackPools() {
    for (SVMStackBlock& b : g_VMStacks) {
        std::free(b.block);
        b = SVMStackBlock{};
    }
    for (CVariableList* l : g_VMLocalsPool) delete l;
    g_VMLocalsPool.clear();
    g_VMLocalsCount = 0;
}
