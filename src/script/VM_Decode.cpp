// Makes the virtual machine's run form of a verified code: one entry per
// instruction with its operands decoded, and the fused sequences that the
// run loop does in one step (see VM_Decode.h).
#include "script/VM_Decode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "script/Builtin_Functions.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Script_Instance.h"
#include "script/VM_Internal.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"

namespace {

// Operand sizes as the run loop steps over them (the debugger's string type
// carries a 4-byte index too).

// One instruction as the decoder sees it.
struct Insn {
    VMInstruction w;
    uint32_t op, t1, t2;
    int32_t at;
    const uint8_t* operand;
};

bool IsArith(uint32_t op) {
    return op == VM_ADD || op == VM_SUB || op == VM_MUL || op == VM_DIV || op == VM_REM || op == VM_MOD;
}
bool IsCompare(uint32_t op) { return op >= VM_SLT && op <= VM_SGT; }

uint32_t RefOf(const Insn& x) {
    uint32_t ref;
    std::memcpy(&ref, x.operand, 4);
    return ref;
}

// A plain variable reference: the scope in the word, no index, no instance
// id. Gives its scope and id.
bool PlainRef(const Insn& x, int32_t* scope, int32_t* id) {
    const uint32_t ref = RefOf(x);
    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) != (kVarRefScopeInWord | kVarRefNoIndex))
        return false;
    *scope = VM_Imm16(x.w);
    *id = static_cast<int32_t>(ref & kVarRefIdMask);
    return true;
}

// push.v of a plain variable.
bool PushVar(const Insn& x, int32_t* scope, int32_t* id) {
    return x.op == VM_PUSH && x.t1 == VMT_VAR && PlainRef(x, scope, id);
}

// push.v or pop.v of an array element whose scope and index the stack gives
// (no scope in the word, no instance id). Gives the array's id.
bool ElementRef(const Insn& x, int32_t* id) {
    const uint32_t ref = RefOf(x);
    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) != 0) return false;
    *id = static_cast<int32_t>(ref & kVarRefIdMask);
    return true;
}

// pop.v.t of a plain variable, t one of .d .i .b .v.
bool PopVar(const Insn& x, int32_t* scope, int32_t* id) {
    return x.op == VM_POP && x.t1 == VMT_VAR &&
           (x.t2 == VMT_DOUBLE || x.t2 == VMT_INT || x.t2 == VMT_VAR || x.t2 == VMT_BOOL) && PlainRef(x, scope, id);
}

// A numeric constant push (.e, .i or .d) as a double, with its stack type.
bool PushConst(const Insn& x, double* k, uint32_t* type) {
    if (x.op != VM_PUSH) return false;
    switch (x.t1) {
        case VMT_ERROR:
            *k = VM_Imm16(x.w);
            *type = VMT_INT;
            return true;
        case VMT_INT: {
            int32_t v;
            std::memcpy(&v, x.operand, 4);
            *k = v;
            *type = VMT_INT;
            return true;
        }
        case VMT_DOUBLE:
            std::memcpy(k, x.operand, 8);
            *type = VMT_DOUBLE;
            return true;
        default: return false;
    }
}

// A string constant push; gives its index in the string table.
bool PushString(const Insn& x, int64_t* index) {
    if (x.op != VM_PUSH || x.t1 != VMT_STRING) return false;
    int32_t v;
    std::memcpy(&v, x.operand, 4);
    *index = v;
    return true;
}

// pop.v.v into the plain variable (scope, id).
bool PopVarInto(const Insn* x, int32_t scope, int32_t id) {
    int32_t s, i;
    return x != nullptr && PopVar(*x, &s, &i) && x->t2 == VMT_VAR && s == scope && i == id;
}

// An operator that takes a .v left operand and a right one of this type.
bool TakesVarAnd(const Insn& x, uint32_t right) { return x.t1 == right && x.t2 == VMT_VAR; }

bool Number(uint32_t t) { return t == VMT_DOUBLE || t == VMT_INT || t == VMT_VAR; }

// An arithmetic operator that the fast paths compute on reals: not two
// int32 items (integer rules), nor rem of an int32 left (32-bit rules).
bool RealArithmetic(const Insn& x) {
    return IsArith(x.op) && Number(x.t1) && Number(x.t2) && !(x.t1 == VMT_INT && x.t2 == VMT_INT) &&
           !(x.op == VM_REM && x.t2 == VMT_INT);
}

// Whether the code leaves values to release below what the instruction at
// this offset consumes (the verifier's leftover table).
bool HasLeftovers(const VMBuffer* buffer, int32_t offset) {
    const std::vector<int32_t>& t = buffer->m_leftovers;
    for (size_t i = 0; i + 1 < t.size(); i += 2 + t[i + 1])
        if (t[i] == offset) return true;
    return false;
}

VMOp Plain(const VMBuffer* buffer, const Insn& x, int32_t next) {
    VMOp o{};
    o.kind = VMK_GENERIC;
    o.w = x.w;
    o.at = x.at;
    o.next = next;
    o.target = -1;
    switch (x.op) {
        case VM_B: o.kind = VMK_B; break;
        case VM_CALL: {
            if (x.t1 != VMT_INT) break;  // no operand (the check refuses it where it runs)
            int32_t id;
            std::memcpy(&id, x.operand, 4);
            if (id != FUNCTION_ID_SCRIPT_EXECUTE) {
                o.kind = VMK_CALL;
                o.idA = id;
                o.scopeA = static_cast<int32_t>(x.w & 0xffff);
            }
            break;
        }
        case VM_POP:
            if (PopVar(x, &o.scopeB, &o.idB)) o.kind = VMK_POPVAR;
            break;
        case VM_RET:
            if (!HasLeftovers(buffer, x.at)) o.kind = VMK_RET;
            break;
        case VM_BT: o.kind = VMK_BT; break;
        case VM_BF: o.kind = VMK_BF; break;
        case VM_POPZ:
            if (x.t1 == VMT_VAR || x.t1 == VMT_INT || x.t1 == VMT_BOOL) o.kind = VMK_POPZ;
            break;
        case VM_PUSH:
            switch (x.t1) {
                case VMT_ERROR:
                    o.kind = VMK_PUSH4;
                    o.raw = static_cast<uint32_t>(VM_Imm16(x.w));
                    break;
                case VMT_INT:
                case VMT_BOOL:
                case VMT_FLOAT: {
                    uint32_t v;
                    std::memcpy(&v, x.operand, 4);
                    o.kind = VMK_PUSH4;
                    o.raw = v;
                    break;
                }
                case VMT_DOUBLE:
                case VMT_LONG:
                    o.kind = VMK_PUSH8;
                    std::memcpy(&o.raw, x.operand, 8);
                    break;
                case VMT_VAR:
                    if (PlainRef(x, &o.scopeA, &o.idA)) o.kind = VMK_PUSHVAR;
                    break;
                default: break;
            }
            break;
        default:
            if (RealArithmetic(x)) {
                o.kind = VMK_ARITH;
                o.op = static_cast<uint8_t>(x.op);
            } else if (IsCompare(x.op) && Number(x.t1) && Number(x.t2)) {
                o.kind = VMK_CMP;
                o.op = static_cast<uint8_t>(x.op);
            }
            break;
    }
    return o;
}

// A part of an element's index from instruction i on (see VMIndexPart): a
// constant (push.e, push.i) or a plain variable and conv.v.i. Gives the
// instructions it takes, 0 for none.
int32_t IndexPart(const std::vector<Insn>& code, size_t i, VMIndexPart* part) {
    if (i >= code.size()) return 0;
    const Insn& x = code[i];
    double k;
    uint32_t type;
    if ((x.t1 == VMT_ERROR || x.t1 == VMT_INT) && PushConst(x, &k, &type)) {
        part->constant = true;
        part->k = static_cast<int32_t>(k);
        return 1;
    }
    if (i + 1 < code.size() && PushVar(x, &part->scope, &part->id) && code[i + 1].op == VM_CONV &&
        code[i + 1].t1 == VMT_VAR && code[i + 1].t2 == VMT_INT)
        return 2;
    return 0;
}

