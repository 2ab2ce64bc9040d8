// The handlers of the virtual machine that move values: push of constants,
// strings and variables, pop into variables and the stack swap, dup and popz,
// with the variable reads and writes by scope behind push.v and pop.
#include <cstring>

#include "script/VM_Deps.h"
#include "script/VM_Internal.h"
#include "script/VM_Locals.h"

namespace {

// Moves values between the stack, the instruction stream and the variables. VM_DoPush and VM_DoPop
// decode a variable reference into a scope and an index, then leave the access to VM_ReadVariable
// and VM_WriteVariable, which search the place the scope names. Both accessors clear the shared
// index error flag before the access, and the report functions read it afterwards to choose the
// message. Items that hold text or a .v get a holder for each copy and are released when dropped,
// while plain numbers are copied as bytes.
constexpr int32_t kScopeSelf = -1;
constexpr int32_t kScopeOther = -2;
// Reads pass this scope to Variable_GetScoped, but VM_WriteVariable refuses it as an invalid
// object.
constexpr int32_t kScopeAll = -3;
constexpr int32_t kScopeNoone = -4;
constexpr int32_t kScopeGlobal = -5;
constexpr int32_t kScopeNotSpecified = -6;
constexpr int32_t kScopeLocal = -7;
constexpr int32_t kScopeLocalThenSelf = -8;

const char* ObjectName(int32_t index) { return g_ErrorWorld->ObjectName(index); }

}  // namespace

// Starts out as a real 0 and fills it from the place that scope names. A failure is reported here
// and not returned, so the caller goes on with whatever out holds.
void VM_ReadVariable(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, SValue* out) {
    out->i64 = 0;
    out->kind = VALUE_REAL;
    // A flag left over from an earlier access would make VM_ReportReadFailure choose the wrong
    // message.
    g_ValueState.indexError.failed = false;
    g_Variables.instanceNotFound = false;
    bool ok = false;
    bool noInstance = false;
    CInstance* inst = nullptr;
    switch (scope) {
        case kScopeLocalThenSelf:
            if (VM_LocalGet(ctx, id, index, out)) {
                ok = true;
            } else if (ctx->self) {
                // Resets out, so that nothing from the failed local read is left in it.
                out->i64 = 0;
                out->kind = VALUE_REAL;
                ok = Variable_GetValue(ctx->self, id, index, out);
            }
            break;
        case kScopeLocal: ok = VM_LocalGet(ctx, id, index, out); break;
        case kScopeNotSpecified:
            // A declared global hides a variable of self with the same id.
            if (Variable_Global_IsDeclared(id))
                ok = Variable_Global_Get(id, index, out);
            else if ((inst = ctx->self) != nullptr)
                ok = Variable_GetValue(inst, id, index, out);
            break;
        case kScopeGlobal: ok = Variable_Global_Get(id, index, out); break;
        case kScopeNoone: noInstance = true; break;
        case kScopeSelf:
        case kScopeOther:
            inst = scope == kScopeSelf ? ctx->self : ctx->other;
            if (inst) ok = Variable_GetValue(inst, id, index, out);
            break;
        default:
            // Non-negative scopes and kScopeAll share one lookup; other codes fall through with ok
            // still false and are reported below.
            if (scope == kScopeAll || scope >= 0) {
                ok = Variable_GetScoped(scope, id, index, out);
                noInstance = !ok && g_Variables.instanceNotFound;
            }
            break;
    }
    if (ok) return;
    VM_ReportReadFailure(ctx, scope, id, index, noInstance);
}

void VM_ReportReadFailure(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, bool noInstance) {
    // An index error is named first, since it says more than a missing instance or the general
    // message.
    if (g_ValueState.indexError.failed) {
        const SArrayIndexError& e = g_ValueState.indexError;
        VM_Fail(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
                e.column, e.rowCount, e.rowLength, scope, Code_Variable_GetName(id), id, index);
    } else if (noInstance) {
        VM_Fail(ctx, "Unable to find any instance for object index '%d' name '%s'", scope, ObjectName(scope));
    } else {
        int32_t shown = scope;
        // Shows the id of the instance in place of the code -1, so that the message names the
        // object concerned.
        if (scope == kScopeSelf && ctx->self) shown = ctx->self->i_id;
        VM_Fail(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, Code_Variable_GetName(id), id,
                index);
    }
}

