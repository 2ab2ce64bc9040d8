// Load-time check of bytecode: every instruction decodes, every operand and
// branch target lies inside the code, string and function indexes exist, and
// the operand stack has one shape at each instruction on every path, so the
// run loop needs no checks of its own.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "script/VM_Deps.h"
#include "script/VM_Exec.h"
#include "script/VM_Internal.h"
#include "script/VM_Machine.h"

namespace {

using TypeStack = std::vector<uint8_t>;  // bottom first

// Bounds what one instruction can add: the count of a dup has 16 bits, so a single one could
// otherwise push 65536 items.
constexpr size_t kMaxItems = 4096;

}  // namespace

// The check's tables and its walk over a code.
class CVMVerifier {
public:
    const uint8_t* code = nullptr;
    int32_t size = 0;
    char* error = nullptr;
    int errorSize = 0;
    std::vector<uint8_t> isStart;   // per word: an instruction starts here
    std::vector<TypeStack> states;  // per word: stack on entry
    // Set when a word is queued, not when it is stepped, so each instruction enters the queue once
    // and loops in the code can't keep the walk going.
    std::vector<uint8_t> seen;
    std::deque<int32_t> work;
    int32_t maxBytes = 0;
    std::vector<int32_t> leftovers;
    // The stack shape at offset size, which is a legal target but has no word in the tables; it
    // counts only once endSeen is set.
    TypeStack endState;
    bool endSeen = false;
    TypeStack current;  // the stack of the instruction being stepped
    size_t low = 0;     // the fewest items the stack held while stepping

    // Ready for another code; the tables keep their room.
    void Start(const uint8_t* bytes, int32_t length, char* text, int textSize) {
        code = bytes;
        size = length;
        error = text;
        errorSize = textSize;
        work.clear();
        maxBytes = 0;
        leftovers.clear();
        endState.clear();
        endSeen = false;
    }

    // Answers false in every case, so a check can report and give up in one return. The text reads
    // like "offset 12: stack underflow", cut to the buffer; with no buffer only the answer
    // remains.
    bool Fail(int32_t at, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        if (error && errorSize > 0) {
            int n = std::snprintf(error, errorSize, "offset %d: ", at);
            va_list ap;
            va_start(ap, fmt);
            // snprintf returns the length it wanted, not what it wrote, so n may exceed the
            // buffer; without this test errorSize - n would turn negative and become a huge size.
            if (n >= 0 && n < errorSize) std::vsnprintf(error + n, errorSize - n, fmt, ap);
            va_end(ap);
        }
        return false;
    }

    static int Bytes(const TypeStack& s) {
        int b = 0;
        for (uint8_t t : s) b += t == kVMTypeEnv ? kVMWithRecordSize : VM_GetStackSize(t);
        return b;
    }

    // Hands the stack shape s to the instruction at target. The first arrival stores the shape and
    // queues the target; each later one must bring the same shape, or the check fails. That is
    // what lets a single step per instruction stand for all paths.
    bool Flow(int32_t at, int32_t target, const TypeStack& s) {
        if (target == size) {
            if (endSeen && endState != s) return Fail(at, "the stack differs where paths meet at the end");
            // What the code leaves at its end needs room as well.
            if (!endSeen) maxBytes = std::max(maxBytes, Bytes(s));
            endSeen = true;
            endState = s;
            return true;
        }
        // Range and alignment are tested before isStart is indexed, since target may come straight
        // from a branch word.
        if (target < 0 || target > size || (target & 3) || !isStart[target / 4])
            return Fail(at, "branch target %d is not an instruction", target);
        int32_t i = target / 4;
        if (!seen[i]) {
            seen[i] = 1;
            states[i] = s;
            work.push_back(target);
            int b = Bytes(s);
            if (b > maxBytes) maxBytes = b;
            return true;
        }
        if (states[i] != s) return Fail(at, "the stack differs where paths meet at offset %d", target);
        return true;
    }