// The index of an element entry from instruction i on (after its push.e S):
// one part, or two as a row and a column. Gives the instructions it takes,
// 0 for none.
int32_t ElementIndex(const std::vector<Insn>& code, int32_t i, VMElementRef* ref) {
    const auto at = static_cast<size_t>(i);
    const int32_t row = IndexPart(code, at, &ref->row);
    if (row == 0) return 0;
    const size_t stride = at + static_cast<size_t>(row);
    double k;
    uint32_t type;
    if (stride + 1 < code.size() && code[stride].t1 == VMT_INT && PushConst(code[stride], &k, &type) &&
        k == kArrayRowStride && code[stride + 1].op == VM_MUL && code[stride + 1].t1 == VMT_INT &&
        code[stride + 1].t2 == VMT_INT) {
        const int32_t column = IndexPart(code, stride + 2, &ref->column);
        const size_t add = stride + 2 + static_cast<size_t>(column);
        if (column > 0 && add < code.size() && code[add].op == VM_ADD && code[add].t1 == VMT_INT &&
            code[add].t2 == VMT_INT) {
            ref->twoParts = true;
            return static_cast<int32_t>(add + 1 - at);
        }
    }
    return row;
}

// What an element entry does with the element of array B whose index ends
// before instruction i: push.v B[] (VMK_ELEM_PUSH), and with the .v below
// OP.v.v; pop.v.v A (VMK_ELEM_ARITH_STORE, OP an arithmetic operator of
// reals, A a plain variable), or pop.v.v A alone (VMK_ELEM_MOVE); pop.v.t
// B[] (VMK_ELEM_POP), or dup.i 1;
// push.v B[]; push K or push.v A; OP; pop.i.v B[] (VMK_ELEM_UPDATE). Sets
// the entry's kind, op, B's id, A and `next` as a count from i; false for
// none.
bool ElementAccess(const std::vector<Insn>& code, int32_t i, VMOp* o, VMElementRef* ref) {
    const auto at = static_cast<size_t>(i);
    if (at >= code.size()) return false;
    const Insn& x = code[at];
    if (at + 2 < code.size() && x.op == VM_PUSH && x.t1 == VMT_VAR && ElementRef(x, &o->idB)) {
        const Insn &arith = code[at + 1], &pop = code[at + 2];
        if (RealArithmetic(arith) && arith.t1 == VMT_VAR && arith.t2 == VMT_VAR && PopVar(pop, &o->scopeA, &o->idA) &&
            pop.t2 == VMT_VAR) {
            o->kind = VMK_ELEM_ARITH_STORE;
            o->op = static_cast<uint8_t>(arith.op);
            o->next = 3;
            return true;
        }
    }
    if (at + 1 < code.size() && x.op == VM_PUSH && x.t1 == VMT_VAR && ElementRef(x, &o->idB) &&
        PopVar(code[at + 1], &o->scopeA, &o->idA) && code[at + 1].t2 == VMT_VAR) {
        o->kind = VMK_ELEM_MOVE;
        o->next = 2;
        return true;
    }
    const bool popped = x.op == VM_POP && (x.t2 == VMT_DOUBLE || x.t2 == VMT_INT || x.t2 == VMT_VAR);
    if (x.t1 == VMT_VAR && (x.op == VM_PUSH || popped) && ElementRef(x, &o->idB)) {
        o->kind = x.op == VM_PUSH ? VMK_ELEM_PUSH : VMK_ELEM_POP;
        o->op = static_cast<uint8_t>(x.t2);
        o->next = 1;
        return true;
    }
    if (at + 4 >= code.size() || x.op != VM_DUP || x.t1 != VMT_INT || (x.w & 0xffff) != 1) return false;
    const Insn &push = code[at + 1], &value = code[at + 2], &arith = code[at + 3], &pop = code[at + 4];
    int32_t id, into;
    uint32_t type = VMT_VAR;
    o->jumpIf = PushVar(value, &o->scopeA, &o->idA) ? 1 : 0;
    if (!o->jumpIf && !PushConst(value, &ref->k, &type)) return false;
    if (push.op != VM_PUSH || push.t1 != VMT_VAR || !ElementRef(push, &id) || arith.t1 != type || arith.t2 != VMT_VAR ||
        !RealArithmetic(arith) || pop.op != VM_POP || pop.t1 != VMT_INT || pop.t2 != VMT_VAR ||
        !ElementRef(pop, &into) || into != id)
        return false;
    o->kind = VMK_ELEM_UPDATE;
    o->op = static_cast<uint8_t>(arith.op);
    o->idB = id;
    o->next = 5;
    return true;
}

// conv.v.i: an id on the stack made the scope of the reference after it.
bool ConvToScope(const Insn& x) { return x.op == VM_CONV && x.t1 == VMT_VAR && x.t2 == VMT_INT; }

// push.v or pop of a variable of the instance whose id the stack gives (no
// index, no scope in the word, no instance id). Gives the variable's id.
bool StackScopeRef(const Insn& x, int32_t* id) {
    if (x.op != VM_PUSH && x.op != VM_POP) return false;
    const uint32_t ref = RefOf(x);
    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) != kVarRefNoIndex) return false;
    *id = static_cast<int32_t>(ref & kVarRefIdMask);
    return true;
}

// An ID entry (VMK_ID_PUSH .. VMK_ID_CMP) from instruction c on, c the
// conv.v.i of the id: sets the entry's kind, its variable X (B, classed as
// one of self), op, K or the value's variable D and jumpIf's value bits,
// and next. `held` when the id is plain variable (scope, id)'s, which a
// value read from the same instance must name too.
bool IdAccess(const std::vector<Insn>& code, size_t c, bool held, int32_t scope, int32_t id, VMOp* o) {
    const size_t n = code.size();
    if (c + 1 >= n || !ConvToScope(code[c])) return false;
    const Insn& x = code[c + 1];
    int32_t var, into;
    double k;
    uint32_t type;
    size_t end;
    if (x.op == VM_PUSH && x.t1 == VMT_VAR && StackScopeRef(x, &var)) {
        if (c + 3 < n && PushConst(code[c + 2], &k, &type) && IsCompare(code[c + 3].op) &&
            TakesVarAnd(code[c + 3], type)) {
            o->kind = VMK_ID_CMP;
            o->op = static_cast<uint8_t>(code[c + 3].op);
            o->k = k;
            end = c + 4;
        } else {
            o->kind = VMK_ID_PUSH;
            end = c + 2;
        }
    } else if (x.op == VM_POP && x.t1 == VMT_VAR && Number(x.t2) && StackScopeRef(x, &var)) {
        o->kind = VMK_ID_POP;
        o->op = static_cast<uint8_t>(x.t2);
        end = c + 2;
    } else if (x.op == VM_DUP && x.t1 == VMT_INT && (x.w & 0xffff) == 0 && c + 2 < n && code[c + 2].op == VM_PUSH &&
               code[c + 2].t1 == VMT_VAR && StackScopeRef(code[c + 2], &var)) {
        // The value: K, a plain variable D, or D of the same instance (push.v
        // A; conv.v.i; push.v [stack].D).
        size_t v = c + 3;
        int32_t s, i;
        if (v >= n) return false;
        if (held && v + 2 < n && PushVar(code[v], &s, &i) && s == scope && i == id && ConvToScope(code[v + 1]) &&
            code[v + 2].op == VM_PUSH && code[v + 2].t1 == VMT_VAR && StackScopeRef(code[v + 2], &o->idD)) {
            o->jumpIf = kVMIdValueOfInstance;
            o->scopeD = SCOPE_SELF;
            type = VMT_VAR;
            v += 3;
        } else if (PushVar(code[v], &s, &i)) {
            o->jumpIf = kVMIdValueVariable;
            o->scopeD = s;
            o->idD = i;
            type = VMT_VAR;
            v += 1;
        } else if (PushConst(code[v], &k, &type)) {
            o->jumpIf = 0;
            o->k = k;
            v += 1;
        } else {
            return false;
        }
        if (v + 1 >= n || !RealArithmetic(code[v]) || code[v].t1 != type || code[v].t2 != VMT_VAR ||
            code[v + 1].op != VM_POP || code[v + 1].t1 != VMT_INT || code[v + 1].t2 != VMT_VAR ||
            !StackScopeRef(code[v + 1], &into) || into != var)
            return false;
        o->kind = VMK_ID_UPDATE;
        o->op = static_cast<uint8_t>(code[v].op);
        end = v + 2;
    } else {
        return false;
    }
    o->scopeB = SCOPE_SELF;
    o->idB = var;
    o->next = static_cast<int32_t>(end);
    return true;
}

