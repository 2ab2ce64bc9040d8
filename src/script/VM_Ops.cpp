// The handlers of the virtual machine that move and compute values: push and
// pop of constants, strings and variables, dup, popz, conversions, the
// arithmetic and bitwise operators, negation, complement and comparisons.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "foundation/MemoryManager.h"
#include "foundation/Number_Parse.h"
#include "script/VM_Deps.h"
#include "script/VM_Internal.h"
#include "value/SValue_Text.h"

// Computes on the items of a stack that grows towards lower addresses, its top item at sp, and
// hands back the new stack pointer. LoadOpnd turns a typed item into an Opnd, the handler works on
// that copy, and the result is written just below the address where the operands ended. Binary
// operators and comparisons replace two items with one, negation and complement rewrite the item
// in place, and a conversion may change its size. An item holding a string or array owns a hold on
// it, which must be released or passed on exactly once. Errors go to VM_Fail, after which the
// handler still returns a stack pointer.
void VM_FreeItem(uint32_t type, uint8_t* p) {
    if (type == VMT_STRING || type == VMT_DBGSTRING) {
        VM_Free(VM_Load<char*>(p));
    } else if (type == VMT_VAR) {
        SValue v = VM_Load<SValue>(p);
        uint32_t k = v.Kind();
        if (k == VALUE_STRING || k == VALUE_ARRAY) SValue_Free(&v);
    }
}