    // Takes one item off s and requires its type. An int may also be found as VMT_ERROR, and a
    // string as VMT_DBGSTRING; other types must match exactly.
    bool Pop(int32_t at, TypeStack& s, uint32_t want) {
        if (s.empty()) return Fail(at, "stack underflow");
        uint8_t t = s.back();
        bool ok = t == want || (want == VMT_INT && t == VMT_ERROR) || (want == VMT_STRING && t == VMT_DBGSTRING);
        if (!ok) return Fail(at, "expected %s on the stack, found type %u", VM_GetTypeSuffix(want), t);
        s.pop_back();
        if (s.size() < low) low = s.size();
        return true;
    }
    bool PopAny(int32_t at, TypeStack& s, uint8_t* t) {
        if (s.empty()) return Fail(at, "stack underflow");
        *t = s.back();
        if (*t == kVMTypeEnv) return Fail(at, "a with-record is used as a value");
        s.pop_back();
        if (s.size() < low) low = s.size();
        return true;
    }
    bool Push(int32_t at, TypeStack& s, uint32_t t) {
        if (s.size() >= kMaxItems) return Fail(at, "the operand stack grows too deep");
        s.push_back(static_cast<uint8_t>(t));
        return true;
    }

    // Reads the code once from front to back before any branch is followed, since Flow needs
    // isStart for forward targets too. Code that no path reaches must decode as well. With an
    // instruction of 12 bytes at offset 0, the next start is word 3, and a branch to word 1 or 2
    // fails.
    bool Decode() {
        int32_t words = size / 4;
        isStart.assign(words, 0);
        if (states.size() < size_t(words)) states.resize(words);
        for (int32_t i = 0; i < words; ++i) states[i].clear();
        seen.assign(words, 0);
        for (int32_t at = 0; at < size;) {
            uint32_t w = VM_Load<uint32_t>(code + at);
            uint32_t op = VM_Opcode(w);
            if (VM_GetMnemonic(op) == nullptr) return Fail(at, "unknown opcode 0x%02x", op);
            isStart[at / 4] = 1;
            const int32_t n = 4 + VM_OperandBytes(w);
            if (at + n > size) return Fail(at, "the operand runs past the end of the code");
            at += n;
        }
        return true;
    }