// Takes over *value: it is released on each way out, including the failures, so the caller must
// not release it again.
void VM_WriteVariable(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, SValue* value) {
    g_ValueState.indexError.failed = false;
    bool ok = true;
    CInstance* inst = nullptr;
    switch (scope) {
        case kScopeLocalThenSelf:
            // The local is written only if it already exists; otherwise the write goes to self.
            if (VM_LocalExists(ctx, id))
                VM_LocalSet(ctx, id, index, value);
            else if (ctx->self)
                ok = Variable_SetValue(ctx->self, id, index, value);
            break;
        case kScopeLocal: VM_LocalSet(ctx, id, index, value); break;
        case kScopeNotSpecified:
            if (Variable_Global_IsDeclared(id))
                Variable_Global_Set(id, index, value);
            else if ((inst = ctx->self) != nullptr)
                ok = Variable_SetValue(inst, id, index, value);
            else
                goto invalid;
            break;
        case kScopeGlobal: Variable_Global_Set(id, index, value); break;
        case kScopeSelf:
        case kScopeOther:
            inst = scope == kScopeSelf ? ctx->self : ctx->other;
            if (!inst) goto invalid;
            ok = Variable_SetValue(inst, id, index, value);
            break;
        default:
            if (scope >= 0) {
                ok = Variable_SetScoped(scope, id, index, value);
                break;
            }
            goto invalid;
    }
    // The calls that store locals and globals give no result here and leave ok true, so a bad
    // index on them shows through the flag alone.
    if (!ok || g_ValueState.indexError.failed) [[unlikely]]
        VM_ReportWriteFailure(ctx, scope, id, index, ok);
    SValue_Free(value);
    return;
invalid:
    VM_Fail(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope,
            Code_Variable_GetName(id));
    SValue_Free(value);
}

// stored carries the caller's ok. A bad index takes precedence, so the read-only message appears
// only when the flag is clear.
void VM_ReportWriteFailure(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, bool stored) {
    if (g_ValueState.indexError.failed) {
        const SArrayIndexError& e = g_ValueState.indexError;
        VM_Fail(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
                e.column, e.rowCount, e.rowLength, scope, Code_Variable_GetName(id), id, index);
    } else if (!stored) {
        VM_Fail(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                Code_Variable_GetName(id));
    }
}

// Lowers sp by the size of the item and writes it there. Constants come from the operand bytes
// after the instruction word, strings by table index, and variables through a reference.
uint8_t* VM_DoPush(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    switch (VM_Type1(w)) {
        case VMT_DOUBLE:
        case VMT_LONG:
            sp -= 8;
            std::memcpy(sp, operand, 8);
            break;
        case VMT_INT:
        case VMT_BOOL:
        case VMT_FLOAT:
            sp -= 4;
            std::memcpy(sp, operand, 4);
            break;
        case VMT_ERROR:
            sp -= 4;
            // This value sits in the instruction word itself, so the operand is not read.
            VM_Store(sp, VM_Imm16(w));
            break;
        case VMT_STRING:
        case VMT_DBGSTRING: {
            // The debugger's own strings share the run-time table here. The
            // item holds the table's own block (one more holder), or a copy of
            // a text that is not a block of the memory manager.
            const char* text = VM_Strings_Get(VM_Load<int32_t>(operand));
            sp -= kVMStringItem;
            // A missing text becomes an empty string, so the item gets a block and not the null
            // pointer.
            VM_Store(sp, text != nullptr ? VM_StrShare(text) : VM_StrDup(""));
            break;
        }
        case VMT_VAR: {
            int32_t scope, index;
            uint32_t ref = VM_Load<uint32_t>(operand);
            // Decoding may take the scope and index off the stack, so the returned sp must be in
            // use before the value is pushed.
            sp = VM_DecodeRef(w, ref, sp, &scope, &index);
            SValue v;
            VM_ReadVariable(ctx, scope, static_cast<int32_t>(ref & kVarRefIdMask), index, &v);
            // The push happens even after a failed read, so the stack keeps the shape that the
            // instruction promises.
            sp -= 16;
            VM_Store(sp, v);
            break;
        }
        default: break;
    }
    return sp;
}

