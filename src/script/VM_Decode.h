// The virtual machine's private run form of a verified code: one entry per
// instruction, made once when the code first runs. The stored bytecode stays
// as it is; this form only saves the run loop from decoding each word again
// and lets it run common instruction sequences as one step.
//
// Every instruction keeps its own entry (entry k is instruction k), so a
// branch may land on any instruction and error positions stay exact. An
// entry that starts a fused sequence (say push.v i; push.e 1; add.i.v;
// pop.v.v i) holds a kind that does the whole sequence and the index of the
// entry after it; when the values are not of the kinds its fast path takes
// (an int32 from a builtin, a missing variable, a string ...), it changes
// nothing and runs its first instruction by the general path instead, and
// the sequence goes on one instruction at a time. Fused steps never raise
// errors themselves.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "script/VM_Bytecode.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"

enum EVMOpKind : uint8_t {
    VMK_GENERIC,  // decoded and run by the general path
    VMK_END,      // the entry after the last instruction: the end of the code
    VMK_B,        // b
    VMK_BT,       // bt
    VMK_BF,       // bf
    VMK_PUSH4,    // push.e, push.i, push.b, push.f: the 4 bytes of raw
    VMK_PUSH8,    // push.d, push.l: the 8 bytes of raw
    VMK_PUSHVAR,  // push.v of a plain variable (scope in the word, no index)
    VMK_POPVAR,   // pop.v.t (t .d .i .v) into a plain variable (scopeB, idB)
    VMK_ARITH,    // an arithmetic operator on two stack items (.d .i .v, not both .i)
    VMK_CMP,      // a comparison of two stack items (.d .i .v)
    VMK_CALL,     // call.i of a script (idA the function id, scopeA the argument count;
                  // the script the host gave it in raw, under the generation in scopeB)
    VMK_RET,      // ret with nothing left below the value
    // Fused sequences. A and B are plain variables (scope in the word, no
    // index), K a constant (push.e, push.i or push.d), OP an arithmetic
    // operator (add sub mul div rem mod), CMP a comparison, D a plain
    // variable written by pop.v.
    VMK_VK_ARITH,        // push.v A; push K; OP           -> a real on the stack
    VMK_VV_ARITH,        // push.v A; push.v B; OP         -> a real on the stack
    VMK_VK_ARITH_STORE,  // push.v A; push K; OP; pop.v D
    VMK_VK_CMP_BRANCH,   // push.v A; push K; CMP; bt/bf
    VMK_VV_CMP_BRANCH,   // push.v A; push.v B; CMP; bt/bf
    VMK_ARITH_STORE,     // OP on two stack items (.d .i .v, not both .i); pop.v D
    // Texts. S is a string constant (push.s, its table index in raw).
    VMK_VS_CMP_BRANCH,  // push.v A; push.s S; CMP; bt/bf     -> compared in place
    VMK_APPEND_S,       // push.v A; push.s S; add; pop.v.v A -> appended in place
    VMK_APPEND_V,       // push.v A; push.v B; add; pop.v.v A -> appended in place (or added)
    // Calls and returns.
    VMK_PUSH_REAL,  // push K; conv.t.v (t K's type)     -> the real K as a .v (return 1, f(1))
    VMK_VS_JOIN,    // push.v A; push.s S; add         -> A's text and S joined (a .v)
    VMK_SV_JOIN,    // push.s S; push.v B; add         -> S and B's text joined (a .v)
    // The arithmetic kinds again, one set for each of add, sub and mul, so
    // that the run loop does not choose the operator: VK_ARITH, VV_ARITH,
    // VK_ARITH_STORE, ARITH_STORE and ARITH of that operator, in this order.
    VMK_VK_ADD,
    VMK_VV_ADD,
    VMK_VK_STORE_ADD,
    VMK_STORE_ADD,
    VMK_ARITH_ADD,
    VMK_VK_SUB,
    VMK_VV_SUB,
    VMK_VK_STORE_SUB,
    VMK_STORE_SUB,
    VMK_ARITH_SUB,
    VMK_VK_MUL,
    VMK_VV_MUL,
    VMK_VK_STORE_MUL,
    VMK_STORE_MUL,
    VMK_ARITH_MUL,
    // The compare-and-branch kinds of reals again, one for each comparison
    // (slt sle seq sne sge sgt, in this order), so that the run loop does not
    // choose the comparison: VK_CMP_BRANCH, then VV_CMP_BRANCH.
    VMK_VK_LT,
    VMK_VK_LE,
    VMK_VK_EQ,
    VMK_VK_NE,
    VMK_VK_GE,
    VMK_VK_GT,
    VMK_VV_LT,
    VMK_VV_LE,
    VMK_VV_EQ,
    VMK_VV_NE,
    VMK_VV_GE,
    VMK_VV_GT,
    // push.v and pop.v.t of a plain local variable whose id no builtin
    // variable has: only the local list is looked at.
    VMK_PUSHLOCAL,
    VMK_POPLOCAL,
    // A variable updated with a constant: push.v A; push K; OP; pop.v.v A
    // (A += K ...), the variable found once. UPDATE_ADD also takes sub, as
    // the addition of -K (op add, k negated: the same real in every case).
    VMK_VK_UPDATE,
    VMK_VK_UPDATE_ADD,
    // push.v A; ret (a RET entry): a script returning a variable, its
    // argument most often (return argument0).
    VMK_PUSHVAR_RET,
    // add.v.v; ret (a RET entry): a script returning the sum of two values,
    // the results of two calls most often (return f(a) + f(b)).
    VMK_ADD_RET,
    // The compare-and-branch kinds of reals against a constant (VK_LT ..
    // VK_GT, in the same order) when A is a float field of self (any of the
    // field classes): the field read where it is, no class looked at. The
    // kind follows the class: when the classes are found again, an entry
    // whose A is no longer a field goes back to its VK kind.
    VMK_FK_LT,
    VMK_FK_LE,
    VMK_FK_EQ,
    VMK_FK_NE,
    VMK_FK_GE,
    VMK_FK_GT,
    // The same when A is an argument slot (VMV_ARGUMENT): the compare-and-
    // branch kinds against a constant (VK_LT .. VK_GT, in the same order),
    // then VK_ADD, VK_SUB and VK_MUL. The slot is read where it is; a value
    // that is not a real takes the general path. These kinds follow the
    // class as the field kinds do.
    VMK_AK_LT,
    VMK_AK_LE,
    VMK_AK_EQ,
    VMK_AK_NE,
    VMK_AK_GE,
    VMK_AK_GT,
    VMK_AK_ADD,
    VMK_AK_SUB,
    VMK_AK_MUL,
    // push.v A; push.v B; add of two argument slots (VV_ADD when both A and B
    // are arguments): a real pushed.
    VMK_AA_ADD,
    // An element of a local or self array at the index of a plain variable:
    // push.e S; push.v I; conv.v.i; push.v A[] (VMK_ELEM_PUSH, the element
    // pushed) or pop.v.t A[] (VMK_ELEM_POP, the value below stored; op is
    // its stack type t). Variable A is I, variable B the array (scope S).
    VMK_ELEM_PUSH,
    VMK_ELEM_POP,
    // The usual moves of an instance, kinds that follow the classes as the
    // field kinds do: x += hspeed, an APPEND_V entry whose A is a stored
    // float field of self (VMV_FIELD or VMV_FIELD_MOVE) and whose B is a user
    // variable of self (VMK_FS_ADD); vy += 0.5, a VK_UPDATE_ADD entry whose
    // A is a user variable of self (VMK_SK_UPDATE_ADD). Anything but a real
    // in the user variable takes the entry's general kind.
    VMK_FS_ADD,
    VMK_SK_UPDATE_ADD,
    // The kinds of plain locals (VMV_LOCAL), each local found at its place
    // in the local list: the compare-and-branch kinds against a constant
    // (VK_LT .. VK_GT, in the same order); A += K (a VK_UPDATE_ADD entry:
    // VMK_LK_UPDATE_ADD); A += B (an APPEND_V entry whose B is a local too:
    // VMK_LL_ADD); D = A mod K (a VK_ARITH_STORE or VK_UPDATE entry of mod
    // whose D is a local too and whose K is a whole number, 1 <= |K| < 2^53:
    // VMK_LK_MOD_STORE). These kinds follow the classes as the field kinds
    // do; anything but a real in a local takes the entry's general kind.
    VMK_LK_LT,
    VMK_LK_LE,
    VMK_LK_EQ,
    VMK_LK_NE,
    VMK_LK_GE,
    VMK_LK_GT,
    VMK_LK_UPDATE_ADD,
    VMK_LL_ADD,
    VMK_LK_MOD_STORE,
    // The turns of a bounce: push.v A; neg.v; pop.v.v A (A = -A, a user
    // variable or a stored field of self, VMK_NEG_UPDATE) and push K; pop.v.t
    // D with t K's type (D = K, VMK_CONST_STORE; D of any class, stored as
    // pop.v stores a real). Anything else takes the general path.
    VMK_NEG_UPDATE,
    VMK_CONST_STORE,
    // The range checks of a field, each a field compare-and-branch kind
    // whose failing branch leads to a comparison of the same field with
    // another constant (a bounce off two walls): the usual two orders,
    // above then below (FK_GT, then FK_LT: if (x > 768) ... else if (x < 0))
    // and below then above (FK_LT, then FK_GT). Both comparisons are decided
    // on one read of the field. These kinds follow the classes as the field
    // kinds do, and only while the second entry still compares that field.
    VMK_FK_ABOVE_BELOW,
    VMK_FK_BELOW_ABOVE,
    // Two VMK_FS_ADD entries in a row (x += hspeed; y += vspeed), the first
    // running both on one self; a kind that follows the classes as the
    // field kinds do.
    VMK_FS_ADD2,
    // Two such moves of fields that move the box (VMV_FIELD_MOVE), then a
    // VMK_SK_UPDATE_ADD entry (x += hspeed; y += vspeed; vspeed += gravity),
    // the first running all three on one self.
    VMK_FS_ADD2_UPDATE,
    // Comparisons whose result is kept rather than branched on (a < 0 || a >
    // 768): push.v A; push K; CMP (VMK_VK_CMP, also written with the
    // constant first, as the compare-and-branch kinds read it) and push.v A;
    // push.v B; CMP (VMK_VV_CMP) of reals in any class -> the boolean pushed.
    VMK_VK_CMP,
    VMK_VV_CMP,
    // and, or or xor of two booleans, then bt/bf on the result (op the
    // operator; onHold and onFail as the compare-and-branch kinds keep them).
    VMK_LOGIC_BRANCH,
    // A value stored into a variable D (VMOp::scopeD, idD, classD) of any
    // class: push.v A; push.v B; OP; pop.v.v D (VMK_VV_STORE, D = A op B of
    // reals, op any arithmetic operator) and push.v A; pop.v.v D with D in B
    // (VMK_MOVE, D = A of a real).
    VMK_VV_STORE,
    VMK_MOVE,
    // popz of a .v that holds nothing to release, or of a .i or .b (a call's
    // result or an expression's value dropped).
    VMK_POPZ,
    // Two comparisons kept (VMK_VK_CMP or VMK_VV_CMP entries, the first this
    // one, the second three entries on) combined by the VMK_LOGIC_BRANCH
    // entry six on, decided in one step and branched on as that entry does
    // (if (x < 0 || x > 768)); jumpIf is 1 when this comparison is of two
    // variables.
    VMK_COMPOUND_BRANCH,
    // A script call whose entry remembers a script that may run inline
    // (VMDecoded::inlineCalls, at most two arguments): made so when the call
    // finds its script, VMK_CALL otherwise.
    VMK_CALL_INLINE,
    // The compare-and-branch kinds of two reals (VV_LT .. VV_GT, in the same
    // order) when A is a float field of self and B an argument slot (if (x >
    // argument0)): both read where they are. These kinds follow the classes
    // as the field kinds do; a slot that holds anything but a real takes the
    // general path.
    VMK_FA_LT,
    VMK_FA_LE,
    VMK_FA_EQ,
    VMK_FA_NE,
    VMK_FA_GE,
    VMK_FA_GT,
    // The range checks of FK_ABOVE_BELOW and FK_BELOW_ABOVE for a local
    // compared with two constants (LK_GT then LK_LT, LK_LT then LK_GT) and
    // for a field compared with an argument slot, then with a constant
    // (FA_GT then FK_LT, FA_LT then FK_GT: if (x > argument0) ... else if (x
    // < 0)): both comparisons decided on one read of the variable. These
    // kinds follow the classes as the kinds of their comparisons do.
    VMK_LK_ABOVE_BELOW,
    VMK_LK_BELOW_ABOVE,
    VMK_FA_ABOVE_BELOW,
    VMK_FA_BELOW_ABOVE,
    // A real local moved into a stored field of self (x = nx: a VMK_MOVE
    // entry whose A is a local and D such a field), which follows the
    // classes as VMK_FS_ADD does; anything else runs the move's step.
    VMK_FL_MOVE,
    // No entry of a run form has this kind: it is the kind of the entry a
    // store step answers with when it leaves its own entry to the general
    // path (see StepMiss in VM_Exec.cpp).
    VMK_STEP_MISS,
    VMK_COUNT
};