    // Applies the instruction at `at` to s and hands the result to its
    // successors.
    bool Step(int32_t at, TypeStack& s) {
        const uint32_t w = VM_Load<uint32_t>(code + at);
        const uint32_t op = VM_Opcode(w);
        const uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
        const uint8_t* operand = code + at + 4;
        const int32_t next = at + 4 + VM_OperandBytes(w);
        uint8_t a = 0;
        switch (op) {
            case VM_PUSH:
                switch (t1) {
                    case VMT_VAR: {
                        uint32_t ref = VM_Load<uint32_t>(operand);
                        // The index lies above the scope, so it comes off first. A reference with
                        // neither flag set turns two ints into one var; with both set the var is
                        // simply added.
                        if (!(ref & kVarRefNoIndex) && !Pop(at, s, VMT_INT)) return false;
                        if (!(ref & kVarRefScopeInWord) && !Pop(at, s, VMT_INT)) return false;
                        if (!Push(at, s, VMT_VAR)) return false;
                        break;
                    }
                    case VMT_STRING:
                    case VMT_DBGSTRING: {
                        // Checked against the table as it stands now, so the strings must be
                        // loaded before the code is verified.
                        int32_t index = VM_Load<int32_t>(operand);
                        if (index < 0 || index >= VM_Strings_Count())
                            return Fail(at, "string index %d outside the table", index);
                        if (!Push(at, s, VMT_STRING)) return false;
                        break;
                    }
                    case VMT_ERROR:
                        if (!Push(at, s, VMT_INT)) return false;
                        break;
                    case VMT_DOUBLE:
                    case VMT_FLOAT:
                    case VMT_INT:
                    case VMT_LONG:
                    case VMT_BOOL:
                        if (!Push(at, s, t1)) return false;
                        break;
                    default: return Fail(at, "push of type %u", t1);
                }
                break;
            case VM_POP: {
                // With VMT_ERROR as destination, pop swaps the two top items. The two low bytes
                // are signed counts of 4-byte units; for a 16-byte type only the bytes 4 and 0
                // pass, since 4 * 4 = 16.
                if (t1 == VMT_ERROR) {
                    int S = VM_GetStackSize(t2);
                    int N = 4 * static_cast<int8_t>(w & 0xff), M = 4 * static_cast<int8_t>((w >> 8) & 0xff);
                    if (S == 0 || N != S || M != 0) return Fail(at, "unsupported stack swap");
                    if (!Pop(at, s, t2) || !Pop(at, s, t2)) return false;
                    s.push_back(static_cast<uint8_t>(t2 == VMT_DBGSTRING ? VMT_STRING : t2));
                    s.push_back(static_cast<uint8_t>(t2 == VMT_DBGSTRING ? VMT_STRING : t2));
                    break;
                }
                if (t1 != VMT_VAR && t1 != VMT_INT) return Fail(at, "pop with destination type %u", t1);
                if (t2 != VMT_DOUBLE && t2 != VMT_INT && t2 != VMT_LONG && t2 != VMT_BOOL && t2 != VMT_STRING &&
                    t2 != VMT_VAR)
                    return Fail(at, "pop of a value of type %u", t2);
                uint32_t ref = VM_Load<uint32_t>(operand);
                // An int destination has the value on top of index and scope, a var destination
                // has it below them; hence the two places for this Pop.
                if (t1 == VMT_INT && !Pop(at, s, t2)) return false;
                if (!(ref & kVarRefNoIndex) && !Pop(at, s, VMT_INT)) return false;
                if (!(ref & kVarRefScopeInWord) && !Pop(at, s, VMT_INT)) return false;
                if (t1 == VMT_VAR && !Pop(at, s, t2)) return false;
                break;
            }
            case VM_DUP: {
                int n = static_cast<int>(w & 0xffff);
                // A var or string on top becomes n + 2 items: with n = 0 one var turns into two,
                // with n = 1 into three.
                if (t1 == VMT_VAR || t1 == VMT_STRING) {
                    if (!Pop(at, s, t1)) return false;
                    for (int k = 0; k <= n + 1; ++k)
                        if (!Push(at, s, t1)) return false;
                } else {
                    int S = VM_GetStackSize(t1);
                    if (S == 0 || t1 == VMT_DBGSTRING) return Fail(at, "dup of type %u", t1);
                    // Here the count is in units of the type's size: for an 8-byte type and n = 1
                    // the walk down must cover exactly 16 bytes, be it two 8-byte items or four of
                    // 4 bytes. An item that straddles the edge leaves got above want and fails.
                    int want = (n + 1) * S, got = 0;
                    size_t k = s.size();
                    while (got < want && k > 0) {
                        uint8_t t = s[--k];
                        if (t == kVMTypeEnv || t == VMT_VAR || t == VMT_STRING)
                            return Fail(at, "dup over a value it cannot copy");
                        got += VM_GetStackSize(t);
                    }
                    if (got != want) return Fail(at, "dup does not cover whole items");
                    // Copied out first, because Push may reallocate s while its own items are
                    // being read.
                    TypeStack copy(s.begin() + static_cast<long>(k), s.end());
                    for (uint8_t t : copy)
                        if (!Push(at, s, t)) return false;
                }
                break;
            }
            case VM_POPZ:
                if (VM_GetStackSize(t1) == 0 || t1 == VMT_DBGSTRING) break;  // removes nothing
                if (!Pop(at, s, t1)) return false;
                break;
            case VM_BREAK:
                if ((w & 0xffff) == kVMBreakArrayCheck) {
                    if (s.empty() || (s.back() != VMT_INT && s.back() != VMT_ERROR))
                        return Fail(at, "array check needs .i");
                }
                break;
            case VM_CONV:
                if (t1 > VMT_STRING || t2 > VMT_STRING) return Fail(at, "conversion between types %u and %u", t1, t2);
                if (!Pop(at, s, t1) || !Push(at, s, t2)) return false;
                break;
            case VM_NEG:
            case VM_NOT:
                if (!Pop(at, s, t1) || !Push(at, s, t1)) return false;
                break;
            case VM_SLT:
            case VM_SLE:
            case VM_SEQ:
            case VM_SNE:
            case VM_SGE:
            case VM_SGT:
                // t1 is the type of the top item, t2 that of the one below it; the same holds for
                // the arithmetic that follows.
                if (!Pop(at, s, t1) || !Pop(at, s, t2) || !Push(at, s, VMT_BOOL)) return false;
                break;
            case VM_MUL:
            case VM_DIV:
            case VM_REM:
            case VM_MOD:
            case VM_ADD:
            case VM_SUB:
            case VM_AND:
            case VM_OR:
            case VM_XOR:
            case VM_SHL:
            case VM_SHR: {
                if (!Pop(at, s, t1) || !Pop(at, s, t2)) return false;
                // The result type of every combination that does not fail.
                uint32_t r;
                auto is = [&](uint32_t t) { return t1 == t || t2 == t; };
                // The first match wins, so the order is the ranking: int with double gives double,
                // bool with long gives long, and bool with int falls through to int.
                if (is(VMT_VAR))
                    r = VMT_VAR;
                else if (is(VMT_STRING) || is(VMT_DBGSTRING))
                    r = VMT_STRING;
                else if (t1 == VMT_BOOL && t2 == VMT_BOOL)
                    r = VMT_BOOL;
                else if (is(VMT_DOUBLE) || is(VMT_FLOAT))
                    r = VMT_DOUBLE;
                else if (is(VMT_LONG))
                    r = VMT_LONG;
                else
                    r = VMT_INT;
                if (!Push(at, s, r)) return false;
                break;
            }
            case VM_CALL: {
                if (t1 != VMT_INT) return Fail(at, "call with type %u", t1);
                int32_t id = VM_Load<int32_t>(operand);
                int n = static_cast<int>(w & 0xffff);
                if (id < 0 || (id < 100000 && id >= Code_Function_GetCount()))
                    return Fail(at, "function id %d does not exist", id);
                // Arguments are all vars and so is the result, so a call with three of them
                // shrinks the stack by two items and one with none grows it by one.
                for (int k = 0; k < n; ++k)
                    if (!Pop(at, s, VMT_VAR)) return false;
                if (!Push(at, s, VMT_VAR)) return false;
                break;
            }
            case VM_RET:
                if (t1 != VMT_VAR) return Fail(at, "ret of type %u", t1);
                if (!Pop(at, s, VMT_VAR)) return false;
                // No Flow here: a return has no successor, and what lies under the returned var is
                // recorded instead.
                Record(at, s);
                return true;
            case VM_EXIT: Record(at, s); return true;
            // Offsets count words from the branch itself, not from the next instruction: offset 3
            // at byte 8 leads to byte 20.
            case VM_B: return Flow(at, at + 4 * VM_BranchOffset(w), s);
            case VM_BT:
            case VM_BF:
                if (!PopAny(at, s, &a)) return false;
                if (VM_GetStackSize(a) != 4) return Fail(at, "branch on a value of type %u", a);
                return Flow(at, at + 4 * VM_BranchOffset(w), s) && Flow(at, next, s);
            case VM_PUSHENV: {
                if (!PopAny(at, s, &a)) return false;
                if (a != VMT_INT && a != VMT_ERROR) return Fail(at, "with needs .i");
                s.push_back(static_cast<uint8_t>(kVMTypeEnv));
                int32_t target = at + 4 * VM_BranchOffset(w);
                if (target < 0 || target >= size || (target & 3) || !isStart[target / 4] ||
                    VM_Opcode(VM_Load<uint32_t>(code + target)) != VM_POPENV ||
                    VM_Load<uint32_t>(code + target) == kVMPopEnvExit)
                    return Fail(at, "pushenv does not lead to a popenv");
                return Flow(at, target, s) && Flow(at, next, s);
            }
            case VM_POPENV: {
                if (s.empty() || s.back() != kVMTypeEnv) return Fail(at, "popenv without a with-record");
                // The way back into the loop keeps the record on the stack, matching the shape
                // pushenv gave it; only the way on drops it. The exit form has no way back.
                if (!(w == kVMPopEnvExit || Flow(at, at + 4 * VM_BranchOffset(w), s))) return false;
                s.pop_back();
                if (s.size() < low) low = s.size();
                break;
            }
            default: return Fail(at, "unknown opcode 0x%02x", op);
        }
        return Flow(at, next, s);
    }

