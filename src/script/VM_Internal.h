// Shared inside the virtual machine: the handler signature, unaligned stack
// access and the error path of the handlers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/VM_Bytecode.h"
#include "script/VM_Exec.h"
#include "value/SValue.h"
#include "value/SValue_Text.h"

// The run loop's helpers are forced in line where the compiler optimises;
// unoptimised builds keep them as calls, so that the many copies do not make
// the loop's machine-stack frame (which nested runs pay for) huge.
#if defined(__OPTIMIZE__)
#define VM_HOT __attribute__((always_inline))
#else
#define VM_HOT
#endif

// Placed after a label of the run loop that only rare runs reach (the
// debugger's checks): GCC then lays the label's code out of the hot path
// and gives the hot entries the registers first.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_COLD_LABEL __attribute__((cold));
#else
#define VM_COLD_LABEL ;
#endif

// Every handler takes (instruction word, stack pointer, operand address,
// context) and returns the new stack pointer.
using VMHandler = uint8_t* (*)(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);

// Items on the operand stack are 4-byte aligned only: read and write them
// through copies.
template <typename T>
inline T VM_Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Store(uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// Decodes a variable reference: pops the index, then the scope, as the
// reference asks; answers the stack past them.
inline uint8_t* VM_DecodeRef(VMInstruction w, uint32_t ref, uint8_t* sp, int32_t* scope, int32_t* index) {
    *index = kArrayNoIndex;
    if (!(ref & kVarRefNoIndex)) {
        *index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref & kVarRefScopeInWord) {
        *scope = VM_Imm16(w);
    } else {
        *scope = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref & kVarRefInstanceId) *scope += 100000;
    return sp;
}

// Raises a runtime error of the running code and stops the run when the
// reporter returns (a game change pending, or a test's reporter).
void VM_Fail(SVMContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Truncation toward zero as the processor does it: values outside the
// target range (and NaN) give the smallest integer.
inline int32_t VM_TruncI32(double d) {
#if defined(__SSE2__)
    // The processor's truncation gives INT32_MIN for NaN and for a real
    // outside int32's range, as the test below does.
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
#endif
}
inline int64_t VM_TruncI64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline constexpr double kVMWholeLimit = 9007199254740992.0;  // 2^53: every integer below is exact
// Whether k is a whole number with 1 <= |k| < 2^53: a divisor that the
// processor's integer remainder takes.
inline bool VM_IsWholeDivisor(double k) {
    return std::fabs(k) < kVMWholeLimit && static_cast<double>(static_cast<int64_t>(k)) == k && k != 0;
}
// The remainder of a by a whole k (VM_IsWholeDivisor), as fmod gives it: the
// sign of a, exact. A whole a below 2^53 takes the processor's integer
// remainder, which is the same number (the C library's fmod costs a loop of
// its own); a zero remainder keeps a's sign, as fmod's does (-6 mod 3 is -0).
inline double VM_RealModByWhole(double a, double k) {
    if (std::fabs(a) < kVMWholeLimit) [[likely]] {
        const int64_t x = static_cast<int64_t>(a);
        if (static_cast<double>(x) == a) [[likely]] {
            const double r = static_cast<double>(x % static_cast<int64_t>(k));
            return r != 0 ? r : std::copysign(0.0, a);
        }
    }
    return std::fmod(a, k);
}
// The remainder of a by b (b not near zero), as fmod gives it: two whole
// numbers below 2^53 take the integer remainder, as in VM_RealModByWhole.
// Both are tested here in one step rather than through VM_IsWholeDivisor and
// VM_RealModByWhole: the run loop inlines this, and that split form cost
// every script about a tenth more instructions in the loop's registers.
inline double VM_RealMod(double a, double b) {
    if (std::fabs(a) < kVMWholeLimit && std::fabs(b) < kVMWholeLimit) [[likely]] {
        const int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
        if (static_cast<double>(x) == a && static_cast<double>(y) == b && y != 0) [[likely]] {
            const double r = static_cast<double>(x % y);
            return r != 0 ? r : std::copysign(0.0, a);
        }
    }
    return std::fmod(a, b);
}

// A comparison (VM_SLT ... VM_SGT) decided by the difference of its operands,
// with the real epsilon.
// Without branches: two tests put the difference in one of four classes,
// and each comparison is the set of classes it holds for. The epsilon is
// never negative (math_set_epsilon refuses one), so the tests d >= -eps
// and d <= eps give 2 below, 3 equal within epsilon, 1 above and 0
// unordered, which no comparison holds for.
inline uint32_t VM_RealClass(double d) {
    const double eps = g_ValueState.realEpsilon;
    return static_cast<uint32_t>(d >= -eps) + 2 * static_cast<uint32_t>(d <= eps);
}
// Four bits a comparison from VM_SLT on, bit c true in class c.
constexpr uint32_t kVMHoldsInClass = 0b0100 | 0b1100 << 4 | 0b1000 << 8 | 0b0110 << 12 | 0b1010 << 16 | 0b0010 << 20;
// The same for an op the decoder took from a comparison instruction (op -
// VM_SLT below 6), without the bound test; the shift stays in range for
// any op.
inline bool VM_KnownCompare(uint32_t op, double d) {
    return (kVMHoldsInClass >> ((4 * (op - VM_SLT) & 31) + VM_RealClass(d))) & 1;
}
inline bool VM_RealCompare(uint32_t op, double d) {
    static_assert(VM_SLE == VM_SLT + 1 && VM_SEQ == VM_SLT + 2 && VM_SNE == VM_SLT + 3 && VM_SGE == VM_SLT + 4 &&
                  VM_SGT == VM_SLT + 5);
    const uint32_t index = op - VM_SLT < 6 ? op - VM_SLT : 5;
    return (kVMHoldsInClass >> (4 * index + VM_RealClass(d))) & 1;
}

// The same for a comparison known when compiled, on the difference alone.
template <uint32_t OP>
inline bool VM_RealHolds(double d) {
    const double eps = g_ValueState.realEpsilon;
    if constexpr (OP == VM_SLT) return d < -eps;
    if constexpr (OP == VM_SLE) return d <= eps;
    if constexpr (OP == VM_SEQ) return d >= -eps && d <= eps;
    if constexpr (OP == VM_SNE) return d < -eps || d > eps;
    if constexpr (OP == VM_SGE) return d >= -eps;
    if constexpr (OP == VM_SGT) return d > eps;
}

// The order of two texts of string operands as -1, 0 or 1: byte order, except
// that a missing text (null) sorts after any non-empty one. For equality
// alone (equalOnly) any non-zero answer means "differ": texts whose recorded
// lengths differ are not read.
inline int VM_CompareTexts(const char* l, const char* r, bool equalOnly = false) {
    if (l != nullptr && r != nullptr) {
        if (equalOnly) return Text_Equal(l, r) ? 0 : 1;
        return Text_Order(l, r);
    }
    const char* a = l ? l : "";
    const char* b = r ? r : "";
    if (!*a && l == nullptr && *b) return 1;
    if (!*b && r == nullptr && *a) return -1;
    const int c = std::strcmp(a, b);
    return (c > 0) - (c < 0);
}
// The run-time string table (VM_Strings.cpp): the data file's strings first
// (the loader's), then the constants of code compiled from source (own
// copies). The loader and the compiler fill it before any machine runs and
// without one, so it is the process's, not a machine's.
struct SVMStringTable {
    std::vector<const char*> strings;
    int32_t fileStrings = 0;
    // strings.data() and its size, for the run loop's own reads in line.
    const char* const* texts = nullptr;
    int32_t count = 0;
};
extern SVMStringTable g_VMStrings;
inline const char* VM_StringAt(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_VMStrings.count) ? g_VMStrings.texts[index] : nullptr;
}

// Whether a comparison asks only for equality (seq, sne).
inline bool VM_IsEqualityOp(uint32_t op) { return op == VM_SEQ || op == VM_SNE; }
// A comparison (VM_SLT ... VM_SGT) decided by an order -1, 0 or 1.
inline bool VM_OrderCompare(uint32_t op, int cmp) {
    switch (op) {
        case VM_SLT: return cmp < 0;
        case VM_SLE: return cmp <= 0;
        case VM_SEQ: return cmp == 0;
        case VM_SNE: return cmp != 0;
        case VM_SGE: return cmp >= 0;
        default: return cmp > 0;
    }
}

uint8_t* VM_DoPush(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoPop(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoDup(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoPopz(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoConv(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoBinary(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoNeg(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoNot(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_Step(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* VM_DoSet(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);

// Reads variable id (packed index) through the scope into *out (cleared to
// real 0 first); reports a failed read. Used by push.v.
void VM_ReadVariable(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, SValue* out);
// Stores *value (taken over: the caller must not free it afterwards).
void VM_WriteVariable(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, SValue* value);
// The errors of a read that found nothing (noInstance: no instance of the
// scope), and of a write that was refused (stored false) or whose index
// was out of range (g_ValueState.indexError); a write without either reports
// nothing. For paths that reach variables without the two above.
void VM_ReportReadFailure(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, bool noInstance);
void VM_ReportWriteFailure(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, bool stored);
// Frees the value of a stack item of type t at p (strings and .v values).
void VM_FreeItem(uint32_t type, uint8_t* p);