namespace {

// Merges the stack type of an item and the kind inside a .v into one class, so that the operators
// branch once. LoadOpnd gives K_BOOL and K_FLOAT for plain stack items only, and K_ARRAY, K_UNDEF
// and K_PTR for .v items only.
enum Cls : uint8_t { K_REAL, K_INT32, K_INT64, K_STRING, K_BOOL, K_FLOAT, K_ARRAY, K_UNDEF, K_PTR, K_BAD };

// The class c says which union member is valid. For a .v string, s and v.str name the same text,
// so it must be released through one of them and not both.
struct Opnd {
    Cls c;
    union {
        double d;
        int32_t i;
        int64_t l;
        char* s;
        float f;
    };
    SValue v;  // the whole value of a .v item
};

// Reads an item without changing the stack or adding a holder: the Opnd stands for the hold the
// stack slot had, and whoever consumes the slot must settle it.
Opnd LoadOpnd(uint32_t type, const uint8_t* p) {
    Opnd o;
    // Clears the union first, since the classes without a payload of their own, such as K_ARRAY or
    // K_UNDEF, set no member later.
    o.l = 0;
    o.v.i64 = 0;
    o.v.kind = VALUE_REAL;
    switch (type) {
        case VMT_DOUBLE:
            o.c = K_REAL;
            o.d = VM_Load<double>(p);
            break;
        case VMT_FLOAT:
            o.c = K_FLOAT;
            o.f = VM_Load<float>(p);
            break;
        case VMT_INT:
            o.c = K_INT32;
            o.i = VM_Load<int32_t>(p);
            break;
        case VMT_LONG:
            o.c = K_INT64;
            o.l = VM_Load<int64_t>(p);
            break;
        case VMT_BOOL:
            o.c = K_BOOL;
            // The raw 32-bit word is kept and not reduced to 0 or 1, so users of a K_BOOL must
            // decide for themselves which values count as true.
            o.i = VM_Load<int32_t>(p);
            break;
        case VMT_STRING:
        case VMT_DBGSTRING:
            o.c = K_STRING;
            o.s = VM_Load<char*>(p);
            break;
        case VMT_VAR:
            o.v = VM_Load<SValue>(p);
            switch (o.v.Kind()) {
                case VALUE_REAL:
                    o.c = K_REAL;
                    o.d = o.v.real;
                    break;
                case VALUE_STRING:
                    o.c = K_STRING;
                    o.s = o.v.str;
                    break;
                case VALUE_ARRAY: o.c = K_ARRAY; break;
                case VALUE_INT64:
                    o.c = K_INT64;
                    o.l = o.v.i64;
                    break;
                case VALUE_INT32:
                    o.c = K_INT32;
                    o.i = o.v.i32;
                    break;
                case VALUE_UNDEFINED: o.c = K_UNDEF; break;
                case VALUE_PTR: o.c = K_PTR; break;
                default: o.c = K_BAD; break;
            }
            break;
        default: o.c = K_BAD; break;
    }
    return o;
}

int StackSize(uint32_t t) { return VM_GetStackSize(t); }

// Drops what an operand held: its string, or its whole .v value.
void FreeOpnd(uint32_t type, Opnd& o) {
    // A .v is judged by the kind in v and not by c, because handlers may rewrite c (VM_DoSet turns
    // a pointer into K_INT32) while v still tells what is held.
    if (type == VMT_VAR) {
        uint32_t k = o.v.Kind();
        if (k == VALUE_STRING || k == VALUE_ARRAY) SValue_Free(&o.v);
    } else if (o.c == K_STRING) {
        VM_Free(o.s);
    }
}

// Has no float member: the operators yield a real, an integer, a string or a boolean, and K_BOOL
// shares i with K_INT32.
struct Result {
    Cls c;
    union {
        double d;
        int32_t i;
        int64_t l;
        char* s;
    };
};

// Writes the result in place of operands that ended at `base`.
uint8_t* StoreResult(uint8_t* base, bool asVar, const Result& r) {
    // The result may overlay the operands, so they must have been loaded before. With an int on
    // top of an int, base is sp + 8 and the 4-byte result lands at sp + 4, where the left operand
    // was.
    if (asVar) {
        SValue v;
        v.i64 = 0;
        switch (r.c) {
            case K_REAL:
                v.real = r.d;
                v.kind = VALUE_REAL;
                break;
            case K_INT32:
                // The 32-bit write below covers half of the 8-byte payload, so the whole payload
                // is cleared first to leave no stray upper bits.
                v.i64 = 0;
                v.i32 = r.i;
                v.kind = VALUE_INT32;
                break;
            case K_INT64:
                v.i64 = r.l;
                v.kind = VALUE_INT64;
                break;
            case K_STRING:
                v.str = r.s;
                v.kind = VALUE_STRING;
                break;
            case K_BOOL:
                v.real = r.i ? 1.0 : 0.0;
                v.kind = VALUE_REAL;
                break;
            default:
                v.real = 0;
                v.kind = VALUE_REAL;
                break;
        }
        base -= 16;
        VM_Store(base, v);
        return base;
    }
    switch (r.c) {
        case K_REAL:
            base -= 8;
            VM_Store(base, r.d);
            break;
        case K_INT64:
            base -= 8;
            VM_Store(base, r.l);
            break;
        case K_STRING:
            base -= kVMStringItem;
            VM_Store(base, r.s);
            break;
        // K_INT32 and K_BOOL both take a 4-byte slot.
        default:
            base -= 4;
            VM_Store(base, r.i);
            break;
    }
    return base;
}

// Gives the handler name that opens an error message; an operator outside the list gets the bare
// "Do".
const char* OpName(uint32_t op) {
    switch (op) {
        case VM_MUL: return "DoMul";
        case VM_DIV: return "DoDiv";
        case VM_REM: return "DoRem";
        case VM_MOD: return "DoMod";
        case VM_ADD: return "DoAdd";
        case VM_SUB: return "DoSub";
        case VM_AND: return "DoAnd";
        case VM_OR: return "DoOr";
        case VM_XOR: return "DoXor";
        case VM_SHL: return "DoShl";
        case VM_SHR: return "DoShr";
        default: return "Do";
    }
}

void ExecutionError(SVMContext* ctx, uint32_t op) {
    // Subtraction has its own wording, without the space before the colons that the shared format
    // puts there.
    if (op == VM_SUB)
        VM_Fail(ctx, "DoSub:: Execution Error");
    else
        VM_Fail(ctx, "%s :: Execution Error", OpName(op));
}

// Reports a class that no operator takes; true when one was found.
bool ClassError(SVMContext* ctx, uint32_t op, Cls c, bool left) {
    // Multiplication words its errors differently: an array on its left is reported as a malformed
    // variable, but one on its right as illegal array use.
    bool mul = op == VM_MUL;
    switch (c) {
        case K_ARRAY:
            if (mul && left)
                VM_Fail(ctx, "Variable is malformed");
            else
                VM_Fail(ctx, "illegal array use");
            return true;
        case K_UNDEF: VM_Fail(ctx, "undefined value"); return true;
        case K_PTR: VM_Fail(ctx, "illegal pointer use"); return true;
        case K_BAD: VM_Fail(ctx, mul ? "Variable is malformed" : "Malformed variable"); return true;
        // Strings, booleans and floats pass here as well; VM_DoBinary accepts or refuses them
        // further on.
        default: return false;
    }
}

// A 64-bit integer beyond 2^53 is rounded to the nearest double, so 9007199254740993 reads as
// 9007199254740992.
inline double AsReal(const Opnd& o) {
    switch (o.c) {
        case K_REAL: return o.d;
        case K_INT32: return o.i;
        case K_INT64: return static_cast<double>(o.l);
        default: return 0;
    }
}
// The integer view that the bitwise operators, shifts and VM_REM take of their operands when a
// real is involved.
inline int64_t AsI64(const Opnd& o) {
    switch (o.c) {
        case K_REAL: return VM_TruncI64(o.d);
        case K_INT32: return o.i;
        case K_INT64: return o.l;
        default: return 0;
    }
}

// The low eight bits of the count decide. Counts of 64 to 255 shift everything out, so -8 shifted
// right by 70 gives -1 and shifted left gives 0, while a count of 256 masks to 0 and leaves the
// value as it is. A count of -1 masks to 255.
int64_t Shift64(uint32_t op, int64_t value, int64_t count) {
    uint32_t c = static_cast<uint32_t>(count) & 0xff;
    // Shifting as unsigned lets bits move through the sign position without signed overflow;
    // counts of 64 and up are answered apart because C++ leaves such a shift undefined.
    if (op == VM_SHL) return c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(value) << c);
    return c >= 64 ? (value < 0 ? -1 : 0) : (value >> c);
}
// Unlike Shift64, the count wraps at the width: a count of 33 shifts by 1, so 3 shifted left by 33
// gives 6 and not 0.
int32_t Shift32(uint32_t op, int32_t value, int32_t count) {
    uint32_t c = static_cast<uint32_t>(count) & 31;
    if (op == VM_SHL) return static_cast<int32_t>(static_cast<uint32_t>(value) << c);
    return value >> c;
}