    // Adds the offset, the item count and the types from the top down: an int below a var at
    // offset 24 gives 24, 2, var, int. An empty stack adds nothing.
    void Record(int32_t at, const TypeStack& s) {
        if (s.empty()) return;
        leftovers.push_back(at);
        leftovers.push_back(static_cast<int32_t>(s.size()));
        for (size_t k = s.size(); k-- > 0;) leftovers.push_back(s[k]);
    }

    bool Run() {
        if (size % 4 != 0) return Fail(0, "the code size %d is not a multiple of 4", size);
        if (!Decode()) return false;
        if (size == 0) return true;
        // The entry stack is empty, as Decode left it, so offset 0 is queued by hand instead of
        // through Flow.
        seen[0] = 1;
        work.push_back(0);
        while (!work.empty()) {
            int32_t at = work.front();
            work.pop_front();
            // A copy, because Step changes it while states must keep the entry shape for later
            // comparisons.
            current = states[at / 4];
            if (!Step(at, current)) return false;
        }
        if (endSeen) Record(size, endState);
        return true;
    }
};

void SVMVerifierDelete::operator()(CVMVerifier* verifier) const { delete verifier; }

namespace {
using Verifier = CVMVerifier;
}  // namespace

// Fills in m_maxStack and m_leftovers on success and leaves both as they were on failure. A null
// code passes.
bool VM_Verify(VMBuffer* code, char* error, int errorSize) {
    if (error && errorSize > 0) error[0] = '\0';
    if (code == nullptr) return true;
    // The tables of the machine's last check serve the next one, so checking
    // many codes in a row asks the heap for nothing new (a check that runs
    // while another holds them, or without a machine, has tables of its own).
    std::unique_ptr<Verifier, SVMVerifierDelete> held;
    if (g_pVM != nullptr) held = std::move(g_pVM->spareVerifier);
    if (held == nullptr) held.reset(new Verifier());
    Verifier& v = *held;
    v.Start(code->m_pBuffer, code->m_size, error, errorSize);
    bool ok;
    if (code->m_size > 0 && code->m_pBuffer == nullptr) {
        ok = v.Fail(0, "no bytes");
    } else {
        ok = v.Run();
    }
    if (ok) {
        code->m_maxStack = v.maxBytes + 16;  // a call's result may replace arguments
        code->m_leftovers = std::move(v.leftovers);
    }
    // Room for a very large code is not kept.
    constexpr size_t kKeptWords = 1 << 16;
    // The states table never shrinks, so its size tells the largest code these tables have served;
    // 65536 words are 256 KiB of code.
    if (v.states.size() <= kKeptWords && g_pVM != nullptr) g_pVM->spareVerifier = std::move(held);
    return ok;
}