// Has two forms: VMT_ERROR as the first type rearranges the stack, while VMT_INT and VMT_VAR store
// the value into a variable.
uint8_t* VM_DoPop(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    const uint32_t dest = VM_Type1(w), type = VM_Type2(w);
    if (dest == VMT_ERROR) {
        // Stack swap.
        const int S = VM_GetStackSize(type);
        // N and M are signed counts of 4-byte words held in the two low bytes of the instruction;
        // a low byte of 4 gives N = 16, the size of one .v item.
        const int N = 4 * static_cast<int8_t>(w & 0xff);
        const int M = 4 * static_cast<int8_t>((w >> 8) & 0xff);
        uint8_t saved[16];
        // Keeps the copy inside the 16-byte buffer and the move from starting below sp.
        if (S > 0 && S <= 16 && N >= S) {
            std::memcpy(saved, sp, S);
            // The source and target ranges overlap when N is greater than S, so memmove is needed.
            std::memmove(sp + N - S, sp + N, N);
            std::memcpy(sp + N, saved, S);  // N == S: the top two items exchange
        }
        // sp moves by M even when the exchange was skipped.
        return sp + M;
    }
    if (dest != VMT_INT && dest != VMT_VAR) {
        VM_Fail(ctx, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const uint32_t ref = VM_Load<uint32_t>(operand);
    const int size = VM_GetStackSize(type);
    int32_t scope, index;
    uint8_t* valueAt;
    // The first type tells what lies on top. For VMT_VAR the reference parts come first and the
    // value lies beneath; otherwise the value is on top and the reference beneath it.
    if (dest == VMT_VAR) {
        sp = VM_DecodeRef(w, ref, sp, &scope, &index);
        valueAt = sp;
        sp += size;
    } else {
        valueAt = sp;
        sp = VM_DecodeRef(w, ref, sp + size, &scope, &index);
    }
    SValue v;
    v.i64 = 0;
    v.kind = VALUE_REAL;
    switch (type) {
        case VMT_DOUBLE: v.real = VM_Load<double>(valueAt); break;
        // Plain numbers are stored as reals, so an int 5 becomes 5.0; only a .v item brings its
        // own kind along.
        case VMT_INT: v.real = VM_Load<int32_t>(valueAt); break;
        case VMT_LONG: v.real = static_cast<double>(VM_Load<int64_t>(valueAt)); break;
        case VMT_BOOL: v.real = VM_Load<int32_t>(valueAt) != 0 ? 1.0 : 0.0; break;
        case VMT_STRING:
            // The hold passes from the stack item to v, and VM_WriteVariable releases it.
            v.str = VM_Load<char*>(valueAt);
            v.kind = VALUE_STRING;
            break;
        case VMT_VAR: v = VM_Load<SValue>(valueAt); break;
        // Other types, VMT_FLOAT among them, are refused after sp has already moved past the
        // operands.
        default: VM_Fail(ctx, "Pop :: Execution Engine"); return sp;
    }
    VM_WriteVariable(ctx, scope, static_cast<int32_t>(ref & kVarRefIdMask), index, &v);
    return sp;
}

uint8_t* VM_DoDup(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext*) {
    const uint32_t t = VM_Type1(w);
    const int S = VM_GetStackSize(t);
    const int n = static_cast<int>(w & 0xffff);
    if (t == VMT_VAR) {
        for (int k = 0; k <= n; ++k) {
            SValue src = VM_Load<SValue>(sp), copy;
            // Each .v is released on its own later, so a copy of the raw bytes would leave two
            // items sharing one hold.
            SValue_Copy(&copy, &src);
            sp -= 16;
            VM_Store(sp, copy);
        }
    } else if (t == VMT_STRING || t == VMT_DBGSTRING) {
        for (int k = 0; k <= n; ++k) {
            // Adds a holder for the new item, matching the release that VM_FreeItem does for each
            // string.
            char* copy = VM_StrShare(VM_Load<char*>(sp));
            sp -= kVMStringItem;
            VM_Store(sp, copy);
        }
    } else if (S > 0) {
        // Copies the top n + 1 items as one block and keeps their order: with n = 1 and 4-byte
        // items, sp drops by 8 and two items are copied.
        const int size = (n + 1) * S;
        sp -= size;
        std::memcpy(sp, sp + size, size);
    }
    return sp;
}

// Drops the top item without storing it.
uint8_t* VM_DoPopz(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    if (VM_Opcode(w) == VM_BREAK) return VM_Step(w, sp, operand, ctx);
    const uint32_t t = VM_Type1(w);
    switch (t) {
        case VMT_STRING:
        // The release reads the slot, so it comes before sp moves past it.
        case VMT_VAR: VM_FreeItem(t, sp); return sp + VM_GetStackSize(t);
        case VMT_DOUBLE:
        case VMT_LONG:
        case VMT_FLOAT:
        case VMT_INT:
        case VMT_BOOL: return sp + VM_GetStackSize(t);
        // Other types leave the stack as it is.
        default: return sp;
    }
}