// These overloads let IntegerOp reach the shift of its own width through the type T, so the two
// count rules stay with their widths.
int64_t ShiftInt(uint32_t op, int64_t value, int64_t count) { return Shift64(op, value, count); }
int32_t ShiftInt(uint32_t op, int32_t value, int32_t count) { return Shift32(op, value, count); }

// Integer arithmetic of one width (int32 or int64): wrapping add, subtract
// and multiply, truncating division and remainder, bitwise operators and
// shifts. False, with the error reported, on a zero divisor or an operator
// that has no integer form.
template <typename T>
bool IntegerOp(uint32_t op, T a, T b, T* out, SVMContext* ctx) {
    using U = std::make_unsigned_t<T>;
    // Add, subtract and multiply run on the unsigned type, where overflow wraps by definition: for
    // int32, 2147483647 + 1 gives -2147483648.
    const U ua = static_cast<U>(a), ub = static_cast<U>(b);
    switch (op) {
        case VM_ADD: *out = static_cast<T>(ua + ub); return true;
        case VM_SUB: *out = static_cast<T>(ua - ub); return true;
        case VM_MUL: *out = static_cast<T>(ua * ub); return true;
        // VM_REM shares the division and yields the whole quotient, so 7 by 2 gives 3 for both;
        // what is left over comes from VM_MOD.
        case VM_DIV:
        case VM_REM:
            // Zero is refused before the division. A divisor of -1 is then answered by a wrapping
            // negation, because the lowest value divided by -1 overflows: INT32_MIN stays
            // INT32_MIN.
            if (b == 0) {
                VM_Fail(ctx, op == VM_DIV ? "DoDiv :: Divide by zero" : "DoRem :: Divide by zero");
                return false;
            }
            *out = b == -1 ? static_cast<T>(U(0) - ua) : a / b;
            return true;
        case VM_MOD:
            // The result takes the sign of the dividend, so -7 by 3 gives -1. A divisor of -1 is
            // answered with 0 directly, since the lowest value % -1 is undefined in C++.
            if (b == 0) {
                VM_Fail(ctx, "DoMod :: Divide by zero");
                return false;
            }
            *out = b == -1 ? 0 : a % b;
            return true;
        case VM_AND: *out = a & b; return true;
        case VM_OR: *out = a | b; return true;
        case VM_XOR: *out = a ^ b; return true;
        case VM_SHL:
        case VM_SHR: *out = ShiftInt(op, a, b); return true;
        default: ExecutionError(ctx, op); return false;
    }
}

}  // namespace