// Gives, bottom first, the types of the items that the instruction at `at` doesn't take; with
// afterCall, those that lie under the result of the call returning to `at`. The answer is false,
// with no items, when the code fails the check or no path reaches `at`.
bool VM_StackKept(const VMBuffer* code, int32_t at, bool afterCall, std::vector<uint8_t>* items) {
    items->clear();
    if (code == nullptr || code->m_maxStack < 0 || (code->m_size > 0 && code->m_pBuffer == nullptr)) return false;
    // Errors are rare: a fresh check of the code tells the stack's shape
    // rather than every code keeping it for every instruction.
    Verifier v;
    v.Start(code->m_pBuffer, code->m_size, nullptr, 0);
    if (!v.Run()) return false;
    TypeStack entry;
    if (at == v.size) {
        if (!v.endSeen) return false;
        entry = v.endState;
    } else {
        if (at < 0 || at >= v.size || (at & 3) || !v.isStart[at / 4] || !v.seen[at / 4]) return false;
        entry = v.states[at / 4];
    }
    if (afterCall) {
        // Where a call returns to, its result is on top.
        if (entry.empty() || entry.back() != VMT_VAR) return false;
        entry.pop_back();
        *items = std::move(entry);
        return true;
    }
    if (at == v.size) {
        *items = std::move(entry);
        return true;
    }
    // The items the instruction at `at` takes are its own to release.
    TypeStack after = entry;
    // The low mark must start at the full depth. With int, var, var on entry, a call of two
    // arguments brings it to 1; pushing the result doesn't raise it, and the resize below keeps
    // just the int.
    v.low = entry.size();
    // The successors are all seen by now, with the same shapes, so this second step queues nothing
    // new.
    if (!v.Step(at, after)) return false;
    entry.resize(v.low);
    *items = std::move(entry);
    return true;
}