// The scope of each element reference whose scope the stack gives as a
// constant pushed just before its index: push.e S; an index
// (ElementIndex); then push.v or pop.v of B[], or the dup.i 1 of an update
// (ElementAccess) and its push.v and pop.i.v of B[], with no branch landing
// past the push.e. Such a reference reaches S's variable, a local only when
// S is local. kScopeFromStack for every other instruction.
constexpr int32_t kScopeFromStack = INT32_MIN;
std::vector<int32_t> ElementScopes(const VMDecoded& d, const std::vector<Insn>& code) {
    const size_t n = code.size();
    std::vector<int32_t> scopes(n, kScopeFromStack);
    std::vector<uint8_t> landed(n + 1, 0);
    // (The entries are not made yet: a branch's target instruction from
    // the offsets' index, the end for any other offset.)
    for (const Insn& x : code) {
        if (!VM_IsBranch(x.op)) continue;
        const int32_t to = x.at + 4 * VM_BranchOffset(x.w);
        const int32_t k = to >= 0 && to < d.size && (to & 3) == 0 ? d.indexOf[static_cast<size_t>(to) >> 2] : -1;
        landed[k >= 0 ? static_cast<size_t>(k) : n] = 1;
    }
    const auto stackRef = [&](size_t at) {
        int32_t id;
        const Insn& x = code[at];
        return x.t1 == VMT_VAR && (x.op == VM_PUSH || x.op == VM_POP) && ElementRef(x, &id);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        if (code[i].op != VM_PUSH || code[i].t1 != VMT_ERROR) continue;
        VMElementRef ref;
        const int32_t length = ElementIndex(code, static_cast<int32_t>(i + 1), &ref);
        const size_t at = i + 1 + static_cast<size_t>(length);
        if (length == 0 || at >= n) continue;
        VMOp access{};
        size_t refs[2] = {at, at};
        if (!stackRef(at)) {
            if (!ElementAccess(code, static_cast<int32_t>(at), &access, &ref) || access.kind != VMK_ELEM_UPDATE)
                continue;
            refs[0] = at + 1;
            refs[1] = at + 4;
        }
        bool straight = true;
        for (size_t k = i + 1; k <= refs[1]; ++k) straight = straight && !landed[k];
        if (!straight) continue;
        for (const size_t r : refs) scopes[r] = VM_Imm16(code[i].w);
    }
    return scopes;
}

// A constant case of a switch on a .v at instruction i: dup.v 0; push K;
// seq.t.v (t K's type); bt, K a finite number. Gives K.
bool ConstantCase(const std::vector<Insn>& code, size_t i, double* k) {
    if (i + 3 >= code.size()) return false;
    const Insn &dup = code[i], &push = code[i + 1], &cmp = code[i + 2], &br = code[i + 3];
    uint32_t kt;
    return dup.op == VM_DUP && dup.t1 == VMT_VAR && (dup.w & 0xffff) == 0 && PushConst(push, k, &kt) &&
           std::isfinite(*k) && cmp.op == VM_SEQ && cmp.t1 == kt && cmp.t2 == VMT_VAR && br.op == VM_BT;
}

// Indexes a switch's cases by whole number (VMSwitchTable::byNumber) when
// every constant is a whole number and they span at most a few places for
// each case (at most kSpan in all); cases sorted by constant, ties in order.
void IndexWholeCases(VMSwitchTable* table) {
    constexpr double kSpan = 1024;
    const std::vector<VMSwitchCase>& c = table->cases;
    for (const VMSwitchCase& one : c)
        if (one.k != std::floor(one.k)) return;
    const double span = c.back().k - c.front().k + 1;
    if (!(span <= kSpan && span <= 4.0 * static_cast<double>(c.size()) + 8)) return;
    table->least = c.front().k;
    table->past = span - 0.5;
    table->byNumber.assign(static_cast<size_t>(span), -1);
    for (const VMSwitchCase& one : c) {
        int32_t& first = table->byNumber[static_cast<size_t>(one.k - table->least)];
        if (first < 0) first = one.order;
    }
}

// Whether an instruction may reach a local variable: push.v or pop of a
// reference whose scope is local (or local, then self), or is taken from
// the stack and so could be, unless the code pushed it as a constant just
// before (`scope`, from ElementScopes).
bool NamesLocal(const Insn& x, int32_t scope) {
    const bool reference =
        (x.op == VM_PUSH && x.t1 == VMT_VAR) || (x.op == VM_POP && (x.t1 == VMT_VAR || x.t1 == VMT_INT));
    if (!reference) return false;
    const uint32_t ref = RefOf(x);
    if ((ref & kVarRefInstanceId) != 0) return false;
    if ((ref & kVarRefScopeInWord) == 0 && scope == kScopeFromStack) return true;
    if ((ref & kVarRefScopeInWord) != 0) scope = VM_Imm16(x.w);
    return scope == -7 || scope == -8;
}