// Pops the right operand from the top and the left one beneath it. Refused classes are sorted out
// first, then strings, then pairs of booleans; what remains must be numeric, where a real on
// either side gives real arithmetic, else an int64 on either side gives 64 bits, else 32. On an
// error it returns base, so both operands are gone and no result is pushed.
uint8_t* VM_DoBinary(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    const uint32_t op = VM_Opcode(w);
    const uint32_t tR = VM_Type1(w), tL = VM_Type2(w);
    Opnd R = LoadOpnd(tR, sp);
    Opnd L = LoadOpnd(tL, sp + StackSize(tR));
    // The address just past both operands: with an int on top of a double it is sp + 12.
    uint8_t* base = sp + StackSize(tR) + StackSize(tL);
    // One .v operand is enough to make the result a 16-byte .v item.
    const bool asVar = tR == VMT_VAR || tL == VMT_VAR;
    // Every way out consumes the operands, failures included.
    struct Consume {
        // The destructor runs after the return expression, when StoreResult may already have
        // written over the operand slots. It therefore releases from L and R, held by reference so
        // that a change such as a cleared L.s is seen.
        uint32_t tL, tR;
        Opnd& L;
        Opnd& R;
        bool done = false;
        ~Consume() {
            if (done) return;
            // Each item holds its own holder of its text, even where two
            // items name one text.
            FreeOpnd(tL, L);
            FreeOpnd(tR, R);
        }
    } consume{tL, tR, L, R};
    // The left operand is checked first and the test stops there, so one error is reported even
    // when both sides are refused.
    if (ClassError(ctx, op, L.c, true) || ClassError(ctx, op, R.c, false)) return base;
    Result r;
    r.l = 0;

    // Two string forms exist, string plus string and number times string; any other operator or
    // pairing with a string ends in an error.
    if (L.c == K_STRING || R.c == K_STRING) {
        if (op == VM_ADD && L.c == K_STRING && R.c == K_STRING) {
            // A left operand that only this item holds (a join's own result,
            // as in a + b + c) grows in place; it is then the result's.
            r.c = K_STRING;
            // Text_Join gets the address of L.s because it may take over the left block; it then
            // leaves L.s null.
            r.s = Text_Join(&L.s, R.s, true);
            // For a .v the text is released through v.str, so that pointer must be cleared too, or
            // Consume would release the block that the result now holds.
            if (L.s == nullptr) L.v.str = nullptr;
            return StoreResult(base, asVar, r);
        }
        // The count must be on the left, as a real or an int32: 3 * "ab" gives "ababab", while an
        // int64 count falls through to the error below.
        if (op == VM_MUL && R.c == K_STRING && (L.c == K_REAL || L.c == K_INT32)) {
            int64_t n = L.c == K_REAL ? VM_TruncI64(L.d) : L.i;
            size_t len = R.s ? std::strlen(R.s) : 0;
            // A negative count repeats nothing and gives an empty text.
            if (n < 0) n = 0;
            // Checked by division before the product is formed, since a wrapped product would lead
            // to a block smaller than the copies written into it. The limit of half SIZE_MAX also
            // leaves room for the terminator, and len is tested first so that it never divides by
            // zero.
            if (len && static_cast<uint64_t>(n) > (SIZE_MAX / 2) / len) {
                VM_Fail(ctx, "DoMul :: Execution Error");
                return base;
            }
            size_t total = len * static_cast<size_t>(n);
            char* s = static_cast<char*>(MEM_ALLOC_RAW(total + 1));
            // The test of len ends the loop at once for an empty text, however large the count is.
            for (int64_t k = 0; k < n && len; ++k) std::memcpy(s + k * len, R.s, len);
            s[total] = '\0';
            r.c = K_STRING;
            r.s = s;
            return StoreResult(base, asVar, r);
        }
        // These two operators do have a string form, so a bad pairing gets the general message;
        // the rest are told that they cannot work on strings.
        if (op == VM_ADD || op == VM_MUL) {
            ExecutionError(ctx, op);
        } else {
            VM_Fail(ctx, "%s :: Execution Engine - Cannot operate on string type", OpName(op));
        }
        return base;
    }

    // Both sides must be plain booleans. A boolean beside another class is not numeric, so it ends
    // in the execution error below.
    if (L.c == K_BOOL && R.c == K_BOOL && (op == VM_AND || op == VM_OR || op == VM_XOR)) {
        r.c = K_BOOL;
        // AND and OR take exactly 1 as true, whereas XOR takes each non-zero word as true.
        if (op == VM_AND)
            r.i = (L.i == 1 && R.i == 1);
        else if (op == VM_OR)
            r.i = (L.i == 1 || R.i == 1);
        else
            r.i = ((L.i != 0) != (R.i != 0));
        return StoreResult(base, asVar, r);
    }

    // Floats and booleans are left out, so a plain float operand is refused here by each operator.
    auto numeric = [](Cls c) { return c == K_REAL || c == K_INT32 || c == K_INT64; };
    if (!numeric(L.c) || !numeric(R.c)) {
        ExecutionError(ctx, op);
        return base;
    }
    const bool real = L.c == K_REAL || R.c == K_REAL;
    const bool wide = L.c == K_INT64 || R.c == K_INT64;

    if (real) {
        double a = AsReal(L), b = AsReal(R);
        r.c = K_REAL;
        switch (op) {
            case VM_ADD: r.d = a + b; break;
            case VM_SUB: r.d = a - b; break;
            case VM_MUL: r.d = a * b; break;
            case VM_DIV:
                // A divisor closer to zero than 1e-10 counts as zero, so 1 / 1e-11 reports an
                // error and does not give a huge number.
                if (std::fabs(b) < 1e-10) {
                    VM_Fail(ctx, "DoDiv :: Divide by zero");
                    return base;
                }
                r.d = a / b;
                break;
            case VM_MOD:
                if (std::fabs(b) < 1e-10) {
                    VM_Fail(ctx, "DoMod :: Divide by zero");
                    return base;
                }
                r.d = VM_RealMod(a, b);
                break;
            case VM_REM: {
                // An int32 divided by a real stays in 32 bits; the other pairs go through 64 bits.
                // Either way the whole quotient is stored as a real, so 7 by 2.0 gives 3.0.
                if (L.c == K_INT32 && R.c == K_REAL) {
                    int32_t d = VM_TruncI32(R.d);
                    if (d == 0) {
                        VM_Fail(ctx, "DoRem :: Divide by zero");
                        return base;
                    }
                    r.d = (d == -1) ? -static_cast<double>(L.i) : static_cast<double>(L.i / d);
                    // Negated as a double, INT32_MIN becomes 2147483648, so this puts back the
                    // wrapped 32-bit answer, -2147483648.
                    if (d == -1 && L.i == INT32_MIN) r.d = static_cast<double>(INT32_MIN);
                } else {
                    int64_t x = AsI64(L), d = AsI64(R);
                    if (d == 0) {
                        VM_Fail(ctx, "DoRem :: Divide by zero");
                        return base;
                    }
                    // The negation for -1 is done unsigned, because INT64_MIN / -1 would overflow.
                    r.d = static_cast<double>(d == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x / d);
                }
                break;
            }
            // The bits are combined as int64 and turned back into a real, so 6.0 AND 3.0 gives
            // 2.0; a result beyond 2^53 may be rounded.
            case VM_AND: r.d = static_cast<double>(AsI64(L) & AsI64(R)); break;
            case VM_OR: r.d = static_cast<double>(AsI64(L) | AsI64(R)); break;
            case VM_XOR: r.d = static_cast<double>(AsI64(L) ^ AsI64(R)); break;
            case VM_SHL:
            case VM_SHR:
                // The left operand picks the width. An int32 1 shifted left by 33.0 follows the
                // 32-bit rule and gives 2, while a real 1.0 shifted by the same count gives
                // 8589934592.
                if (L.c == K_INT32 && R.c == K_REAL)
                    r.d = Shift32(op, L.i, static_cast<int32_t>(VM_TruncI64(R.d)));
                else
                    r.d = static_cast<double>(Shift64(op, AsI64(L), AsI64(R)));
                break;
            default: ExecutionError(ctx, op); return base;
        }
        return StoreResult(base, asVar, r);
    }

    bool ok;
    if (wide) {
        r.c = K_INT64;
        ok = IntegerOp(op, AsI64(L), AsI64(R), &r.l, ctx);
    } else {
        // Both classes are K_INT32 by now, so the i members can be read directly.
        r.c = K_INT32;
        ok = IntegerOp(op, L.i, R.i, &r.i, ctx);
    }
    // On failure IntegerOp has already reported the error, and r must not be stored.
    return ok ? StoreResult(base, asVar, r) : base;
}

