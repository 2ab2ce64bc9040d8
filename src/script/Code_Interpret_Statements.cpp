// The tree interpreter, part two: programs and statements (blocks,
// assignments, conditions and loops, with, switch, declarations).
#include <cstring>
#include <vector>

#include "platform/os/OS_Signals.h"
#include "script/Code_Interpret.h"
#include "script/Code_Interpret_Internal.h"
#include "script/Code_Operators.h"
#include "script/Code_Token.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "script/World_Access.h"
#include "value/SValueArray.h"

using namespace interp;

namespace {

// The truth of if: more than 0.5. NaN is false.
bool IfTruth(double d) { return d > 0.5; }
// The truth of the loop conditions: 0.5 or more once rounded to single
// precision. NaN is false.
bool LoopTruth(double d) { return static_cast<float>(d) >= 0.5f; }

// Evaluates a condition that must be a real: 0 and its value, or an error
// code (the message recorded at the condition for a value that is no real).
int32_t EvalReal(SCodeExecContext* context, const SCodeNode* node, const char* message, double* out) {
    SValue value = SValue_Undefined();
    int32_t rc = Code_EvalExpression(context, node, &value);
    if (rc == CODE_COMPLETION_NORMAL) {
        if (value.Kind() == VALUE_REAL) {
            *out = value.real;
        } else {
            rc = Fail(context, node->position, message);
        }
    }
    SValue_Free(&value);
    return rc;
}

// Every 4096th pass of a loop (counted over every loop so far) pumps the
// window's messages, so a long loop keeps the window responsive as it does on
// the virtual machine.
constexpr uint32_t kPumpInterval = 4096;

// What a loop makes of its body's completion: true to go on; otherwise *out
// is the loop's own completion (break ends the loop normally).
bool LoopGoesOn(int32_t rc, int32_t* out) {
    if (++Runs().loopPasses % kPumpInterval == 0) VM_PumpMessages();
    if (OS_StopRequested()) {
        // The process was asked to stop: the code ends here, quietly, and
        // the run loop ends the game.
        *out = CODE_COMPLETION_EXIT;
        return false;
    }
    if (rc == CODE_COMPLETION_NORMAL || rc == CODE_COMPLETION_CONTINUE) return true;
    *out = rc == CODE_COMPLETION_BREAK ? CODE_COMPLETION_NORMAL : rc;
    return false;
}

bool IsLabel(const SCodeNode& node) {
    return node.kind == NODE_CASE || node.kind == NODE_CONSTANT_CASE || node.kind == NODE_DEFAULT;
}

// The compound assignment operators and the binary operators they apply.
int32_t CompoundOperator(int32_t op) {
    switch (op) {
        case TOKEN_ASSIGN_PLUS: return TOKEN_PLUS;
        case TOKEN_ASSIGN_MINUS: return TOKEN_MINUS;
        case TOKEN_ASSIGN_TIMES: return TOKEN_TIMES;
        case TOKEN_ASSIGN_DIVIDE: return TOKEN_DIVIDE;
        case TOKEN_ASSIGN_OR: return TOKEN_BIT_OR;
        case TOKEN_ASSIGN_AND: return TOKEN_BIT_AND;
        case TOKEN_ASSIGN_XOR: return TOKEN_BIT_XOR;
        default: return -1;
    }
}

// Moves a value into dst (whose old value is released). An array block that
// the source owned is owned by dst afterwards, so no block keeps the address
// of a value that is gone.
void MoveValue(SValue* dst, SValue* src) {
    SValue_Free(dst);
    *dst = *src;
    if (dst->Kind() == VALUE_ARRAY && dst->arr != nullptr && dst->arr->owner == src) dst->arr->owner = dst;
    *src = SValue_Undefined();
}

// ---------------------------------------------------------------------------

int32_t ExecBlock(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    for (int32_t i = 0; i < node->count; ++i) {
        SValue_Free(result);
        const int32_t rc = Code_ExecStatement(context, &node->children[i], result);
        if (rc != CODE_COMPLETION_NORMAL) return rc;
    }
    return CODE_COMPLETION_NORMAL;
}

int32_t ExecAssign(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 2 ||
        (node->children[0].kind != NODE_VARIABLE && node->children[0].kind != NODE_SIMPLE_VARIABLE)) {
        return Fail(context, node->position, "Cannot assign to the variable");
    }
    SVarRef ref;
    int32_t rc = ResolveVariable(context, &node->children[0], &ref);
    if (rc != CODE_COMPLETION_NORMAL) return rc;

