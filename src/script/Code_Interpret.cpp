// The tree interpreter, part one: the entry of a run, the stack-depth guard,
// expressions, variable access and calls. Statements are in
// Code_Interpret_Statements.cpp.
#include "script/Code_Interpret.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/Builtin_Functions.h"
#include "script/Builtin_Table.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret_Internal.h"
#include "script/Code_Main.h"
#include "script/Code_Operators.h"
#include "script/Code_Parse.h"
#include "script/Code_Source.h"
#include "script/Variable_Main.h"

namespace {

// One instance serves all the runs in progress, nested ones included: a script called from a run
// enters Code_Interpret again and goes on counting levels and stack use from the outermost run's
// base.
interp::SInterpretRuns s_runs;

// The address of the current frame stands in for the stack pointer. It need only be roughly right,
// because it is compared with a budget of 4 MiB.
uintptr_t StackPosition() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

void SetUndefined(SValue* value) { SValue_Free(value); }

// Releases what the value held before overwriting kind and payload, so it must only be given an
// initialised value; a string or array still in it would otherwise be lost.
void SetReal(SValue* value, double d) {
    SValue_Release(value);
    value->kind = VALUE_REAL;
    value->real = d;
}

}  // namespace

TService<ICodeInterpretHost> g_CodeInterpretHost;

namespace interp {

SInterpretRuns& Runs() { return s_runs; }

// The outermost level, the one that finds the count at 0, sets the base anew, so a later run
// started from another stack depth is measured from its own start. The difference is taken in
// whichever direction is positive, so it works whether the stack grows up or down. Limiting bytes
// rather than levels also counts the frames of scripts and builtins in between.
DepthGuard::DepthGuard() {
    const uintptr_t here = StackPosition();
    if (s_runs.levels++ == 0) s_runs.stackBase = here;
    const uintptr_t used = here > s_runs.stackBase ? here - s_runs.stackBase : s_runs.stackBase - here;
    m_tooDeep = used > kCodeInterpretStackBudget;
}

// Runs for a level that was too deep as well, since its constructor counted it too. The count must
// get back to 0, or the next outermost run would keep an old base.
DepthGuard::~DepthGuard() { --s_runs.levels; }

// ---------------------------------------------------------------------------
// Variables

namespace {

// Checks an evaluated array index: 0 and the index, or an error code.
int32_t CheckIndex(const SCodeExecContext* context, const SCodeNode* child, const SValue& value, int32_t* index) {
    // A NaN passes neither bound; it is no index at all.
    if (value.Kind() != VALUE_REAL || std::isnan(value.real)) {
        return Fail(context, child->position, "Wrong type of array index");
    }
    if (value.real < 0) return Fail(context, child->position, "Negative array index");
    // The bound is the same stride that packs two indices into one number. Keeping each index
    // below it is what stops the column of one row from running into the next row.
    if (value.real >= kArrayRowStride) return Fail(context, child->position, "Array index >= 32000");
    *index = static_cast<int32_t>(value.real);  // truncated toward zero
    return CODE_COMPLETION_NORMAL;
}

// Creates the list on first use and leaves it in the context, whose owner Code_Interpret deletes
// it after the run. A run that touches no local variable never allocates one.
CVariableList* Locals(SCodeExecContext* context) {
    if (context->locals == nullptr) context->locals = new CVariableList;
    return context->locals;
}

}  // namespace

// A simple variable carries its scope in the node. Otherwise child 0 is the instance expression
// and children 1 and 2 are the indices, evaluated in that order, so side effects in them happen
// from left to right. The reference is complete only when the answer is CODE_COMPLETION_NORMAL.
// Resolving apart from reading and writing lets a compound assignment do both while evaluating
// these expressions once.
int32_t ResolveVariable(SCodeExecContext* context, const SCodeNode* node, SVarRef* ref) {
    ref->id = node->op;
    ref->index = kArrayNoIndex;
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        ref->scope = node->scope;
        return CODE_COMPLETION_NORMAL;
    }
    if (node->count < 1 || node->count > 3) {
        return Fail(context, node->position, "Only 1- and 2-dimensional arrays are supported.");
    }