// Fails a unary operator or a conversion on the .v item at sp: the item (a
// text or an array it refuses) is released, as the binary operators release
// theirs, and a real 0 is left in its place (the stopped run releases
// nothing the operator was given).
namespace {
void FailOperand(uint8_t* sp, SValue* v, SVMContext* ctx, const char* message) {
    // The release has to precede the store, which overwrites the slot with a value of the same 16
    // bytes; sp therefore stays valid for the caller.
    SValue_Free(v);
    VM_Store(sp, SValue_Real(0));
    VM_Fail(ctx, "%s", message);
}
}  // namespace

// Rewrites the item in place and keeps its type and size, so sp is returned unmoved even after an
// error.
uint8_t* VM_DoNeg(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    switch (VM_Type1(w)) {
        case VMT_DOUBLE: VM_Store(sp, -VM_Load<double>(sp)); break;
        case VMT_FLOAT: VM_Store(sp, -VM_Load<float>(sp)); break;
        case VMT_INT:
        // Subtracting from zero as unsigned makes INT32_MIN wrap to itself. A boolean is negated
        // as the integer it is stored as, so 1 becomes -1.
        case VMT_BOOL: VM_Store(sp, static_cast<int32_t>(0 - VM_Load<uint32_t>(sp))); break;
        case VMT_LONG: VM_Store(sp, static_cast<int64_t>(0 - VM_Load<uint64_t>(sp))); break;
        case VMT_STRING:
            VM_Free(VM_Load<char*>(sp));
            // The slot stays on the stack, so the released pointer is replaced by null and cannot
            // be released again from there.
            VM_Store(sp, static_cast<char*>(nullptr));
            VM_Fail(ctx, "DoNeg :: Execution Engine - Cannot operate on string type");
            break;
        case VMT_VAR: {
            SValue v = VM_Load<SValue>(sp);
            switch (v.Kind()) {
                case VALUE_REAL: v.real = -v.real; break;
                case VALUE_INT32: v.i32 = static_cast<int32_t>(0 - static_cast<uint32_t>(v.i32)); break;
                case VALUE_INT64: v.i64 = static_cast<int64_t>(0 - static_cast<uint64_t>(v.i64)); break;
                case VALUE_STRING:
                    FailOperand(sp, &v, ctx, "DoNeg :: Execution Engine - Cannot operate on string type");
                    return sp;
                case VALUE_ARRAY: FailOperand(sp, &v, ctx, "illegal array use"); return sp;
                // Unlike strings and arrays, these kinds hold nothing that FreeOpnd would release,
                // so the item is left as it is.
                case VALUE_UNDEFINED: VM_Fail(ctx, "undefined value"); return sp;
                case VALUE_PTR: VM_Fail(ctx, "illegal pointer use"); return sp;
                default: return sp;
            }
            VM_Store(sp, v);
            break;
        }
        default: break;
    }
    return sp;
}