// Where a plain variable of a fused code lives (VMOp::classA, classB), found
// when the code is decoded and found again whenever the names may have
// changed their meaning (a globalvar flag, the builtin-variable table: see
// SVariableState::bindingGeneration). The run loop goes straight to the place
// of a known class; the general class tries the places in turn. A code
// decoded with fusion off has the general class everywhere.
enum EVMVarClass : uint8_t {
    VMV_GENERAL = 0,  // an argument slot, a field of self, the local or self list (globalvar checked)
    VMV_LOCAL,        // a local user variable: the local list only
    VMV_SELF,         // a user variable of self (of the instance self is when it runs)
    VMV_ARGUMENT,     // argument0 to argument15: the machine's argument slot
    VMV_FIELD_READ,   // a float field of self, read in place (its setter writes it)
    VMV_FIELD,        // a float field of self, read and written in place
    VMV_FIELD_MOVE,   // as VMV_FIELD, and a change marks the bounding box stale
};

struct VMOp {
    uint8_t kind;                  // EVMOpKind
    uint8_t op;                    // fused forms: the operator's opcode
    uint8_t jumpIf;                // compare-branch forms: 1 for bt, 0 for bf; the end entry: leavesAtEnd
    uint8_t classA = VMV_GENERAL;  // EVMVarClass of variable A
    VMInstruction w;               // the instruction word
    int32_t at;                    // its code offset
    int32_t next;                  // entry to run next (past a fused sequence)
    int32_t target;                // branch target entry (branches, compare-branch forms)
    int32_t scopeA, idA;           // variable A
    int32_t scopeB, idB;           // variable B, or D of the store forms
    // Compare-branch forms: the byte distance from this entry to the entry
    // that runs next when the comparison holds (onHold) and when it does not
    // (onFail): target and next as bt or bf chooses them.
    int32_t onHold = 0;
    union {
        double k;     // K of the fused forms
        int64_t raw;  // the pushed bytes of VMK_PUSH4 / VMK_PUSH8, the string index of S
        struct {
            int32_t scopeD, idD;  // variable D of VMK_VV_STORE (which has no K)
        };
    };
    uint8_t classB = VMV_GENERAL;  // EVMVarClass of variable B (or D)
    union {
        // A field or local compare-and-branch kind (FK_LT .. FK_GT, LK_LT ..
        // LK_GT), while the run form is bound: 1 when the entry it goes on
        // at when its comparison fails compares the same variable with a
        // constant (a range check: if (x > 768) ... else if (x < 0) ...),
        // which the run loop then decides at once.
        uint8_t failComparesSame = 0;
        // The stores and comparisons of reals in variables of any class: the
        // routine for the classes of their variables (VM_StoreStep,
        // VM_MoveStep, VM_ConstantStep, VM_NegateStep, VM_CompareStep).
        uint8_t step;
    };
    // Of variables A and B: for the field classes the field's byte offset in
    // the record; for an argument its slot's byte offset among the machine's
    // argument slots (CVirtualMachine::arguments); for a local its slot's
    // byte offset in the run's frame (VMDecoded::frameIds); for a variable
    // of self the slot of its list the variable was last found in (only a
    // hint: the run loop checks it).
    uint16_t placeA = 0, placeB = 0;
    uint16_t placeD = 0;  // of variable D, as placeA of A
    int32_t onFail = 0;
    // The entries of a range check (VMK_FK_ABOVE_BELOW or
    // VMK_FK_BELOW_ABOVE, and the entry at its onFail; the entry at the
    // onFail of VMK_FA_ABOVE_BELOW or VMK_FA_BELOW_ABOVE): its own comparison
    // of the float field read on the float alone, found for the real epsilon
    // of the run form (VMDecoded::epsilon). A comparison above (x - k > eps)
    // holds exactly for the floats from rangeBound up, one below (k - x >
    // eps) exactly for those up to rangeBound; a NaN bound where none does.
    union {
        float rangeBound = 0;
        uint8_t classD;  // EVMVarClass of variable D (VMK_VV_STORE, which has no bound)
    };
};
static_assert(sizeof(VMOp) == 64, "an entry is a power of two in size: entries are found by index");

