// The debugger's hold on the virtual machine. While g_VMDebugChecks is set
// (breakpoints exist or a step runs), the run loop asks the debugger before
// every instruction; otherwise the loop runs without looking. The debugger
// link installs its implementation (debug/Debugger_Link.cpp).
#pragma once

#include <cstdint>

#include "foundation/Service.h"

struct SVMContext;

class IVMDebugger {
public:
    virtual ~IVMDebugger() = default;
    // Before the instruction at offset of the context's code: the debugger
    // may hold the game here (a breakpoint, the end of a step). It may stop
    // the run (the context's stopped flag).
    virtual void BeforeInstruction(SVMContext* ctx, int32_t offset) {}
    // Every 20000 checked branches of long-running code: keeps the link alive.
    virtual void LongRunTick() {}
};
extern TService<IVMDebugger> g_VMDebugger;
// Read at each resynchronisation of the run loop (calls, returns, builtins).
extern bool g_VMDebugChecks;