// Works in place like VM_DoNeg. Numbers get the bitwise complement, so 5 gives -6 and 5.0 gives
// -6.0, while a plain boolean gets a logical not.
uint8_t* VM_DoNot(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    switch (VM_Type1(w)) {
        case VMT_DOUBLE: VM_Store(sp, static_cast<double>(~VM_TruncI64(VM_Load<double>(sp)))); break;
        // A float goes through a 32-bit integer, a double through a 64-bit one.
        case VMT_FLOAT: VM_Store(sp, static_cast<float>(~VM_TruncI32(VM_Load<float>(sp)))); break;
        case VMT_INT: VM_Store(sp, ~VM_Load<int32_t>(sp)); break;
        // The answer is 0 or 1. A truth value kept as a real in a .v takes the numeric path
        // instead, where 1.0 becomes -2.0.
        case VMT_BOOL: VM_Store(sp, static_cast<int32_t>(VM_Load<int32_t>(sp) == 0)); break;
        case VMT_LONG: VM_Store(sp, ~VM_Load<int64_t>(sp)); break;
        case VMT_STRING:
            VM_Free(VM_Load<char*>(sp));
            VM_Store(sp, static_cast<char*>(nullptr));
            VM_Fail(ctx, "DoNot :: Execution Engine - Cannot operate on string type");
            break;
        case VMT_VAR: {
            SValue v = VM_Load<SValue>(sp);
            switch (v.Kind()) {
                case VALUE_REAL: v.real = static_cast<double>(~VM_TruncI64(v.real)); break;
                case VALUE_INT32: v.i32 = ~v.i32; break;
                case VALUE_INT64: v.i64 = ~v.i64; break;
                case VALUE_STRING:
                    FailOperand(sp, &v, ctx, "DoNot :: Execution Engine - Cannot operate on string type");
                    return sp;
                case VALUE_ARRAY: FailOperand(sp, &v, ctx, "illegal array use"); return sp;
                case VALUE_UNDEFINED:
                case VALUE_PTR: VM_Fail(ctx, "Malformed variable"); return sp;
                default: return sp;
            }
            VM_Store(sp, v);
            break;
        }
        default: break;
    }
    return sp;
}