// The stores and comparisons of reals that reach variables of any class
// (VMK_VV_STORE, VMK_MOVE, VMK_CONST_STORE, VMK_NEG_UPDATE; VMK_VK_CMP,
// VMK_VV_CMP, the first comparison of VMK_COMPOUND_BRANCH, and the
// compare-and-branch kinds VMK_VK_LT .. VMK_VV_GT) run a routine made for the classes of their variables, found
// when the run form is bound: each variable is read or written at its place
// without its class being asked. A read tells five classes apart (the field
// classes read alike), a store all seven.
constexpr int kVMReadClasses = 5;
constexpr int kVMStoreClasses = 7;
constexpr int kVMStoreSteps =
    kVMReadClasses * kVMReadClasses * kVMStoreClasses + kVMReadClasses * kVMStoreClasses + 2 * kVMStoreClasses;
// A comparison's second operand: a read class, or its constant.
constexpr int kVMCompareConstant = kVMReadClasses;
constexpr int kVMCompareSteps = kVMReadClasses * (kVMReadClasses + 1) * 6;
static_assert(kVMStoreSteps <= 256 && kVMCompareSteps <= 256, "a step fits VMOp::step");
constexpr uint8_t VM_ReadClass(uint8_t cls) { return cls < VMV_FIELD_READ ? cls : uint8_t{VMV_FIELD_READ}; }
// The step of a store: D = A op B (D in classD), then D = A (D in classB).
constexpr int VM_StoreStep(uint8_t a, uint8_t b, uint8_t d) {
    return (VM_ReadClass(a) * kVMReadClasses + VM_ReadClass(b)) * kVMStoreClasses + d;
}
constexpr int VM_MoveStep(uint8_t a, uint8_t d) {
    return kVMReadClasses * kVMReadClasses * kVMStoreClasses + VM_ReadClass(a) * kVMStoreClasses + d;
}
// The step of D = K (D in classB), then of A = -A.
constexpr int VM_ConstantStep(uint8_t d) { return kVMStoreSteps - 2 * kVMStoreClasses + d; }
constexpr int VM_NegateStep(uint8_t a) { return kVMStoreSteps - kVMStoreClasses + a; }
// The step of a comparison of A with B (a read class) or with its constant
// (kVMCompareConstant); `comparison` is 0 to 5 (slt .. sgt).
constexpr int VM_CompareStep(uint8_t a, int b, int comparison) {
    return (VM_ReadClass(a) * (kVMReadClasses + 1) + b) * 6 + comparison;
}