    SValue value = SValue_Undefined();
    rc = Code_EvalExpression(context, &node->children[1], &value);
    if (rc != CODE_COMPLETION_NORMAL) {
        SValue_Free(&value);
        return rc;
    }

    if (node->op == TOKEN_ASSIGN) {
        MoveValue(result, &value);
    } else {
        const int32_t op = CompoundOperator(node->op);
        if (!ReadVariable(context, ref, result)) {
            SValue_Free(&value);
            if (g_Variables.unsetReadFails) {
                SValue_SetReal(result, 0.0);
                return CODE_COMPLETION_NORMAL;  // nothing stored
            }
            return FailUnknownVariable(context, ref, node->position);
        }
        const bool ok = op >= 0 ? Code_Operator_Binary(context->code, node->position, op, result, &value)
                                : (Fail(context, node->position, "Assignment operator expected."), false);
        SValue_Free(&value);
        if (!ok) return CODE_COMPLETION_ERROR;
    }

    if (!WriteVariable(context, ref, result)) return Fail(context, node->position, "Cannot assign to the variable");
    return CODE_COMPLETION_NORMAL;
}

int32_t ExecIf(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count < 2) return Fail(context, node->position, "Statement expected.");
    double condition = 0;
    int32_t rc = EvalReal(context, &node->children[0], "Expression expected", &condition);
    if (rc != CODE_COMPLETION_NORMAL) return rc;
    if (IfTruth(condition)) return Code_ExecStatement(context, &node->children[1], result);
    if (node->count > 2) return Code_ExecStatement(context, &node->children[2], result);
    return CODE_COMPLETION_NORMAL;
}

int32_t ExecWhile(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 2) return Fail(context, node->position, "Statement expected.");
    for (;;) {
        double condition = 0;
        int32_t rc = EvalReal(context, &node->children[0], "bool expression expected", &condition);
        if (rc != CODE_COMPLETION_NORMAL) return rc;
        if (!LoopTruth(condition)) return CODE_COMPLETION_NORMAL;
        SValue_Free(result);
        if (!LoopGoesOn(Code_ExecStatement(context, &node->children[1], result), &rc)) return rc;
    }
}

int32_t ExecDo(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 2) return Fail(context, node->position, "Statement expected.");
    for (;;) {
        int32_t rc = CODE_COMPLETION_NORMAL;
        if (!LoopGoesOn(Code_ExecStatement(context, &node->children[0], result), &rc)) return rc;
        double condition = 0;
        rc = EvalReal(context, &node->children[1], "bool expression expected", &condition);
        if (rc != CODE_COMPLETION_NORMAL) return rc;
        if (LoopTruth(condition)) return CODE_COMPLETION_NORMAL;
    }
}

int32_t ExecFor(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 4) return Fail(context, node->position, "Statement expected.");
    int32_t rc = Code_ExecStatement(context, &node->children[0], result);
    if (rc != CODE_COMPLETION_NORMAL) return rc;
    for (;;) {
        double condition = 0;
        rc = EvalReal(context, &node->children[1], "Expression expected", &condition);
        if (rc != CODE_COMPLETION_NORMAL) return rc;
        if (!LoopTruth(condition)) return CODE_COMPLETION_NORMAL;
        if (!LoopGoesOn(Code_ExecStatement(context, &node->children[3], result), &rc)) return rc;
        rc = Code_ExecStatement(context, &node->children[2], result);
        if (rc != CODE_COMPLETION_NORMAL) return rc;
    }
}