// Whether every local the code reads (or writes an element of) has been
// stored whole before, on every path from the code's start, and no
// reference can name a local any other way (a scope from the stack, local
// then self): what a run finds left in its local list by an earlier run of
// the same code is then never seen, and an event pass need not empty the
// list between its runs. A forward pass over the instructions' paths: the
// locals stored on every path into each instruction (at most 64 of them).
bool StoresLocalsFirst(VMDecoded& d, const std::vector<Insn>& code, const std::vector<int32_t>& scopes) {
    const size_t n = code.size();
    std::vector<int32_t> ids;  // the locals, by bit
    std::vector<uint64_t> gen(n, 0), use(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Insn& x = code[i];
        if (!NamesLocal(x, scopes[i])) continue;
        const uint32_t ref = RefOf(x);
        if (((ref & kVarRefScopeInWord) != 0 ? VM_Imm16(x.w) : scopes[i]) != SCOPE_LOCAL) return false;
        const int32_t id = static_cast<int32_t>(ref & kVarRefIdMask);
        size_t bit = 0;
        while (bit < ids.size() && ids[bit] != id) ++bit;
        if (bit == ids.size()) {
            if (bit == 64) return false;
            ids.push_back(id);
        }
        int32_t scope, plain;
        const bool whole = x.op == VM_POP && x.t1 == VMT_VAR && PlainRef(x, &scope, &plain);
        (whole ? gen : use)[i] |= uint64_t{1} << bit;
    }
    if (ids.empty()) return true;
    // The locals stored on every path into each instruction (every: all,
    // until a path reaches it) and on some path (may); the end (entry n)
    // has no uses. The bits are the frame's slots, which name the locals in
    // the order the code first names them too.
    std::vector<uint64_t> every(n + 1, ~uint64_t{0}), may(n + 1, 0);
    every[0] = 0;
    std::vector<int32_t> work{0};
    std::vector<uint8_t> queued(n + 1, 0);
    queued[0] = 1;
    while (!work.empty()) {
        const int32_t i = work.back();
        work.pop_back();
        queued[static_cast<size_t>(i)] = 0;
        if (i >= static_cast<int32_t>(n)) continue;
        const Insn& x = code[static_cast<size_t>(i)];
        const uint64_t outEvery = every[static_cast<size_t>(i)] | gen[static_cast<size_t>(i)];
        const uint64_t outMay = may[static_cast<size_t>(i)] | gen[static_cast<size_t>(i)];
        int32_t next[2];
        int count = 0;
        if (x.op != VM_B && x.op != VM_RET && x.op != VM_EXIT) next[count++] = i + 1;
        if (VM_IsBranch(x.op)) next[count++] = d.IndexAt(x.at + 4 * VM_BranchOffset(x.w));
        for (int k = 0; k < count; ++k) {
            const auto to = static_cast<size_t>(next[k]);
            if ((every[to] & outEvery) == every[to] && (may[to] | outMay) == may[to]) continue;
            every[to] &= outEvery;
            may[to] |= outMay;
            if (!queued[to]) {
                queued[to] = 1;
                work.push_back(next[k]);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if ((use[i] & ~every[i]) != 0) return false;
    if (ids != d.frameIds) return false;
    for (size_t i = 0; i <= n; ++i) d.localsStoredOnSomePaths |= may[i] & ~every[i];
    d.localsMayBeStored = std::move(may);
    return true;
}

// A compare-and-branch entry i over `length` instructions (the last bt, or
// bf when !bt; four unless given) that branches to entry target: where it
// goes on when the comparison holds and when not, as entries and as byte
// distances.
void BranchOn(VMOp* o, int32_t i, bool bt, int32_t target, int32_t length = 4) {
    o->jumpIf = bt ? 1 : 0;
    o->target = target;
    o->next = i + length;
    const int32_t hold = bt ? target : i + length, fail = bt ? i + length : target;
    o->onHold = (hold - i) * static_cast<int32_t>(sizeof(VMOp));
    o->onFail = (fail - i) * static_cast<int32_t>(sizeof(VMOp));
}

// The kind of one operator for an arithmetic kind of any operator (add,
// sub and mul have their own) and for a compare-and-branch kind of reals
// (each comparison has its own); other kinds and operators stay as they are.
uint8_t ForOperator(uint8_t kind, uint8_t op) {
    if ((kind == VMK_VK_CMP_BRANCH || kind == VMK_VV_CMP_BRANCH) && IsCompare(op))
        return static_cast<uint8_t>((kind == VMK_VK_CMP_BRANCH ? VMK_VK_LT : VMK_VV_LT) + (op - VM_SLT));
    int column;
    switch (kind) {
        case VMK_VK_ARITH: column = 0; break;
        case VMK_VV_ARITH: column = 1; break;
        case VMK_VK_ARITH_STORE: column = 2; break;
        case VMK_ARITH_STORE: column = 3; break;
        case VMK_ARITH: column = 4; break;
        default: return kind;
    }
    switch (op) {
        case VM_ADD: return static_cast<uint8_t>(VMK_VK_ADD + column);
        case VM_SUB: return static_cast<uint8_t>(VMK_VK_SUB + column);
        case VM_MUL: return static_cast<uint8_t>(VMK_VK_MUL + column);
        default: return kind;
    }
}

// The class of a plain variable (scope, id) as the names are bound now:
// the place the general search (an argument slot, a field of self, the
// local or self list with the globalvar check) would find it in, when it
// can only be one; *field is the byte offset of a field class's field.
// The argument slot a builtin variable reads (argument0 to argument15, the
// first entry of each name), or -1.
int ArgumentSlotOf(int32_t id) {
    if (id < 0 || id >= Variable_BuiltIn_GetCount()) return -1;
    const char* name = Variable_BuiltIn_GetName(id);
    if (std::strncmp(name, "argument", 8) != 0) return -1;
    for (int k = 0; k < 16; ++k) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "argument%d", k);
        if (std::strcmp(name, slot) == 0) return Variable_BuiltIn_Find(name) == id ? k : -1;
    }
    return -1;
}

// VMDecoded::argumentsNamed: the references of every push.v and pop.v.
int32_t ArgumentsNamed(const VMDecoded& d) {
    int32_t named = 0;
    for (const VMOp& o : d.ops) {
        if (o.kind == VMK_END || VM_Type1(o.w) != VMT_VAR) continue;
        if (VM_Opcode(o.w) != VM_PUSH && VM_Opcode(o.w) != VM_POP) continue;
        uint32_t ref;
        std::memcpy(&ref, d.bytes + o.at + 4, 4);
        named = std::max(named, ArgumentSlotOf(static_cast<int32_t>(ref & kVarRefIdMask)) + 1);
    }
    return named;
}

uint8_t ClassOf(const VMDecoded& d, int32_t scope, int32_t id, uint16_t* field) {
    *field = 0;
    if (scope == SCOPE_LOCAL) {
        // A user local of a framed code: its slot's byte offset in the frame.
        if (id < kBuiltinVariableMax || !d.framed) return VMV_GENERAL;
        const auto at = std::find(d.frameIds.begin(), d.frameIds.end(), id);
        if (at == d.frameIds.end()) return VMV_GENERAL;
        static_assert(kVMFrameLocals * sizeof(SVariableSlot) <= UINT16_MAX);
        *field = static_cast<uint16_t>((at - d.frameIds.begin()) * sizeof(SVariableSlot));
        return VMV_LOCAL;
    }
    if (scope != SCOPE_SELF && scope != SCOPE_NOT_SPECIFIED) return VMV_GENERAL;
    if (id >= VARIABLE_INSTANCE_BUILTIN_LIMIT)
        return scope == SCOPE_SELF || !Variable_Global_IsDeclared(id) ? VMV_SELF : VMV_GENERAL;
    if (id < 0 || id >= Variable_BuiltIn_GetCount()) return VMV_GENERAL;
    // The argument builtins read the machine's slots.
    if (const int slot = ArgumentSlotOf(id); slot >= 0) {
        *field = static_cast<uint16_t>(slot * sizeof(SValue));
        return VMV_ARGUMENT;
    }
    if (std::strncmp(Variable_BuiltIn_GetName(id), "argument", 8) == 0) return VMV_GENERAL;
    const SBuiltinField& f = g_BuiltinVariables.fields[id];
    if (f.access == BUILTIN_FIELD_NONE || f.field == nullptr) return VMV_GENERAL;
    // A pointer to a data member is the member's byte offset.
    static_assert(sizeof(f.field) == sizeof(std::ptrdiff_t));
    const std::ptrdiff_t at = std::bit_cast<std::ptrdiff_t>(f.field);
    if (at < 0 || at + static_cast<std::ptrdiff_t>(sizeof(float)) > static_cast<std::ptrdiff_t>(sizeof(CInstance)) ||
        at % alignof(float) != 0)
        return VMV_GENERAL;
    *field = static_cast<uint16_t>(at);
    switch (f.access) {
        case BUILTIN_FIELD_READ: return VMV_FIELD_READ;
        case BUILTIN_FIELD_STORE: return VMV_FIELD;
        case BUILTIN_FIELD_MOVE: return VMV_FIELD_MOVE;
        default: return VMV_GENERAL;
    }
}

// Whether a store of reals (VMK_VV_STORE) is a sum stored into its first
// variable (A += B): the decoder makes that sequence an append
// (VMK_APPEND_V), which takes texts too, and only the classes make it a
// store of reals.
bool SumIntoFirst(const VMOp& o) { return o.op == VM_ADD && o.scopeD == o.scopeA && o.idD == o.idA; }

// The kind of an entry for the classes of its variables A and B. A
// comparison of a field with a constant or an argument slot reads both
// directly, and a comparison of an argument slot with a constant or an
// arithmetic of one and a constant read the slot directly; a stored field of
// self added to by a user variable of self, a user variable of self updated
// with a constant and the local kinds go straight to their places; a sum
// stored back into its first variable (A += B) where either is a field of
// self (which only ever holds a real) is a store of reals of any class
// (VMK_VV_STORE, D = A). Each goes back to its general kind when its
// variables no longer have that class.
uint8_t KindForClass(const VMOp& o) {
    uint8_t kind = o.kind;
    const uint8_t cls = o.classA, clsB = o.classB;
    if (kind >= VMK_FK_LT && kind <= VMK_FK_GT)
        kind = static_cast<uint8_t>(VMK_VK_LT + (kind - VMK_FK_LT));
    else if (kind >= VMK_AK_LT && kind <= VMK_AK_GT)
        kind = static_cast<uint8_t>(VMK_VK_LT + (kind - VMK_AK_LT));
    else if (kind >= VMK_LK_LT && kind <= VMK_LK_GT)
        kind = static_cast<uint8_t>(VMK_VK_LT + (kind - VMK_LK_LT));
    else if (kind >= VMK_FA_LT && kind <= VMK_FA_GT)
        kind = static_cast<uint8_t>(VMK_VV_LT + (kind - VMK_FA_LT));
    else if (kind >= VMK_AK_ADD && kind <= VMK_AK_MUL)
        kind = static_cast<uint8_t>(VMK_VK_ADD + (VMK_VK_SUB - VMK_VK_ADD) * (kind - VMK_AK_ADD));
    else if (kind == VMK_FS_ADD || kind == VMK_LL_ADD || (kind == VMK_VV_STORE && SumIntoFirst(o)))
        kind = VMK_APPEND_V;
    else if (kind == VMK_SK_UPDATE_ADD || kind == VMK_LK_UPDATE_ADD)
        kind = VMK_VK_UPDATE_ADD;
    if (kind >= VMK_VK_LT && kind <= VMK_VK_GT) {
        if (cls >= VMV_FIELD_READ) return static_cast<uint8_t>(VMK_FK_LT + (kind - VMK_VK_LT));
        if (cls == VMV_ARGUMENT) return static_cast<uint8_t>(VMK_AK_LT + (kind - VMK_VK_LT));
        if (cls == VMV_LOCAL) return static_cast<uint8_t>(VMK_LK_LT + (kind - VMK_VK_LT));
    } else if (kind >= VMK_VV_LT && kind <= VMK_VV_GT && cls >= VMV_FIELD_READ && clsB == VMV_ARGUMENT) {
        return static_cast<uint8_t>(VMK_FA_LT + (kind - VMK_VV_LT));
    } else if (cls == VMV_ARGUMENT && (kind == VMK_VK_ADD || kind == VMK_VK_SUB || kind == VMK_VK_MUL)) {
        return static_cast<uint8_t>(VMK_AK_ADD + (kind - VMK_VK_ADD) / (VMK_VK_SUB - VMK_VK_ADD));
    } else if (kind == VMK_APPEND_V && (cls == VMV_FIELD || cls == VMV_FIELD_MOVE) && clsB == VMV_SELF) {
        return VMK_FS_ADD;
    } else if (kind == VMK_APPEND_V && (cls >= VMV_FIELD_READ || clsB >= VMV_FIELD_READ)) {
        return VMK_VV_STORE;
    } else if (kind == VMK_APPEND_V && cls == VMV_LOCAL && clsB == VMV_LOCAL) {
        return VMK_LL_ADD;
    } else if (kind == VMK_VK_UPDATE_ADD && cls == VMV_SELF) {
        return VMK_SK_UPDATE_ADD;
    } else if (kind == VMK_VK_UPDATE_ADD && cls == VMV_LOCAL) {
        return VMK_LK_UPDATE_ADD;
    }
    return kind;
}

// The step of a store or comparison of reals in variables of any class
// (VMOp::step) for the classes of its variables; other kinds have none.
void SetStep(VMOp* o) {
    const uint8_t k = o->kind;
    const int comparison = o->op - VM_SLT;
    if (k == VMK_ID_CMP_BRANCH) {
        o->step = static_cast<uint8_t>(VM_IdBranchStep(o->classB));
    } else if (k == VMK_ID_HELD_UPDATE) {
        const int form = (o->jumpIf & kVMIdValueOfInstance) != 0 ? kVMIdFormOfInstance
                         : (o->jumpIf & kVMIdValueVariable) != 0 ? kVMIdFormVariable
                                                                 : kVMIdFormConstant;
        o->step = static_cast<uint8_t>(VM_IdUpdateStep(o->classB, form, o->classD));
    } else if (k == VMK_ELEM_ARITH_STORE || k == VMK_ELEM_MOVE) {
        const auto* const ref = reinterpret_cast<const VMElementRef*>(o->raw);
        const bool other = ref->heldScope || ref->twoParts;
        o->step = static_cast<uint8_t>(k == VMK_ELEM_MOVE ? VM_ElemMoveStep(o->classB, o->classA, other)
                                                          : VM_ElemArithStep(o->classB, o->classA, other));
    } else if (k == VMK_XV_ARITH) {
        o->step = static_cast<uint8_t>(VM_XvStep(o->classA, o->jumpIf != 0, o->classB));
    } else if (k == VMK_WITH_NEXT) {
        o->step = static_cast<uint8_t>(kVMWithNextStep);
    } else if (k == VMK_VV_STORE) {
        o->step = static_cast<uint8_t>(VM_StoreStep(o->classA, o->classB, o->classD));
    } else if (k == VMK_MOVE) {
        o->step = static_cast<uint8_t>(VM_MoveStep(o->classA, o->classB));
    } else if (k == VMK_CONST_STORE) {
        o->step = static_cast<uint8_t>(VM_ConstantStep(o->classB));
    } else if (k == VMK_VK_CMP || ((k == VMK_COMPOUND_BRANCH || k == VMK_CMP_STORE) && o->jumpIf == 0) ||
               (k >= VMK_VK_LT && k <= VMK_VK_GT) || k == VMK_TRUTH || k == VMK_TRUTH_BRANCH) {
        o->step = static_cast<uint8_t>(VM_CompareStep(o->classA, kVMCompareConstant, comparison));
    } else if (k == VMK_VV_CMP || k == VMK_COMPOUND_BRANCH || k == VMK_CMP_STORE ||
               (k >= VMK_VV_LT && k <= VMK_VV_GT)) {
        o->step = static_cast<uint8_t>(VM_CompareStep(o->classA, VM_ReadClass(o->classB), comparison));
    }
}

// A call entry of a plain builtin (SBuiltinFunction::plain), which a
// script running inline makes without a frame of its own.
bool PlainBuiltinCall(const VMOp& o) {
    if (o.kind != VMK_CALL && o.kind != VMK_CALL_STORE && o.kind != VMK_CALL_BUILTIN) return false;
    const SBuiltinFunction* f = Code_Function_Entry(o.idA);
    return f != nullptr && f->plain != BUILTIN_NOT_PLAIN;
}

// VMDecoded::inlineCalls: the entries a run can reach, walked from the
// first: past each entry's sequence (next), and to the targets of its
// branches (target, or the distances of a compare-and-branch).
bool InlineCalls(const VMDecoded& d) {
    if (d.usesLocals && !d.framed) return false;
    const int64_t n = static_cast<int64_t>(d.ops.size());
    std::vector<char> seen(static_cast<size_t>(n), 0);
    std::vector<int64_t> todo{0};
    while (!todo.empty()) {
        const int64_t i = todo.back();
        todo.pop_back();
        if (i < 0 || i >= n || seen[static_cast<size_t>(i)]) continue;
        seen[static_cast<size_t>(i)] = 1;
        const VMOp& o = d.ops[static_cast<size_t>(i)];
        if ((!VM_InlineKind(o.kind) && !PlainBuiltinCall(o)) ||
            (o.kind == VMK_GENERIC && !VM_FastCaseOpcode(VM_Opcode(o.w))))
            return false;
        todo.push_back(o.next);
        if (o.kind == VMK_SWITCH)
            for (const VMSwitchCase& c : reinterpret_cast<const VMSwitchTable*>(o.raw)->cases)
                todo.push_back(d.ops[static_cast<size_t>(i + 4 * c.order + 3)].target);
        if (o.target >= 0) todo.push_back(o.target);
        constexpr int64_t kEntry = sizeof(VMOp);
        if (o.onHold != 0) todo.push_back(i + o.onHold / kEntry);
        if (o.onFail != 0) todo.push_back(i + o.onFail / kEntry);
    }
    return true;
}

// A compare-and-branch of two reals whose A is an argument slot and B a
// field (if (argument0 < x)) made the comparison of the field with the slot
// the other way round (x > argument0: the same test of the same
// difference), which has the field kinds' own; the general path still runs
// the instructions as written.
void FieldFirst(VMOp* o) {
    const bool compare =
        (o->kind >= VMK_VV_LT && o->kind <= VMK_VV_GT) || (o->kind >= VMK_FA_LT && o->kind <= VMK_FA_GT);
    if (!compare || !IsCompare(o->op)) return;
    std::swap(o->scopeA, o->scopeB);
    std::swap(o->idA, o->idB);
    std::swap(o->classA, o->classB);
    std::swap(o->placeA, o->placeB);
    if (o->op != VM_SEQ && o->op != VM_SNE) o->op = static_cast<uint8_t>(VM_SLT + VM_SGT - o->op);
    o->kind = static_cast<uint8_t>(VMK_VV_LT + (o->op - VM_SLT));
}

// Finds the classes of every entry's variables A and B under the current
// bindings (entries that have no such variable get a class they never use).
void Bind(VMDecoded* d) {
    d->bindings = g_Variables.bindingGeneration;
    if (!d->bound) return;
    for (VMOp& o : d->ops) {
        o.classA = ClassOf(*d, o.scopeA, o.idA, &o.placeA);
        o.classB = ClassOf(*d, o.scopeB, o.idB, &o.placeB);
        if (VM_ElementKind(o.kind)) {
            // The index's variables, found as an entry's are.
            auto* ref = reinterpret_cast<VMElementRef*>(o.raw);
            if (!ref->row.constant) ref->row.cls = ClassOf(*d, ref->row.scope, ref->row.id, &ref->row.place);
            if (ref->twoParts && !ref->column.constant)
                ref->column.cls = ClassOf(*d, ref->column.scope, ref->column.id, &ref->column.place);
            if (ref->heldScope) ref->holder.cls = ClassOf(*d, ref->holder.scope, ref->holder.id, &ref->holder.place);
            if (ref->fromVariable) ref->source.cls = ClassOf(*d, ref->source.scope, ref->source.id, &ref->source.place);
        }
        if (o.kind == VMK_VV_STORE || o.kind == VMK_APPEND_V || o.kind == VMK_FS_ADD || o.kind == VMK_LL_ADD ||
            ((o.kind == VMK_ID_UPDATE || o.kind == VMK_ID_HELD_UPDATE) &&
             (o.jumpIf & (kVMIdValueVariable | kVMIdValueOfInstance)) != 0) ||
            (o.kind == VMK_CMP_STORE && o.jumpIf))
            o.classD = ClassOf(*d, o.scopeD, o.idD, &o.placeD);
        if (o.classA == VMV_ARGUMENT && o.classB >= VMV_FIELD_READ) FieldFirst(&o);
        o.kind = KindForClass(o);
    }
    // Range checks: a field or a local compared with a constant (a field
    // with an argument slot too) whose failing branch leads straight to
    // another comparison of the same variable with a constant, which the
    // run loop then decides on the same value.
    const auto fieldCompare = [](const VMOp& o) { return o.kind >= VMK_FK_LT && o.kind <= VMK_FK_GT; };
    const auto localCompare = [](const VMOp& o) { return o.kind >= VMK_LK_LT && o.kind <= VMK_LK_GT; };
    const auto argumentCompare = [](const VMOp& o) { return o.kind >= VMK_FA_LT && o.kind <= VMK_FA_GT; };
    for (size_t i = 0; i < d->ops.size(); ++i) {
        VMOp& o = d->ops[i];
        o.failComparesSame = 0;
        const bool field = fieldCompare(o) || argumentCompare(o);
        if (!field && !localCompare(o)) continue;
        const VMOp& fail = d->ops[i + static_cast<size_t>(o.onFail / static_cast<int32_t>(sizeof(VMOp)))];
        if (&fail != &o && (field ? fieldCompare(fail) && fail.placeA == o.placeA : localCompare(fail)) &&
            fail.scopeA == o.scopeA && fail.idA == o.idA)
            o.failComparesSame = 1;
    }
    for (size_t i = 0; i < d->ops.size(); ++i) {
        VMOp& o = d->ops[i];
        if (o.kind != VMK_ID_CMP_BRANCH) continue;
        const auto same = [&](int32_t distance) {
            const VMOp& to = d->ops[i + static_cast<size_t>(distance / static_cast<int32_t>(sizeof(VMOp)))];
            return to.kind == VMK_ID_CMP_BRANCH && to.idB == o.idB && to.idA == o.idA && to.scopeA == o.scopeA ? 1 : 0;
        };
        o.idComparesSame = static_cast<uint8_t>(same(o.onHold) | same(o.onFail) << 1);
    }
    for (VMOp& o : d->ops) SetStep(&o);
    d->argumentsNamed = ArgumentsNamed(*d);
    d->inlineCalls = InlineCalls(*d);
}

}  // namespace