// The most locals a code keeps in its run's frame.
constexpr int kVMFrameLocals = 64;

// The kinds whose entries run in a script called inline (see EnterInline in
// VM_Exec.cpp), without a frame of its own: every kind but a script call
// and the kinds of locals (a script that runs inline has none). Their fast
// paths only read and write variables, the argument slots and the operand
// stack; anything else they do goes through the general path, the pump or
// the routines of builtin variables, which give the script its frame
// first. The end and ret, and the returns fused with what they return,
// have entries of their own there.
constexpr bool VM_InlineKind(uint8_t kind) {
    switch (kind) {
        case VMK_CALL:
        case VMK_CALL_INLINE:
        case VMK_PUSHLOCAL:
        case VMK_POPLOCAL:
        case VMK_LK_LT:
        case VMK_LK_LE:
        case VMK_LK_EQ:
        case VMK_LK_NE:
        case VMK_LK_GE:
        case VMK_LK_GT:
        case VMK_LK_UPDATE_ADD:
        case VMK_LL_ADD:
        case VMK_LK_MOD_STORE:
        case VMK_LK_ABOVE_BELOW:
        case VMK_LK_BELOW_ABOVE:
        case VMK_FL_MOVE: return false;
        default: return kind < VMK_COUNT;
    }
}