int32_t ExecRepeat(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 2) return Fail(context, node->position, "Statement expected.");
    double count = 0;
    int32_t rc = EvalReal(context, &node->children[0], "Repeat count must be a number", &count);
    if (rc != CODE_COMPLETION_NORMAL) return rc;
    // Rounded to the nearest integer, halves to even; NaN and counts beyond
    // the 32-bit range give no pass.
    const int32_t n = Code_RoundToInt32(count);
    for (int32_t pass = 0; pass < n; ++pass) {
        if (!LoopGoesOn(Code_ExecStatement(context, &node->children[1], result), &rc)) return rc;
    }
    return CODE_COMPLETION_NORMAL;
}

// Runs the body once with the instance as self and the previous self as other.
// True to go on to the next instance; otherwise *out is the with's completion.
bool WithRunOnce(SCodeExecContext* context, const SCodeNode* body, CInstance* instance, SValue* result, int32_t* out) {
    CInstance* const savedSelf = context->self;
    CInstance* const savedOther = context->other;
    context->other = savedSelf;
    context->self = instance;
    const int32_t rc = Code_ExecStatement(context, body, result);
    context->self = savedSelf;
    context->other = savedOther;
    return LoopGoesOn(rc, out);
}

int32_t ExecWith(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count != 2) return Fail(context, node->position, "Statement expected.");
    double target = 0;
    int32_t rc = EvalReal(context, &node->children[0], "Object id expected", &target);
    if (rc != CODE_COMPLETION_NORMAL) return rc;
    const int32_t s = Code_RoundToInt32(target);
    const SCodeNode* body = &node->children[1];

    rc = CODE_COMPLETION_NORMAL;
    switch (s) {
        case SCOPE_LOCAL: return Fail(context, node->position, "Cannot use local in with statement.");
        case SCOPE_GLOBAL: return Fail(context, node->position, "Cannot use global in with statement.");
        case SCOPE_SELF:
        case SCOPE_NOT_SPECIFIED: WithRunOnce(context, body, context->self, result, &rc); return rc;
        case SCOPE_OTHER: WithRunOnce(context, body, context->other, result, &rc); return rc;
        default: break;
    }
    if (s >= SCOPE_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(s);
        if (instance != nullptr && instance->IsActive()) WithRunOnce(context, body, instance, result, &rc);
        return rc;
    }
    if (s != SCOPE_ALL && s < 0) return CODE_COMPLETION_NORMAL;  // noone and other negative values

    // all, or an object: the instances in list order. The list is taken before
    // the first pass, so instances that the body creates are not visited (and
    // the loop cannot feed itself); an instance that an earlier pass destroyed
    // or deactivated is skipped.
    std::vector<CInstance*> instances;
    if (s == SCOPE_ALL) {
        for (CInstance* i = Room_ActiveList(); i != nullptr; i = g_WorldAccess->ActiveAfter(i)) {
            if (i->IsActive()) instances.push_back(i);
        }
    } else {
        const int count = g_WorldAccess->InstanceCount(INSTANCES_OF_OBJECT, s);
        for (int k = 0; k < count; ++k) {
            CInstance* i = g_WorldAccess->InstanceAt(INSTANCES_OF_OBJECT, s, k);
            if (i == nullptr) break;
            if (i->IsActive()) instances.push_back(i);
        }
    }
    for (CInstance* instance : instances) {
        if (!instance->IsActive()) continue;
        if (!WithRunOnce(context, body, instance, result, &rc)) return rc;
    }
    return CODE_COMPLETION_NORMAL;
}

// A case matches only a value of the same kind: reals exactly equal, strings
// of the same bytes (a null text is the empty text).
bool CaseMatches(const SValue& value, const SValue& label) {
    if (value.Kind() != label.Kind()) return false;
    if (value.Kind() == VALUE_REAL) return value.real == label.real;
    if (value.Kind() == VALUE_STRING) {
        return strcmp(value.str != nullptr ? value.str : "", label.str != nullptr ? label.str : "") == 0;
    }
    return false;
}