void VM_FreeDecoded(VMDecoded* decoded) { delete decoded; }

int32_t VM_SwitchSearch(const VMSwitchTable& table, double v) {
    // v - k falls as k rises (v fixed, k finite), so the constants within
    // epsilon (seq's test of v - k) lie in a row, from the first for which
    // v - k <= eps.
    const double eps = g_ValueState.realEpsilon;
    const std::vector<VMSwitchCase>& c = table.cases;
    size_t lo = 0, hi = c.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (v - c[mid].k <= eps)
            hi = mid;
        else
            lo = mid + 1;
    }
    int32_t first = -1;
    for (size_t i = lo; i < c.size() && VM_RealHolds<VM_SEQ>(v - c[i].k); ++i)
        if (first < 0 || c[i].order < first) first = c[i].order;
    return first;
}

const VMDecoded* VM_Decode(VMBuffer* buffer) {
    // Whatever was found in this code's run form may move or change.
    VM_FormsChanged();
    if (VMDecoded* old = buffer->m_decoded; VM_MadeFrom(old, buffer)) {
        // The same code under other bindings.
        Bind(old);
        return old;
    }
    delete buffer->m_decoded;
    VMDecoded* d = buffer->m_decoded = new VMDecoded();
    d->bytes = buffer->m_pBuffer;
    d->size = buffer->m_size;

    // The instructions; verified code has every operand inside the code.
    std::vector<Insn> code;
    d->indexOf.assign(static_cast<size_t>(d->size) / 4 + 1, -1);
    for (int32_t at = 0; at + 4 <= d->size;) {
        Insn x;
        std::memcpy(&x.w, d->bytes + at, 4);
        x.op = VM_Opcode(x.w);
        x.t1 = VM_Type1(x.w);
        x.t2 = VM_Type2(x.w);
        x.at = at;
        x.operand = d->bytes + at + 4;
        const int32_t length = 4 + VM_OperandBytes(x.w);
        if (at + length > d->size) break;  // a cut-off operand (the verifier rejects it)
        d->indexOf[static_cast<size_t>(at) >> 2] = static_cast<int32_t>(code.size());
        code.push_back(x);
        at += length;
    }
    const int32_t n = static_cast<int32_t>(code.size());
    d->usesLocals = false;
    d->frameIds.clear();
    const std::vector<int32_t> scopes = ElementScopes(*d, code);
    for (size_t i = 0; i < code.size(); ++i) {
        const Insn& x = code[i];
        if (!NamesLocal(x, scopes[i])) continue;
        d->usesLocals = true;
        const int32_t id = static_cast<int32_t>(RefOf(x) & kVarRefIdMask);
        if (std::find(d->frameIds.begin(), d->frameIds.end(), id) == d->frameIds.end()) d->frameIds.push_back(id);
        if (d->frameIds.size() > static_cast<size_t>(kVMFrameLocals)) break;
    }
    d->framed = d->usesLocals && d->frameIds.size() <= static_cast<size_t>(kVMFrameLocals);
    if (!d->framed) d->frameIds.clear();
    static std::atomic<uint64_t> s_frameKeys{0};
    d->frameKey = s_frameKeys.fetch_add(1, std::memory_order_relaxed) + 1;
    d->leavesAtEnd = false;
    const std::vector<int32_t>& left = buffer->m_leftovers;
    for (size_t i = 0; i + 1 < left.size(); i += 2 + static_cast<size_t>(std::max(left[i + 1], 0)))
        if (left[i] == d->size && left[i + 1] > 0) d->leavesAtEnd = true;
    d->ops.resize(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i < n; ++i) {
        VMOp& o = d->ops[i];
        o = Plain(buffer, code[i], i + 1);
        if (VM_IsBranch(code[i].op)) o.target = d->IndexAt(code[i].at + 4 * VM_BranchOffset(code[i].w));
    }
    VMOp& end = d->ops[n];
    end = VMOp{};
    end.kind = VMK_END;
    end.jumpIf = d->leavesAtEnd ? 1 : 0;
    end.at = d->size;
    end.next = n;
    end.target = -1;
    d->storesLocalsFirst = d->usesLocals && StoresLocalsFirst(*d, code, scopes);
    d->bindings = g_Variables.bindingGeneration;
    if (g_pVM != nullptr && !g_pVM->fuse) return d;
    // The compare-and-branch entries keep byte distances between entries
    // (int32): a run form too large for them is not fused.
    if (d->ops.size() > static_cast<size_t>(INT32_MAX) / sizeof(VMOp)) return d;

    // The fused sequences, longest first; each entry keeps its own plain
    // form in the code that follows it.
    auto at = [&](int32_t i) -> const Insn* { return i < n ? &code[i] : nullptr; };
    int32_t fusedTo = 0;  // the entry after the furthest fused sequence begun before i
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) fusedTo = std::max(fusedTo, d->ops[i - 1].next);
        VMOp& o = d->ops[i];
        const Insn* x0 = at(i);
        const Insn *x1 = at(i + 1), *x2 = at(i + 2), *x3 = at(i + 3);
        int32_t sA = 0, iA = 0, sB, iB;
        int64_t text;
        double k;
        uint32_t kt;
        // push.e S (or push.v H; conv.v.i: the instance whose id H holds);
        // an index; then the element B[index] of scope S pushed, stored into
        // (pop.v.t with the value below) or updated.
        // An element combined with a plain variable V pushed just before it
        // and stored (push.v V; then such an element's ELEM_ARITH_STORE: s
        // += a[i], t * grid[i, j]) starts at the push.v and reads V in place.
        const auto element = [&](int32_t from, VMOp* access, VMElementRef* ref) {
            const Insn* const first = at(from);
            if (first == nullptr) return false;
            const int32_t scoped = first->op == VM_PUSH && first->t1 == VMT_ERROR                  ? 1
                                   : IndexPart(code, static_cast<size_t>(from), &ref->holder) == 2 ? 2
                                                                                                   : 0;
            if (scoped == 0) return false;
            ref->heldScope = scoped == 2;
            const int32_t length = ElementIndex(code, from + scoped, ref);
            if (length <= 0 || !ElementAccess(code, from + scoped + length, access, ref)) return false;
            access->scopeB = ref->heldScope ? int32_t{SCOPE_SELF} : VM_Imm16(first->w);
            access->next = from + scoped + length + access->next;
            return true;
        };
        VMOp access = o;
        VMElementRef ref;
        bool found = element(i, &access, &ref);
        if (!found && PushVar(*x0, &sA, &iA)) {
            access = o;
            ref = VMElementRef{};
            found = element(i + 1, &access, &ref) && access.kind == VMK_ELEM_ARITH_STORE;
            ref.fromVariable = true;
            ref.source.scope = sA;
            ref.source.id = iA;
        }
        if (found) {
            o = access;
            if (o.kind == VMK_ELEM_MOVE) o.onHold = (o.next - i) * static_cast<int32_t>(sizeof(VMOp));
            o.raw = static_cast<int64_t>(d->elements.size());  // its reference's place until all are made
            d->elements.push_back(ref);
            continue;
        }
        // The constant cases of a switch, from the first of them.
        int32_t cases = 0;
        while (ConstantCase(code, static_cast<size_t>(i + 4 * cases), &k)) ++cases;
        if (cases >= 2 && !(i >= 4 && ConstantCase(code, static_cast<size_t>(i - 4), &k))) {
            VMSwitchTable table;
            for (int32_t c = 0; c < cases; ++c) {
                ConstantCase(code, static_cast<size_t>(i + 4 * c), &k);
                table.cases.push_back({k, c});
            }
            std::stable_sort(table.cases.begin(), table.cases.end(),
                             [](const VMSwitchCase& a, const VMSwitchCase& b) { return a.k < b.k; });
            IndexWholeCases(&table);
            o.kind = VMK_SWITCH;
            o.raw = static_cast<int64_t>(d->switches.size());  // its table's place until all are made
            o.next = i + 4 * cases;
            d->switches.push_back(std::move(table));
            continue;
        }
        // A builtin's or an extension function's result stored: call.i;
        // pop.v.v D. event_inherited's call keeps its entry to itself.
        if (o.kind == VMK_CALL && o.idA < FUNCTION_ID_SCRIPT_BASE && o.idA != VM_InheritedFunctionId() && x1 &&
            PopVar(*x1, &sB, &iB) && x1->t2 == VMT_VAR) {
            o.kind = VMK_CALL_STORE;
            o.scopeB = sB;
            o.idB = iB;
            o.next = i + 2;
            continue;
        }
        if (o.kind == VMK_CALL && o.idA >= 0 && o.idA < FUNCTION_ID_SCRIPT_BASE && !VM_EventFunctionId(o.idA)) {
            o.kind = VMK_CALL_BUILTIN;
            continue;
        }
        if (PushString(*x0, &text) && x1 && x2 && PushVar(*x1, &sB, &iB) && x2->op == VM_ADD && x2->t1 == VMT_VAR &&
            x2->t2 == VMT_STRING) {
            o.kind = VMK_SV_JOIN;
            o.raw = text;
            o.scopeB = sB;
            o.idB = iB;
            o.next = i + 3;
            continue;
        }
        // A variable of the instance whose id a plain variable holds (push.v
        // A; conv.v.i; ...) or the stack top gives (conv.v.i; ...).
        if (VMOp access = o;
            (PushVar(*x0, &sA, &iA) && IdAccess(code, static_cast<size_t>(i) + 1, true, sA, iA, &access)) ||
            IdAccess(code, static_cast<size_t>(i), false, 0, 0, &access)) {
            const bool onStack = x0->op == VM_CONV;
            o = access;
            o.scopeA = sA;
            o.idA = iA;
            o.jumpIf = static_cast<uint8_t>(o.jumpIf | (onStack ? kVMIdOnStack : 0));
            if (o.kind == VMK_ID_CMP && !onStack && o.next < n &&
                (code[o.next].op == VM_BT || code[o.next].op == VM_BF)) {
                o.kind = VMK_ID_CMP_BRANCH;
                BranchOn(&o, i, code[o.next].op == VM_BT, d->ops[o.next].target, o.next + 1 - i);
            } else if (o.kind == VMK_ID_UPDATE && !onStack) {
                o.kind = VMK_ID_HELD_UPDATE;
                o.onHold = (o.next - i) * static_cast<int32_t>(sizeof(VMOp));
            }
            continue;
        }
        if (PushVar(*x0, &sA, &iA) && x1 && d->ops[i + 1].kind == VMK_RET) {
            o.kind = VMK_PUSHVAR_RET;
            o.scopeA = sA;
            o.idA = iA;
            o.next = i + 2;
            continue;
        }
        if (!PushVar(*x0, &sA, &iA) || !x1) {
            const bool branchAfter = x3 && (x3->op == VM_BT || x3->op == VM_BF);
            const Insn* const x4 = at(i + 4);
            if (x0->op == VM_POPENV && x0->w != kVMPopEnvExit) {
                // A with's loop end: the body again while an instance is left.
                o.kind = VMK_WITH_NEXT;
                o.onHold = (o.target - i) * static_cast<int32_t>(sizeof(VMOp));
            } else if (x4 && PushConst(*x0, &k, &kt) && kt == VMT_INT && (x1->op == VM_SUB || x1->op == VM_ADD) &&
                       x1->t1 == VMT_INT && x1->t2 == VMT_INT && x2->op == VM_DUP && x2->t1 == VMT_INT &&
                       (x2->w & 0xffff) == 0 && x3->op == VM_CONV && x3->t1 == VMT_INT && x3->t2 == VMT_BOOL &&
                       x4->op == VM_BT) {
                // An int counter moved by K (wrapping as int32 arithmetic does), then
                // branched on while above zero.
                const uint32_t by = static_cast<uint32_t>(static_cast<int32_t>(k));
                o.kind = VMK_COUNT_BRANCH;
                o.raw = x1->op == VM_SUB ? 0u - by : by;
                o.target = d->ops[i + 4].target;
                o.next = i + 5;
            } else if (RealArithmetic(*x0) && x1 && PopVar(*x1, &sB, &iB)) {
                // OP on two stack items; pop.v D
                o.kind = VMK_ARITH_STORE;
                o.scopeB = sB;
                o.idB = iB;
                o.next = i + 2;
            } else if ((x0->op == VM_AND || x0->op == VM_OR || x0->op == VM_XOR) && x0->t1 == VMT_BOOL &&
                       x0->t2 == VMT_BOOL && x1 && (x1->op == VM_BT || x1->op == VM_BF)) {
                // Two booleans combined, then branched on.
                o.kind = VMK_LOGIC_BRANCH;
                o.op = static_cast<uint8_t>(x0->op);
                BranchOn(&o, i, x1->op == VM_BT, d->ops[i + 1].target, 2);
            } else if (x2 && PushConst(*x0, &k, &kt) && PushVar(*x1, &sA, &iA) && IsCompare(x2->op) &&
                       x2->t1 == VMT_VAR && x2->t2 == kt) {
                // push K; push.v A; CMP: A compared with K the other way
                // round (K < A is A > K: the same test of the same
                // difference), as the comparison of A with K.
                o.kind = branchAfter ? VMK_VK_CMP_BRANCH : VMK_VK_CMP;
                o.op = static_cast<uint8_t>(x2->op == VM_SEQ || x2->op == VM_SNE ? x2->op : VM_SLT + VM_SGT - x2->op);
                o.k = k;
                o.scopeA = sA;
                o.idA = iA;
                o.next = i + 3;
                if (branchAfter) BranchOn(&o, i, x3->op == VM_BT, d->ops[i + 3].target);
            } else if (x1 && PushConst(*x0, &k, &kt) && x1->op == VM_CONV && x1->t1 == kt && x1->t2 == VMT_VAR) {
                // push K; conv.t.v: a constant argument or return value.
                o.kind = VMK_PUSH_REAL;
                o.k = k;
                o.next = i + 2;
            } else if (x1 && PushConst(*x0, &k, &kt) && PopVar(*x1, &sB, &iB) && x1->t2 == kt) {
                // push K; pop.v.t D: a constant stored.
                o.kind = VMK_CONST_STORE;
                o.k = k;
                o.scopeB = sB;
                o.idB = iB;
                o.next = i + 2;
            }
            continue;
        }
        o.scopeA = sA;
        o.idA = iA;
        if (PopVar(*x1, &sB, &iB) && x1->t2 == VMT_VAR) {
            // push.v A; pop.v.v D
            o.kind = VMK_MOVE;
            o.scopeB = sB;
            o.idB = iB;
            o.next = i + 2;
        } else if (x1->op == VM_CONV && x1->t1 == VMT_VAR && x1->t2 == VMT_BOOL) {
            // push.v A; conv.v.b: A's truth, branched on or kept.
            o.op = kVMTruth;
            o.kind = VMK_TRUTH;
            o.next = i + 2;
            if (x2 && (x2->op == VM_BT || x2->op == VM_BF)) {
                o.kind = VMK_TRUTH_BRANCH;
                BranchOn(&o, i, x2->op == VM_BT, d->ops[i + 2].target, 3);
            }
        } else if (!x2) {
            // Nothing longer fits before the end.
        } else if (PushConst(*x1, &k, &kt) && TakesVarAnd(*x2, kt)) {
            o.k = k;
            o.op = static_cast<uint8_t>(x2->op);
            if (IsCompare(x2->op) && x3 && (x3->op == VM_BT || x3->op == VM_BF)) {
                o.kind = VMK_VK_CMP_BRANCH;
                BranchOn(&o, i, x3->op == VM_BT, d->ops[i + 3].target);
            } else if (IsCompare(x2->op)) {
                o.kind = VMK_VK_CMP;
                o.next = i + 3;
            } else if (IsArith(x2->op) && x3 && PopVar(*x3, &sB, &iB) && x3->t2 == VMT_VAR) {
                o.kind = sB == sA && iB == iA ? VMK_VK_UPDATE : VMK_VK_ARITH_STORE;
                o.scopeB = sB;
                o.idB = iB;
                o.next = i + 4;
            } else if (IsArith(x2->op)) {
                o.kind = VMK_VK_ARITH;
                o.next = i + 3;
            }
        } else if (PushString(*x1, &text) && TakesVarAnd(*x2, VMT_STRING)) {
            o.raw = text;
            o.op = static_cast<uint8_t>(x2->op);
            if (IsCompare(x2->op) && x3 && (x3->op == VM_BT || x3->op == VM_BF)) {
                o.kind = VMK_VS_CMP_BRANCH;
                BranchOn(&o, i, x3->op == VM_BT, d->ops[i + 3].target);
            } else if (x2->op == VM_ADD && PopVarInto(x3, sA, iA)) {
                o.kind = VMK_APPEND_S;
                o.next = i + 4;
            } else if (x2->op == VM_ADD) {
                o.kind = VMK_VS_JOIN;
                o.next = i + 3;
            }
        } else if (PushVar(*x1, &sB, &iB) && TakesVarAnd(*x2, VMT_VAR)) {
            o.scopeB = sB;
            o.idB = iB;
            o.op = static_cast<uint8_t>(x2->op);
            if (IsCompare(x2->op) && x3 && (x3->op == VM_BT || x3->op == VM_BF)) {
                o.kind = VMK_VV_CMP_BRANCH;
                BranchOn(&o, i, x3->op == VM_BT, d->ops[i + 3].target);
            } else if (IsCompare(x2->op)) {
                o.kind = VMK_VV_CMP;
                o.next = i + 3;
            } else if (x2->op == VM_ADD && PopVarInto(x3, sA, iA)) {
                // D is A (a store of reals when the classes allow one).
                o.kind = VMK_APPEND_V;
                o.scopeD = sA;
                o.idD = iA;
                o.next = i + 4;
            } else if (IsArith(x2->op) && x3 && PopVar(*x3, &o.scopeD, &o.idD) && x3->t2 == VMT_VAR) {
                // D = A op B of reals, D any variable.
                o.kind = VMK_VV_STORE;
                o.next = i + 4;
            } else if (IsArith(x2->op)) {
                o.kind = VMK_VV_ARITH;
                o.next = i + 3;
            }
        } else if (RealArithmetic(*x1) && x1->t1 == VMT_VAR && fusedTo <= i) {
            // push.v A; OP on the item below (chained arithmetic), pushed or
            // stored (pop.v.v D); not inside a fused sequence, which runs it
            // only when its own values were not reals (texts joined).
            o.kind = VMK_XV_ARITH;
            o.op = static_cast<uint8_t>(x1->op);
            o.next = i + 2;
            if (PopVar(*x2, &sB, &iB) && x2->t2 == VMT_VAR) {
                o.jumpIf = 1;
                o.scopeB = sB;
                o.idB = iB;
                o.next = i + 3;
            }
        }
    }
    for (VMOp& o : d->ops) {
        if (o.kind == VMK_SWITCH) o.raw = reinterpret_cast<int64_t>(&d->switches[static_cast<size_t>(o.raw)]);
        if (VM_ElementKind(o.kind)) o.raw = reinterpret_cast<int64_t>(&d->elements[static_cast<size_t>(o.raw)]);
    }
    // A kept comparison stored as a boolean.
    for (int32_t i = 0; i < n; ++i) {
        VMOp& o = d->ops[i];
        const Insn* const store = at(o.next);
        int32_t sD, iD;
        if ((o.kind != VMK_VK_CMP && o.kind != VMK_VV_CMP) || !store || !PopVar(*store, &sD, &iD) ||
            store->t2 != VMT_BOOL)
            continue;
        o.jumpIf = o.kind == VMK_VV_CMP ? 1 : 0;
        (o.jumpIf ? o.scopeD : o.scopeB) = sD;
        (o.jumpIf ? o.idD : o.idB) = iD;
        o.kind = VMK_CMP_STORE;
        o.next += 1;
    }
    // Two comparisons or truths combined and branched on (a kept comparison
    // covers three instructions, a truth two: each goes on at its next).
    const auto kept = [](const VMOp& o) { return o.kind == VMK_VK_CMP || o.kind == VMK_VV_CMP || o.kind == VMK_TRUTH; };
    for (int32_t i = 0; i < n; ++i) {
        VMOp& o = d->ops[i];
        if (!kept(o)) continue;
        const VMOp& second = d->ops[static_cast<size_t>(o.next)];
        if (kept(second) && d->ops[static_cast<size_t>(second.next)].kind == VMK_LOGIC_BRANCH) {
            o.jumpIf = o.kind == VMK_VV_CMP ? 1 : 0;
            o.kind = VMK_COMPOUND_BRANCH;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        VMOp& o = d->ops[i];
        if (o.kind == VMK_VK_UPDATE && (o.op == VM_ADD || o.op == VM_SUB)) {
            // a - k is a + -k in every case (signed zeros and NaNs included).
            if (o.op == VM_SUB) o.k = -o.k;
            o.op = VM_ADD;
            o.kind = VMK_VK_UPDATE_ADD;
        }
        o.kind = ForOperator(o.kind, o.op);
        // A plain local whose id names no builtin variable (those may read
        // the argument slots or fields of self) is found in its frame slot
        // alone.
        if (o.kind == VMK_PUSHVAR && o.scopeA == SCOPE_LOCAL && o.idA >= kBuiltinVariableMax && d->framed)
            o.kind = VMK_PUSHLOCAL;
        else if (o.kind == VMK_POPVAR && o.scopeB == SCOPE_LOCAL && o.idB >= kBuiltinVariableMax && d->framed)
            o.kind = VMK_POPLOCAL;
    }
    d->bound = true;
    Bind(d);
    return d;
}