// Pops both operands and pushes a 4-byte integer, whatever the operand types were. Numbers are
// compared by the sign of their difference in d, strings and pairs of undefined values by cmp. A
// failure returns base with nothing pushed.
uint8_t* VM_DoSet(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    const uint32_t op = VM_Opcode(w);
    const uint32_t tR = VM_Type1(w), tL = VM_Type2(w);
    Opnd R = LoadOpnd(tR, sp);
    Opnd L = LoadOpnd(tL, sp + StackSize(tR));
    uint8_t* base = sp + StackSize(tR) + StackSize(tL);
    // Comparisons read a pointer as its low word.
    auto fix = [](Opnd& o) {
        // Only c and i change; v keeps the pointer kind, so FreeOpnd still sees that there is
        // nothing to release.
        if (o.c == K_PTR) {
            o.c = K_INT32;
            o.i = static_cast<int32_t>(reinterpret_cast<uintptr_t>(o.v.ptr));
        }
    };
    fix(L);
    fix(R);
    auto fail = [&](const char* message) {
        FreeOpnd(tL, L);
        FreeOpnd(tR, R);
        VM_Fail(ctx, "%s", message);
        return base;
    };
    // The left operand is checked in full before the right one, so its error is the one reported
    // when both are refused.
    for (Cls c : {L.c, R.c}) {
        if (c == K_ARRAY) return fail("illegal array use");
        if (c == K_BAD) return fail("Malformed variable");
    }
    // These variables stand ahead of the jumps to the integer label because C++ does not let a
    // goto enter the scope of an initialised variable past its declaration.
    int cmp = 0;   // sign of left - right for integer and string comparisons
    double d = 0;  // left - right for real comparisons
    bool useReal = false;
    auto number = [](Cls c) { return c == K_REAL || c == K_INT32 || c == K_INT64 || c == K_BOOL; };

    if (L.c == K_UNDEF || R.c == K_UNDEF) {
        bool result;
        if (L.c == K_UNDEF && R.c == K_UNDEF) {
            int32_t a = static_cast<int32_t>(L.v.i64), b = static_cast<int32_t>(R.v.i64);
            // Comparing both ways gives -1, 0 or 1 without the overflow that a - b could have.
            cmp = (a > b) - (a < b);
            goto integer;
        }
        // One undefined side makes not-equal true and the other comparisons false, so undefined <
        // 5 gives 0.
        result = op == VM_SNE;
        FreeOpnd(tL, L);
        FreeOpnd(tR, R);
        base -= 4;
        VM_Store(base, static_cast<int32_t>(result));
        return base;
    }
    if (L.c == K_STRING && R.c == K_STRING) {
        // The texts must be compared before the releases below, which may end their life.
        cmp = VM_CompareTexts(L.s, R.s, VM_IsEqualityOp(op));
        FreeOpnd(tL, L);
        FreeOpnd(tR, R);
        goto integer;
    }
    if ((L.c == K_BOOL && R.c == K_STRING) || (L.c == K_STRING && R.c == K_BOOL)) {
        Opnd& s = L.c == K_STRING ? L : R;
        uint32_t ts = L.c == K_STRING ? tL : tR;
        // What counts is whether there is a text pointer, not what the text says, so "false" also
        // yields 1. It must be read before the release.
        int32_t present = s.s != nullptr;
        FreeOpnd(ts, s);
        // Both operands are K_BOOL from here on, so the type check below passes and fail cannot
        // release this text a second time.
        s.c = K_BOOL;
        s.i = present;
    }
    if (!number(L.c) || !number(R.c)) return fail("DoSet :: Invalid comparison type");
    if (L.c == K_REAL || R.c == K_REAL) {
        auto val = [](const Opnd& o) {
            switch (o.c) {
                case K_REAL: return o.d;
                case K_INT64: return static_cast<double>(o.l);
                default: return static_cast<double>(o.i);
            }
        };
        d = val(L) - val(R);
        // With a boolean on one side the fraction of the difference is dropped: true against 1.5
        // gives -0.5, which truncates to zero.
        if (L.c == K_BOOL || R.c == K_BOOL) d = std::trunc(d);
        useReal = true;
    } else {
        auto val = [](const Opnd& o) { return o.c == K_INT64 ? o.l : static_cast<int64_t>(o.i); };
        // Two int64 values can differ by more than an int64 holds, so the subtraction is done in
        // 128 bits. The later conversion to double may round a large difference but keeps its sign
        // and never turns a non-zero one into zero.
        __int128 diff = static_cast<__int128>(val(L)) - val(R);
        d = static_cast<double>(diff);
        useReal = true;
    }
    // Both numeric branches set useReal, so numbers finish here; the label below is reached
    // through its gotos.
    if (useReal) {
        base -= 4;
        VM_Store(base, static_cast<int32_t>(VM_RealCompare(op, d)));
        return base;
    }
integer:
    base -= 4;
    VM_Store(base, static_cast<int32_t>(VM_OrderCompare(op, cmp)));
    return base;
}