int32_t ExecSwitch(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    if (node->count < 1) return Fail(context, node->position, "Statement expected.");
    SValue value = SValue_Undefined();
    int32_t rc = Code_EvalExpression(context, &node->children[0], &value);
    if (rc != CODE_COMPLETION_NORMAL) {
        SValue_Free(&value);
        return rc;
    }

    int32_t matched = -1;
    SValue label = SValue_Undefined();
    for (int32_t i = 1; i < node->count && matched < 0; ++i) {
        const SCodeNode& child = node->children[i];
        if (child.kind == NODE_DEFAULT) {
            matched = i;
        } else if ((child.kind == NODE_CASE || child.kind == NODE_CONSTANT_CASE) && child.count >= 1) {
            // A case whose value fails to evaluate does not match; the switch goes on.
            if (Code_EvalExpression(context, &child.children[0], &label) == CODE_COMPLETION_NORMAL &&
                CaseMatches(value, label)) {
                matched = i;
            }
        }
    }
    SValue_Free(&label);
    SValue_Free(&value);

    if (matched < 0) return CODE_COMPLETION_NORMAL;
    for (int32_t i = matched + 1; i < node->count; ++i) {
        if (IsLabel(node->children[i])) continue;
        rc = Code_ExecStatement(context, &node->children[i], result);
        if (rc == CODE_COMPLETION_BREAK) return CODE_COMPLETION_NORMAL;
        if (rc != CODE_COMPLETION_NORMAL) return rc;
    }
    return CODE_COMPLETION_NORMAL;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t Code_ExecProgram(SCodeExecContext* context, const SCodeNode* root, SValue* result) {
    if (root->kind == NODE_EMPTY_PROGRAM) return CODE_COMPLETION_NORMAL;
    if (root->kind == NODE_BLOCK) return Code_ExecStatement(context, root, result);
    return Fail(context, root->position, "This is not a program.");
}

int32_t Code_ExecStatement(SCodeExecContext* context, const SCodeNode* node, SValue* result) {
    DepthGuard guard;
    if (guard.TooDeep()) return Fail(context, node->position, kCodeInterpretTooDeep);

    switch (node->kind) {
        case NODE_BLOCK: return ExecBlock(context, node, result);
        case NODE_CALL: return Code_EvalExpression(context, node, result);
        case NODE_ASSIGN: return ExecAssign(context, node, result);
        case NODE_IF: return ExecIf(context, node, result);
        case NODE_WHILE: return ExecWhile(context, node, result);
        case NODE_DO: return ExecDo(context, node, result);
        case NODE_FOR: return ExecFor(context, node, result);
        case NODE_REPEAT: return ExecRepeat(context, node, result);
        case NODE_WITH: return ExecWith(context, node, result);
        case NODE_SWITCH: return ExecSwitch(context, node, result);
        case NODE_EXIT: return CODE_COMPLETION_EXIT;
        case NODE_RETURN: {
            if (node->count != 1) return Fail(context, node->position, "Statement expected.");
            const int32_t rc = Code_EvalExpression(context, &node->children[0], result);
            if (rc != CODE_COMPLETION_NORMAL) return rc;
            return CODE_COMPLETION_EXIT;
        }
        case NODE_BREAK: return CODE_COMPLETION_BREAK;
        case NODE_CONTINUE: return CODE_COMPLETION_CONTINUE;
        case NODE_VAR:
        case NODE_EMPTY: return CODE_COMPLETION_NORMAL;
        case NODE_GLOBALVAR:
            for (int32_t i = 0; i < node->count; ++i) Variable_Global_Declare(node->children[i].op);
            return CODE_COMPLETION_NORMAL;
        case NODE_CASE:
        case NODE_CONSTANT_CASE:
            return Fail(context, node->position, "Case statement only allowed inside switch statement.");
        case NODE_DEFAULT:
            return Fail(context, node->position, "Default statement only allowed inside switch statement.");
        default: return Fail(context, node->position, "Statement expected.");
    }
}