    SValue value = SValue_Undefined();
    int32_t rc = Code_EvalExpression(context, &node->children[0], &value);
    if (rc != CODE_COMPLETION_NORMAL) {
        SValue_Free(&value);
        return rc;
    }
    if (value.Kind() != VALUE_REAL) {
        SValue_Free(&value);
        return Fail(context, node->children[0].position, "Wrong type of variable index");
    }
    // The instance is rounded, whereas CheckIndex truncates: 2.7 means 3 here but 2 as an array
    // index.
    ref->scope = Code_RoundToInt32(value.real);

    int32_t packed = 0;
    for (int32_t i = 1; i < node->count; ++i) {
        const SCodeNode* child = &node->children[i];
        rc = Code_EvalExpression(context, child, &value);
        int32_t index = 0;
        if (rc == CODE_COMPLETION_NORMAL) rc = CheckIndex(context, child, value, &index);
        if (rc != CODE_COMPLETION_NORMAL) {
            SValue_Free(&value);
            return rc;
        }
        // The first index is taken as it is and the second is added below it. With the stride of
        // 32000 that the error text names, indices 2 and 5 pack to 2 * 32000 + 5 = 64005. The
        // largest pair, 31999 and 31999, gives 1023999999, which still fits in 32 bits.
        packed = i == 1 ? index : packed * kArrayRowStride + index;
    }
    SValue_Free(&value);
    // Without an index expression the reference keeps kArrayNoIndex, which is distinct from index
    // 0 and also decides the wording in FailUnknownVariable.
    if (node->count > 1) ref->index = packed;
    return CODE_COMPLETION_NORMAL;
}

bool ReadVariable(SCodeExecContext* context, const SVarRef& ref, SValue* result) {
    SetReal(result, 0.0);  // builtin getters expect a cleared result
    switch (ref.scope) {
        case SCOPE_LOCAL:
            // A run that has written no local yet reads from an empty list, so a
            // declared local that was never set reads as any unset variable does.
            return Locals(context)->Get(ref.id, ref.index, result);
        case SCOPE_NOT_SPECIFIED:
            // A name declared global wins over a variable of self. WriteVariable makes the same
            // choice in the same order; if the two differed, a compound assignment would read one
            // variable and store into another.
            if (Variable_Global_IsDeclared(ref.id)) return Variable_Global_Get(ref.id, ref.index, result);
            return Variable_GetValue(context->self, ref.id, ref.index, result);
        case SCOPE_GLOBAL: return Variable_Global_Get(ref.id, ref.index, result);
        case SCOPE_NOONE: return false;
        case SCOPE_OTHER: return Variable_GetValue(context->other, ref.id, ref.index, result);
        case SCOPE_SELF: return Variable_GetValue(context->self, ref.id, ref.index, result);
        default: return Variable_GetScoped(ref.scope, ref.id, ref.index, result);
    }
}

// Stores to locals and globals count as done without asking the store, so a refusal can come only
// from noone or from the instance and scoped setters.
bool WriteVariable(SCodeExecContext* context, const SVarRef& ref, const SValue* value) {
    switch (ref.scope) {
        case SCOPE_LOCAL: Locals(context)->Set(ref.id, ref.index, value); return true;
        case SCOPE_NOT_SPECIFIED:
            if (Variable_Global_IsDeclared(ref.id)) {
                Variable_Global_Set(ref.id, ref.index, value);
                return true;
            }
            return Variable_SetValue(context->self, ref.id, ref.index, value);
        case SCOPE_GLOBAL: Variable_Global_Set(ref.id, ref.index, value); return true;
        case SCOPE_NOONE: return false;
        case SCOPE_OTHER: return Variable_SetValue(context->other, ref.id, ref.index, value);
        case SCOPE_SELF: return Variable_SetValue(context->self, ref.id, ref.index, value);
        default: return Variable_SetScoped(ref.scope, ref.id, ref.index, value);
    }
}

int32_t FailUnknownVariable(const SCodeExecContext* context, const SVarRef& ref, int32_t position) {
    std::string message = "Unknown variable ";
    message += Code_Variable_GetName(ref.id);
    if (ref.index != kArrayNoIndex) message += " or array index out of bounds";
    return Fail(context, position, message.c_str());
}

}  // namespace interp

using namespace interp;

// ---------------------------------------------------------------------------
// Calls