// The opcodes the run loop's general path has fast cases for (its
// byOpcode table's entries other than op_general): push, pop, the
// arithmetic, the comparisons, conv, popz, dup and the logic operators.
// Any other instruction the general path runs goes to its handlers.
constexpr bool VM_FastCaseOpcode(uint32_t op) {
    return op == VM_PUSH || op == VM_POP || (op >= VM_CONV && op <= VM_SUB) || (op >= VM_AND && op <= VM_XOR) ||
           (op >= VM_SLT && op <= VM_SGT) || op == VM_POPZ || op == VM_DUP;
}

struct VMDecoded {
    const uint8_t* bytes = nullptr;  // the code it was made from
    int32_t size = 0;
    std::vector<VMOp> ops;         // one per instruction, then the end entry
    std::vector<int32_t> indexOf;  // per code word: its instruction's entry, -1 inside an operand
    // Whether the code may reach a local variable (a local scope in a
    // variable reference, or a scope taken from the stack); a code that
    // cannot runs without a local list.
    bool usesLocals = true;
    // The code's locals, one slot each of its run's frame (a local's place
    // is its slot there): every id a local reference of the code names (a
    // local scope, local then self, or a scope from the stack), in the order
    // first named. A code that names more than kVMFrameLocals keeps its
    // locals in a local list alone (framed false, no local class).
    std::vector<int32_t> frameIds;
    bool framed = false;
    // Whether every local it reads has been stored whole before on every
    // path from its start, and no reference names a local another way: a
    // run then never sees what an earlier run of the code left in its local
    // list, so an event pass's runs share the list without emptying it.
    bool storesLocalsFirst = false;
    // For a code that stores its locals first, by frame slot (bit k: the
    // local of frameIds[k]): those stored on some path from the start into
    // each entry (one per instruction, then the end), and those stored on
    // some path into an entry but not on every one. What a run that keeps
    // its frame from the last run has stored so far is then known at any
    // entry once it empties the second kind as it begins (VM_KeepFrame).
    std::vector<uint64_t> localsMayBeStored;
    uint64_t localsStoredOnSomePaths = 0;
    // Whether the check recorded items left on the stack at the end of the
    // code (a value an expression leaves); without, a run that ends there
    // has nothing to release and no result.
    bool leavesAtEnd = true;
    // Whether a script call may run the code inline (see EnterInline in
    // VM_Exec.cpp): it uses no locals, and every entry a run can reach (from
    // the first, past each fused sequence and at each branch's targets) is
    // of a kind that runs so (VM_InlineKind) and, for one the general path
    // runs, of an opcode with a fast case there (VM_FastCaseOpcode): the
    // others always make the script's frame, which costs more than a full
    // call (a builtin's call, a with, exit).
    bool inlineCalls = false;
    // Whether the entries' variables have classes (fusion was on), and the
    // binding generation they were found under.
    bool bound = false;
    uint32_t bindings = 0;
    // The real epsilon the range checks' bounds were found for; a run form
    // under another is bound again as under other bindings.
    double epsilon = 0;

