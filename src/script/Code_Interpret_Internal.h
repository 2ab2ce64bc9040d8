// Helpers shared by the tree interpreter's expression and statement files:
// error recording at a node, the stack-depth guard, and variable references.
#pragma once

#include <cstdint>

#include "script/Code_Interpret.h"
#include "script/Code_Source.h"

namespace interp {

// Records the message as the code's compile error at the position (only the
// first error of a run is kept) and answers CODE_COMPLETION_ERROR.
inline int32_t Fail(const SCodeExecContext* context, int32_t position, const char* message) {
    Code_CompileErrorAt(context->code, position, message);
    return CODE_COMPLETION_ERROR;
}

// What the interpreter's runs share while they nest (a run starts others
// through script calls, which go through the scripts subsystem and back): the
// machine-stack position of the outermost level in progress, how many levels
// are in progress, and the passes of every loop so far.
struct SInterpretRuns {
    uintptr_t stackBase = 0;
    int64_t levels = 0;
    uint32_t loopPasses = 0;
};
SInterpretRuns& Runs();

// Guards one level of recursion: the interpreter's routines nest as deep as
// the tree and the script calls go, so each level checks how much machine
// stack the outermost run has used so far.
class DepthGuard {
public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    bool TooDeep() const { return m_tooDeep; }

private:
    bool m_tooDeep;
};

// A resolved variable access: scope (EVariableScope), variable id and packed
// index (kArrayNoIndex without index).
struct SVarRef {
    int32_t scope;
    int32_t id;
    int32_t index;
};

// Resolves a variable or simple-variable node: evaluates the instance and the
// index expressions and checks them. 0 or an error code.
int32_t ResolveVariable(SCodeExecContext* context, const SCodeNode* node, SVarRef* ref);

// Reads the variable into the result (released first). False when the
// variable store refused the read.
bool ReadVariable(SCodeExecContext* context, const SVarRef& ref, SValue* result);

// Stores the value. False when the store was refused (noone, a read-only
// builtin, no such instance).
bool WriteVariable(SCodeExecContext* context, const SVarRef& ref, const SValue* value);

// The "Unknown variable " error of a failed read, recorded at the position.
int32_t FailUnknownVariable(const SCodeExecContext* context, const SVarRef& ref, int32_t position);

}  // namespace interp