namespace {

// A numeric argument as an integer, the way the builtins' integer reader takes it.
bool ArgumentAsInt32(const SValue& value, int32_t* out) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_INT64:
        case VALUE_INT32: *out = Arg_GetInt32(&value, 0); return true;
        default: return false;
    }
}

int32_t CallBuiltin(SCodeExecContext* context, const SCodeNode* node, int argc, SValue* args, SValue* result) {
    const SBuiltinFunction* entry = Code_Function_Entry(node->op);
    if (entry == nullptr || entry->routine == nullptr) {
        return Fail(context, node->position, "Unknown function or script.");
    }
    // The result starts as real 0, so a routine that sets nothing gives 0.
    SetReal(result, 0.0);
    ++const_cast<SBuiltinFunction*>(entry)->callCounter;
    Code_Function_Run(entry, result, context->self, context->other, argc, args);
    return CODE_COMPLETION_NORMAL;
}

// A callee that failed without recording why gets a message of its own, so
// the report never shows a stale text.
int32_t FailCall(const SCodeExecContext* context, const SCodeNode* node, const char* message) {
    if (Code_ErrorState().pending) return CODE_COMPLETION_ERROR;
    return Fail(context, node->position, message);
}

int32_t CallScript(SCodeExecContext* context, const SCodeNode* node, int index, int argc, SValue* args,
                   SValue* result) {
    // Unlike builtins and extension functions, which start from real 0, a script starts with an
    // undefined result. ScriptPerform also takes the result before the arguments, while
    // ExtensionCall takes it after them.
    SetUndefined(result);
    if (!g_CodeInterpretHost->ScriptPerform(index, context->self, context->other, argc, result, args)) {
        return FailCall(context, node, "Script call failed: no such script, or its code failed.");
    }
    return CODE_COMPLETION_NORMAL;
}

int32_t EvalCall(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    const int argc = node->count;
    // Has to come before any evaluation, because the argument array has a fixed size and the loop
    // below writes one slot per child.
    if (argc > kCodeMaxCallArguments) {
        return Fail(context, node->position, kCodeWrongArgumentCount);
    }
    SValue args[kCodeMaxCallArguments];
    // Every slot must hold a valid value before the loop starts: evaluation releases the old
    // content of its target, and the clean-up at the end frees all argc slots even when an early
    // argument failed and the later ones were never evaluated.
    memset(args, 0, sizeof(args));  // real 0

    int32_t rc = CODE_COMPLETION_NORMAL;
    for (int i = 0; i < argc && rc == CODE_COMPLETION_NORMAL; ++i) {
        rc = Code_EvalExpression(context, &node->children[i], &args[i]);
    }

    if (rc == CODE_COMPLETION_NORMAL) {
        const int32_t id = node->op;
        // The id alone selects the kind of callee. FUNCTION_ID_SCRIPT_EXECUTE is the exclusive
        // upper end of the direct script ids, and an id that fits no branch is reported as
        // unknown.
        if (id >= 0 && id <= FUNCTION_ID_BUILTIN_LAST) {
            rc = CallBuiltin(context, node, argc, args, result);
        } else if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
            int32_t script = 0;
            if (argc < 1) {
                rc = Fail(context, node->position, kCodeWrongArgumentCount);
            } else if (!ArgumentAsInt32(args[0], &script)) {
                rc = Fail(context, node->children[0].position, kScriptExecuteWrongType);
            } else {
                // The first argument only names the script and is not passed on: called with 7, a
                // and b, this runs script 7 with the two arguments a and b.
                rc = CallScript(context, node, script, argc - 1, args + 1, result);
            }
        } else if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_SCRIPT_EXECUTE) {
            rc = CallScript(context, node, id - FUNCTION_ID_SCRIPT_BASE, argc, args, result);
        } else if (id >= FUNCTION_ID_EXTENSION_BASE) {
            SetReal(result, 0.0);
            if (!g_CodeInterpretHost->ExtensionCall(id - FUNCTION_ID_EXTENSION_BASE, context->self, context->other,
                                                    argc, args, result)) {
                rc = FailCall(context, node, "Extension function call failed.");
            }
        } else {
            rc = Fail(context, node->position, "Unknown function or script.");
        }
    }

    for (int i = 0; i < argc; ++i) SValue_Free(&args[i]);
    return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Expressions