    // The entry of the instruction at a code offset; the end entry for the
    // end of the code or any offset that starts no instruction.
    int32_t IndexAt(int32_t offset) const {
        if (offset >= 0 && offset < size && (offset & 3) == 0) {
            const int32_t k = indexOf[static_cast<size_t>(offset) >> 2];
            if (k >= 0) return k;
        }
        return static_cast<int32_t>(ops.size()) - 1;
    }
};

// Decodes a verified code (buffer->m_maxStack >= 0); the buffer keeps the
// result and frees it with itself. Sequences are fused unless the current
// machine turned fusion off (CVirtualMachine::fuse). A run form of the same
// bytes only has its variables' classes found again, in place: runs of the
// code in progress keep their entries.
const VMDecoded* VM_Decode(VMBuffer* buffer);
// Whether a run form (or null) was made from the buffer's bytes as they are.
inline bool VM_MadeFrom(const VMDecoded* d, const VMBuffer* buffer) {
    return d != nullptr && d->bytes == buffer->m_pBuffer && d->size == buffer->m_size;
}
// The run form of a verified code, decoded again when the buffer's bytes
// changed since, its classes found again when the names' bindings changed.
// The run loop asks for it again after anything out of line it calls (which
// is where a globalvar or a saved game's flags can come in).
inline const VMDecoded* VM_Decoded(VMBuffer* buffer) {
    const VMDecoded* d = buffer->m_decoded;
    if (VM_MadeFrom(d, buffer) && d->bindings == g_Variables.bindingGeneration &&
        std::bit_cast<uint64_t>(d->epsilon) == std::bit_cast<uint64_t>(g_ValueState.realEpsilon)) [[likely]]
        return d;
    return VM_Decode(buffer);
}
// Finds the classes of a run form in progress again when the bindings
// changed (after something out of line that the run loop does not follow
// with VM_Decoded); its entries stay where they are.
inline void VM_Rebind(VMBuffer* buffer) {
    const VMDecoded* d = buffer->m_decoded;
    if (VM_MadeFrom(d, buffer) &&
        (d->bindings != g_Variables.bindingGeneration ||
         std::bit_cast<uint64_t>(d->epsilon) != std::bit_cast<uint64_t>(g_ValueState.realEpsilon))) [[unlikely]]
        VM_Decode(buffer);
}