// Replaces the item at sp, of the first type, with one of the second type. A string source either
// moves over or is parsed and released; other sources are turned into each basic form, from which
// the target picks one.
uint8_t* VM_DoConv(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    const uint32_t from = VM_Type1(w), to = VM_Type2(w);
    // Relies on the numeric order of the type codes: a code above VMT_STRING is refused and the
    // item stays in place.
    if (from > VMT_STRING || to > VMT_STRING) {
        VM_Fail(ctx, "DoConv :: Execution Error");
        return sp;
    }
    Opnd s = LoadOpnd(from, sp);
    if (from == VMT_VAR) {
        switch (s.c) {
            // An undefined value converts as a boolean made from the low 32 bits of its payload.
            case K_UNDEF:
                s.c = K_BOOL;
                s.i = static_cast<int32_t>(s.v.i64);
                break;
            case K_ARRAY: FailOperand(sp, &s.v, ctx, "illegal array use"); return sp;
            case K_PTR: VM_Fail(ctx, "illegal pointer use"); return sp;
            case K_BAD: VM_Fail(ctx, "Malformed variable"); return sp;
            default: break;
        }
    }
    // The target is stored below this address, so the stack may grow: from int to double, base is
    // sp + 4 and the result starts at sp - 4.
    uint8_t* base = sp + StackSize(from);
    char buf[64];
    // Text of a non-string source.
    auto text = [&]() -> char* {
        switch (s.c) {
            // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
            case K_REAL: std::snprintf(buf, sizeof buf, "%g", s.d); break;
            case K_FLOAT: std::snprintf(buf, sizeof buf, "%g", static_cast<double>(s.f)); break;
            case K_INT32: std::snprintf(buf, sizeof buf, "%d", s.i); break;
            case K_INT64: std::snprintf(buf, sizeof buf, "%" PRId64, s.l); break;
            case K_BOOL: std::snprintf(buf, sizeof buf, "%s", s.i ? "true" : "false"); break;
            default: buf[0] = '\0'; break;
        }
        // buf dies with the handler, so the stack item gets a block of its own.
        return VM_StrDup(buf);
    };
    if (s.c == K_STRING) {
        // A null text is parsed as an empty one.
        const char* t = s.s ? s.s : "";
        if (to == VMT_STRING || to == VMT_VAR) {
            // The hold on the text passes to the new item, so this path must not call FreeOpnd.
            char* str = s.s;  // the text moves over unchanged
            if (to == VMT_STRING) {
                base -= kVMStringItem;
                VM_Store(base, str);
            } else {
                SValue v;
                v.i64 = 0;
                v.str = str;
                v.kind = VALUE_STRING;
                base -= 16;
                VM_Store(base, v);
            }
            return base;
        }
        double dv = 0;
        int32_t iv = 0;
        int64_t lv = 0;
        switch (to) {
            case VMT_DOUBLE: dv = Number_ParseReal(t); break;
            case VMT_FLOAT: dv = static_cast<float>(Number_ParseReal(t)); break;
            case VMT_INT: iv = static_cast<int32_t>(Number_ParseInt(t, 10)); break;
            case VMT_LONG: lv = static_cast<int32_t>(Number_ParseInt(t, 10)); break;
            // Only the exact text "true" gives 1; "True" and "1" give 0.
            case VMT_BOOL: iv = std::strcmp(t, "true") == 0; break;
        }
        // t points into the source text, so the release has to wait until the parsing is done.
        FreeOpnd(from, s);
        switch (to) {
            case VMT_DOUBLE:
                base -= 8;
                VM_Store(base, dv);
                break;
            case VMT_FLOAT:
                base -= 4;
                VM_Store(base, static_cast<float>(dv));
                break;
            case VMT_LONG:
                base -= 8;
                VM_Store(base, lv);
                break;
            default:
                base -= 4;
                VM_Store(base, iv);
                break;
        }
        return base;
    }
    double dv;
    int32_t iv;
    int64_t lv;
    int32_t bv;
    switch (s.c) {
        case K_REAL:
            dv = s.d;
            iv = VM_TruncI32(s.d);
            lv = VM_TruncI64(s.d);
            // A real is true above one half: 0.5 gives 0 and 0.6 gives 1, and negative numbers are
            // false.
            bv = s.d > 0.5;
            break;
        case K_FLOAT:
            dv = s.f;
            iv = VM_TruncI32(s.f);
            lv = VM_TruncI64(s.f);
            bv = s.f > 0.5f;
            break;
        case K_INT32:
            dv = s.i;
            iv = s.i;
            lv = s.i;
            bv = s.i > 0;
            break;
        case K_INT64:
            dv = static_cast<double>(s.l);
            // Keeps the low 32 bits, so 4294967297 becomes 1.
            iv = static_cast<int32_t>(s.l);
            lv = s.l;
            bv = s.l > 0;
            break;
        default: /* bool */
            // Reduces the word to 0 or 1 before the numeric forms are made from it, so a stored 5
            // converts to 1.
            bv = s.i != 0;
            dv = bv;
            iv = bv;
            lv = bv;
            break;
    }
    switch (to) {
        case VMT_DOUBLE:
            base -= 8;
            VM_Store(base, dv);
            break;
        case VMT_FLOAT:
            base -= 4;
            VM_Store(base, s.c == K_FLOAT ? s.f : static_cast<float>(dv));
            break;
        case VMT_INT:
            base -= 4;
            VM_Store(base, iv);
            break;
        case VMT_LONG:
            base -= 8;
            VM_Store(base, lv);
            break;
        case VMT_BOOL:
            base -= 4;
            VM_Store(base, bv);
            break;
        case VMT_VAR: {
            SValue v;
            v.i64 = 0;
            // Non-string sources arrive in a .v as a real, so an int64 beyond 2^53 may lose its
            // low digits and a boolean becomes 1.0 or 0.0.
            v.real = dv;
            v.kind = VALUE_REAL;
            base -= 16;
            VM_Store(base, v);
            break;
        }
        case VMT_STRING: {
            char* t = text();
            base -= kVMStringItem;
            VM_Store(base, t);
            break;
        }
    }
    return base;
}