int32_t Code_EvalExpression(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    // Expressions and statements both open with this guard, so deep nesting of either kind, or of
    // scripts calling each other, ends in a recorded error. It must stay ahead of the recursion
    // below.
    DepthGuard guard;
    if (guard.TooDeep()) return Fail(context, node->position, kCodeInterpretTooDeep);

    switch (node->kind) {
        case NODE_CONSTANT:
            SValue_Release(result);
            SValue_Copy(result, &node->value);
            return CODE_COMPLETION_NORMAL;

        case NODE_CALL: return EvalCall(context, node, result);

        case NODE_VARIABLE:
        case NODE_SIMPLE_VARIABLE: {
            SVarRef ref;
            int32_t rc = ResolveVariable(context, node, &ref);
            if (rc != CODE_COMPLETION_NORMAL) return rc;
            if (ReadVariable(context, ref, result)) return CODE_COMPLETION_NORMAL;
            // With this flag set, a refused read counts as real 0 and evaluation goes on; without
            // it, the same read ends the run with an error.
            if (g_Variables.unsetReadFails) {
                SetReal(result, 0.0);
                return CODE_COMPLETION_NORMAL;
            }
            return FailUnknownVariable(context, ref, node->position);
        }

        case NODE_UNARY: {
            if (node->count != 1) break;
            // The operand is evaluated straight into the result and the operator then changes it
            // in place, so no temporary has to be freed on the error path.
            int32_t rc = Code_EvalExpression(context, &node->children[0], result);
            if (rc != CODE_COMPLETION_NORMAL) return rc;
            return Code_Operator_Unary(context->code, node->position, node->op, result) ? CODE_COMPLETION_NORMAL
                                                                                        : CODE_COMPLETION_ERROR;
        }

        case NODE_BINARY: {
            if (node->count != 2) break;
            // Both operands are always evaluated, those of && and || included.
            int32_t rc = Code_EvalExpression(context, &node->children[0], result);
            if (rc != CODE_COMPLETION_NORMAL) return rc;
            SValue right = SValue_Undefined();
            rc = Code_EvalExpression(context, &node->children[1], &right);
            if (rc == CODE_COMPLETION_NORMAL &&
                !Code_Operator_Binary(context->code, node->position, node->op, result, &right)) {
                rc = CODE_COMPLETION_ERROR;
            }
            SValue_Free(&right);
            return rc;
        }

        default: break;
    }
    // Reached by node kinds that are no expression, and by unary or binary nodes with the wrong
    // number of children, which break out of the switch before touching a child.
    return Fail(context, node->position, "(Sub-)expression expected.");
}

// ---------------------------------------------------------------------------
// A whole run

bool Code_Interpret(const SCodeSource* code, const SCodeNode* root, bool expression, CInstance* self, CInstance* other,
                    SValue* result) {
    if (self == nullptr || other == nullptr) {
        Code_CompileErrorAt(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    if (root == nullptr) {
        Code_CompileErrorAt(code, 0, expression ? "(Sub-)expression expected." : "This is not a program.");
        return false;
    }
    // The result is cleared only after both checks, so a run refused by them leaves the caller's
    // value as it was.
    SetUndefined(result);

    SCodeExecContext context;
    context.self = self;
    context.other = other;
    context.code = code;
    const int32_t rc =
        expression ? Code_EvalExpression(&context, root, result) : Code_ExecProgram(&context, root, result);
    // Done on every outcome, errors included. Deleting null is harmless when the run never used a
    // local.
    delete context.locals;
    // A program's value is what return gave, else what its last statement
    // (an assignment or a call) left behind.
    return rc != CODE_COMPLETION_ERROR;
}

bool Code_Interpret_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result) {
    // The source description lives on this stack frame and the context only points to it, so
    // nothing may keep that pointer after the run. Any kind other than CODE_PROGRAM is run as an
    // expression.
    SCodeSource source;
    source.text = code->m_pSource;
    source.isExpression = code->m_kind != CODE_PROGRAM;
    if (!code->m_fromSource) {
        // Bytecode from the data file carries no syntax tree to walk.
        Code_CompileErrorAt(&source, 0, source.isExpression ? "(Sub-)expression expected." : "This is not a program.");
        return false;
    }
    return Code_Interpret(&source, &code->m_tree, source.isExpression, self, other, result);
}

void Code_Interpret_Install() { Code_TreeExecutor() = Code_Interpret_Execute; }
