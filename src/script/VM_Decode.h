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

#include <cstdint>
#include <vector>

#include "script/VM_Bytecode.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"

// The run form's kinds, each named once here, in order:
// X(NAME, RUN, CHECKED, DEBUG, INLINE) gives the kind VMK_NAME and
//   RUN      the run loop's entry for it (a label of VM_Run);
//   CHECKED  its entry once the debugger has checked its instruction (a
//            fused kind runs its first instruction alone there: k_generic);
//   DEBUG    CHECK when the entry goes through the debugger's check first
//            while it checks instructions, OWN when it runs as ever;
//   INLINE   how it runs in a script called inline (see EnterInline in
//            VM_Exec.cpp): OWN as ever, FRAME with the script's frame made
//            first (a script call), or an entry of its own there (END, RET,
//            PUSHVAR: a return fused with what it returns runs as the push;
//            BUILTIN: a plain builtin's call runs without the frame, any
//            other call has it made first).
// The enum, the run loop's tables and VM_InlineKind are all made from this
// list, so a kind is added or taken out here alone. Families that the
// decoder picks by an offset (a comparison's six, an operator's five) are
// written by the macros below, which keep their order.
//
// A and B are plain variables (scope in the word, no index), K a constant
// (push.e, push.i or push.d), S a string constant (push.s, its table index
// in raw), OP an arithmetic operator (add sub mul div rem mod), CMP a
// comparison, D a plain variable written by pop.v.
//
// The six comparisons of a family, slt sle seq sne sge sgt in this order;
// each its own entry (EACH: RUN_lt ...) or one entry for all (ONE).
#define VM_KINDS_EACH_COMPARISON(X, P, RUN, INLINE) \
    X(P##_LT, RUN##lt, k_generic, CHECK, INLINE)    \
    X(P##_LE, RUN##le, k_generic, CHECK, INLINE)    \
    X(P##_EQ, RUN##eq, k_generic, CHECK, INLINE)    \
    X(P##_NE, RUN##ne, k_generic, CHECK, INLINE)    \
    X(P##_GE, RUN##ge, k_generic, CHECK, INLINE)    \
    X(P##_GT, RUN##gt, k_generic, CHECK, INLINE)
#define VM_KINDS_ONE_COMPARISON(X, P, RUN) \
    X(P##_LT, RUN, k_generic, CHECK, OWN)  \
    X(P##_LE, RUN, k_generic, CHECK, OWN)  \
    X(P##_EQ, RUN, k_generic, CHECK, OWN)  \
    X(P##_NE, RUN, k_generic, CHECK, OWN)  \
    X(P##_GE, RUN, k_generic, CHECK, OWN)  \
    X(P##_GT, RUN, k_generic, CHECK, OWN)
// The arithmetic kinds of one operator (VK_ARITH, VV_ARITH,
// VK_ARITH_STORE, ARITH_STORE and ARITH of it, in this order), so that the
// run loop does not choose the operator.
#define VM_KINDS_OF_OPERATOR(X, NAME, RUN)                      \
    X(VK_##NAME, k_vk_##RUN, k_generic, CHECK, OWN)             \
    X(VV_##NAME, k_vv_##RUN, k_generic, CHECK, OWN)             \
    X(VK_STORE_##NAME, k_vk_store_##RUN, k_generic, CHECK, OWN) \
    X(STORE_##NAME, k_store_##RUN, k_generic, CHECK, OWN)       \
    X(ARITH_##NAME, k_##RUN, k_generic, CHECK, OWN)
#define VM_OP_KINDS(X)                                                                                     \
    /* Decoded and run by the general path. */                                                             \
    X(GENERIC, k_generic, k_generic, CHECK, OWN)                                                           \
    /* The entry after the last instruction: the end of the code. */                                       \
    X(END, k_end, k_end, OWN, END)                                                                         \
    X(B, k_b, k_b, CHECK, OWN)                                                                             \
    X(BT, k_bt_bf, k_bt_bf, CHECK, OWN)                                                                    \
    X(BF, k_bt_bf, k_bt_bf, CHECK, OWN)                                                                    \
    /* push.e, push.i, push.b, push.f: the 4 bytes of raw. */                                              \
    X(PUSH4, k_push4, k_push4, CHECK, OWN)                                                                 \
    /* push.d, push.l: the 8 bytes of raw. */                                                              \
    X(PUSH8, k_push8, k_push8, CHECK, OWN)                                                                 \
    /* push.v of A; pop.v.t (t .d .i .b .v) into B (scopeB, idB). */                                       \
    X(PUSHVAR, k_pushvar, k_pushvar, CHECK, OWN)                                                           \
    X(POPVAR, k_popvar, k_popvar, CHECK, OWN)                                                              \
    /* An arithmetic operator on two stack items (.d .i .v, not both .i); a comparison of two. */          \
    X(ARITH, k_arith, k_arith, CHECK, OWN)                                                                 \
    X(CMP, k_cmp, k_cmp, CHECK, OWN)                                                                       \
    /* call.i of a script, a builtin or an extension function, not script_execute (idA the function */     \
    /* id, scopeA the argument count; a script's keeps the script the host gave it in raw, under the */    \
    /* generation in scopeB). */                                                                           \
    X(CALL, k_call, k_call, CHECK, BUILTIN)                                                                \
    /* ret with nothing left below the value. */                                                           \
    X(RET, k_ret, k_ret, CHECK, RET)                                                                       \
    /* push.v A; push K; OP -> a real on the stack; push.v A; push.v B; OP; push.v A; push K; OP; */       \
    /* pop.v D (each with any operator: add, sub and mul have kinds of their own below). */                \
    X(VK_ARITH, k_vk_arith, k_generic, CHECK, OWN)                                                         \
    X(VV_ARITH, k_vv_arith, k_generic, CHECK, OWN)                                                         \
    X(VK_ARITH_STORE, k_vk_arith_store, k_generic, CHECK, OWN)                                             \
    /* push.v A; push K; CMP; bt/bf (each comparison has a kind of its own below: VK_LT ...). */           \
    X(VK_CMP_BRANCH, k_generic, k_generic, CHECK, OWN)                                                     \
    /* push.v A; push.v B; CMP; bt/bf (each comparison has a kind of its own below: VV_LT ...). */         \
    X(VV_CMP_BRANCH, k_generic, k_generic, CHECK, OWN)                                                     \
    /* OP on two stack items (.d .i .v, not both .i); pop.v D. */                                          \
    X(ARITH_STORE, k_arith_store, k_generic, CHECK, OWN)                                                   \
    /* Texts: push.v A; push.s S; CMP; bt/bf compared in place; push.v A; push.s S; add; pop.v.v A */      \
    /* and push.v A; push.v B; add; pop.v.v A appended in place (the second also adds reals). */           \
    X(VS_CMP_BRANCH, k_vs_cmp_branch, k_generic, CHECK, OWN)                                               \
    X(APPEND_S, k_append_s, k_generic, CHECK, OWN)                                                         \
    X(APPEND_V, k_append_v, k_generic, CHECK, OWN)                                                         \
    /* push K; conv.t.v (t K's type) -> the real K as a .v (return 1, f(1)). */                            \
    X(PUSH_REAL, k_push_real, k_generic, CHECK, OWN)                                                       \
    /* push.v A; push.s S; add and push.s S; push.v B; add -> the texts joined (a .v). */                  \
    X(VS_JOIN, k_vs_join, k_generic, CHECK, OWN)                                                           \
    X(SV_JOIN, k_sv_join, k_generic, CHECK, OWN)                                                           \
    VM_KINDS_OF_OPERATOR(X, ADD, add)                                                                      \
    VM_KINDS_OF_OPERATOR(X, SUB, sub)                                                                      \
    VM_KINDS_OF_OPERATOR(X, MUL, mul)                                                                      \
    /* The compare-and-branch kinds of reals in variables of any class, against a constant (VK) or */      \
    /* another variable (VV), by the routine for their classes (VMOp::step). */                            \
    VM_KINDS_ONE_COMPARISON(X, VK, k_compare)                                                              \
    VM_KINDS_ONE_COMPARISON(X, VV, k_compare)                                                              \
    /* push.v and pop.v.t of a plain local whose id no builtin variable has: the frame slot only. */       \
    X(PUSHLOCAL, k_pushlocal, k_pushlocal, CHECK, OWN)                                                     \
    X(POPLOCAL, k_poplocal, k_poplocal, CHECK, OWN)                                                        \
    /* push.v A; push K; OP; pop.v.v A (A += K ...), A found once; UPDATE_ADD also takes sub, as the */    \
    /* addition of -K (op add, K negated: the same real in every case). */                                 \
    X(VK_UPDATE, k_vk_update, k_generic, CHECK, OWN)                                                       \
    X(VK_UPDATE_ADD, k_vk_update_add, k_generic, CHECK, OWN)                                               \
    /* push.v A; ret (a RET entry): a script returning a variable. */                                      \
    X(PUSHVAR_RET, k_pushvar_ret, k_pushvar, CHECK, PUSHVAR)                                               \
    /* The compare-and-branch kinds against a constant when A is a float field of self (any field */       \
    /* class: FK) or an argument slot (AK), read where it is; then A + K, A - K, A * K of a slot. */       \
    VM_KINDS_EACH_COMPARISON(X, FK, k_fk_, OWN)                                                            \
    VM_KINDS_EACH_COMPARISON(X, AK, k_ak_, OWN)                                                            \
    X(AK_ADD, k_ak_add, k_generic, CHECK, OWN)                                                             \
    X(AK_SUB, k_ak_sub, k_generic, CHECK, OWN)                                                             \
    X(AK_MUL, k_ak_mul, k_generic, CHECK, OWN)                                                             \
    /* An element of an array variable of scope S (B) at an index (a VMElementRef in raw): push.e S; */    \
    /* the index; push.v B[] (ELEM_PUSH) or pop.v.t B[] (ELEM_POP, op its stack type t), and the */        \
    /* compound assignment dup.i 1; push.v B[]; push K or push.v A; OP; pop.i.v B[] (ELEM_UPDATE, op */    \
    /* its operator, jumpIf 1 when the value is A, K in the VMElementRef), the element found once. */      \
    X(ELEM_PUSH, k_elem_push, k_generic, CHECK, OWN)                                                       \
    X(ELEM_POP, k_elem_pop, k_generic, CHECK, OWN)                                                         \
    X(ELEM_UPDATE, k_elem_update, k_generic, CHECK, OWN)                                                   \
    /* A value below combined with an element by an operator and stored: push.v B[]; OP; pop.v.v A */      \
    /* (s += arr[i], x = x * grid[i, j]; op the operator, A any plain variable). */                        \
    X(ELEM_ARITH_STORE, k_elem_arith_store, k_generic, CHECK, OWN)                                         \
    /* An element stored into a plain variable: push.v B[]; pop.v.v A (b = ids[i], t = grid[i, j]), a */   \
    /* store step's (VMOp::step VM_ElemMoveStep; onHold the distance to next). */                          \
    X(ELEM_MOVE, k_store_reals, k_generic, CHECK, OWN)                                                     \
    /* An APPEND_V entry whose A is a stored float field of self and B a user variable of self */          \
    /* (x += vx); a VK_UPDATE_ADD entry whose A is a user variable of self (vy += 0.5). */                 \
    X(FS_ADD, k_fs_add, k_generic, CHECK, OWN)                                                             \
    X(SK_UPDATE_ADD, k_sk_update_add, k_generic, CHECK, OWN)                                               \
    /* The kinds of plain locals, each at its frame slot: the compare-and-branch kinds against a */        \
    /* constant, A += K (a VK_UPDATE_ADD entry) and A += B (an APPEND_V entry whose B is a local). */      \
    VM_KINDS_EACH_COMPARISON(X, LK, k_lk_, OWN)                                                            \
    X(LK_UPDATE_ADD, k_lk_update_add, k_generic, CHECK, OWN)                                               \
    X(LL_ADD, k_ll_add, k_generic, CHECK, OWN)                                                             \
    /* push K; pop.v.t D with t K's type (D = K; D of any class, stored as pop.v stores a real). */        \
    X(CONST_STORE, k_store_reals, k_generic, CHECK, OWN)                                                   \
    /* Comparisons kept rather than branched on: push.v A; push K; CMP (also with the constant */          \
    /* first) and push.v A; push.v B; CMP of reals in any class -> the boolean pushed. */                  \
    X(VK_CMP, k_cmp_push, k_generic, CHECK, OWN)                                                           \
    X(VV_CMP, k_cmp_push, k_generic, CHECK, OWN)                                                           \
    /* and, or or xor of two booleans, then bt/bf on the result. */                                        \
    X(LOGIC_BRANCH, k_logic_branch, k_generic, CHECK, OWN)                                                 \
    /* push.v A; push.v B; OP; pop.v.v D (D = A op B of reals; D in scopeD, idD, classD) and */            \
    /* push.v A; pop.v.v D with D in B (D = A of a real), variables of any class. */                       \
    X(VV_STORE, k_store_reals, k_generic, CHECK, OWN)                                                      \
    X(MOVE, k_store_reals, k_generic, CHECK, OWN)                                                          \
    /* popz of a .v that holds nothing to release, or of a .i or .b. */                                    \
    X(POPZ, k_popz, k_popz, CHECK, OWN)                                                                    \
    /* Two kept comparisons (VK_CMP or VV_CMP, this entry and the one three on) combined by the */         \
    /* LOGIC_BRANCH entry six on (if (x < 0 || x > w)); jumpIf is 1 when the first is of two variables. */ \
    X(COMPOUND_BRANCH, k_compound_branch, k_generic, CHECK, OWN)                                           \
    /* A script call whose entry remembers a script that may run inline (VMDecoded::inlineCalls). */       \
    X(CALL_INLINE, k_call_inline, k_call, CHECK, FRAME)                                                    \
    /* A CALL of a builtin or an extension function (not event_inherited) whose result is stored: */       \
    /* call.i; pop.v.v D (D in B): a real result goes straight into D, anything else to D's entry. */      \
    X(CALL_STORE, k_call_builtin, k_call, CHECK, BUILTIN)                                                  \
    /* Any other CALL of a builtin (not an event builtin's, whose call may enter its handler). */          \
    X(CALL_BUILTIN, k_call_builtin, k_call, CHECK, BUILTIN)                                                \
    /* The truth of a variable, push.v A; conv.v.b (a real above one half), kept as a boolean (TRUTH, */   \
    /* also the first or second of a COMPOUND_BRANCH: if (a || b)) or branched on (TRUTH_BRANCH: */        \
    /* push.v A; conv.v.b; bt/bf), by the comparison steps' seventh comparison (op kVMTruth). */           \
    X(TRUTH, k_cmp_push, k_generic, CHECK, OWN)                                                            \
    X(TRUTH_BRANCH, k_compare, k_generic, CHECK, OWN)                                                      \
    /* A kept comparison (VK_CMP, VV_CMP) then pop.v.b D: the real 1 or 0 stored (b = a < 1); D in B */    \
    /* after a constant, in D after a variable (jumpIf 1). */                                              \
    X(CMP_STORE, k_cmp_store, k_generic, CHECK, OWN)                                                       \
    /* The compare-and-branch kinds of two reals when A is a float field of self and B an argument */      \
    /* slot (if (x > argument0)), both read where they are. */                                             \
    VM_KINDS_EACH_COMPARISON(X, FA, k_fa_, OWN)                                                            \
    /* push.i K; sub.i.i (or add.i.i); dup.i 0; conv.i.b; bt: an int counter on the stack moved by K, */   \
    /* then branched on while above zero (the end of a repeat loop's body); raw the int added. */          \
    X(COUNT_BRANCH, k_count_branch, k_generic, CHECK, OWN)                                                 \
    /* The constant cases of a switch on a .v: dup.v; push K; seq; bt, each K a finite number, at least */ \
    /* twice in a row, decided by a search of the constants (raw the VMSwitchTable, next the entry */      \
    /* after the last case). A value that is not a real takes the general path. */                         \
    X(SWITCH, k_switch, k_generic, CHECK, OWN)                                                             \
    /* A variable X (B, classed as one of self: a user variable or a float field) of the instance */       \
    /* whose id is held in plain variable A, or is the .v on the stack top with kVMIdOnStack: push.v */    \
    /* A; conv.v.i (or conv.v.i alone), then push.v [stack].X (ID_PUSH); pop.v.t [stack].X, the */         \
    /* value below (ID_POP, t .d .i .v); dup.i 0; push.v [stack].X; the value; OP; pop.i.v */              \
    /* [stack].X (ID_UPDATE: the value K, variable D, or variable D of the same instance with */           \
    /* kVMIdValueOfInstance); push.v [stack].X; push K; CMP, the boolean pushed (ID_CMP). next is */       \
    /* the entry after the sequence; all four share one entry (kIdSteps). */                               \
    X(ID_PUSH, k_id, k_generic, CHECK, OWN)                                                                \
    X(ID_POP, k_id, k_generic, CHECK, OWN)                                                                 \
    X(ID_UPDATE, k_id, k_generic, CHECK, OWN)                                                              \
    X(ID_CMP, k_id, k_generic, CHECK, OWN)                                                                 \
    /* An ID_CMP of a variable A's id followed by bt/bf: the branch taken in the same step, a store */     \
    /* step's (VMOp::step VM_IdBranchStep; onHold, onFail as a compare-and-branch entry's). */             \
    X(ID_CMP_BRANCH, k_store_reals, k_generic, CHECK, OWN)                                                 \
    /* An ID_UPDATE of a variable A's id: a store step's (VMOp::step VM_IdUpdateStep; onHold the byte */   \
    /* distance to next, as the stack is left as it was). */                                               \
    X(ID_HELD_UPDATE, k_store_reals, k_generic, CHECK, OWN)                                                \
    /* popenv of a with's loop (not the popenv exit that leaves it): the next instance taken as */         \
    /* self and the body run again, a store step's (VMOp::step kVMWithNextStep; onHold the */              \
    /* distance to the body); the end of the last visit is the general path's. */                          \
    X(WITH_NEXT, k_store_reals, k_generic, CHECK, FRAME)                                                   \
    /* push.v A; OP (any operator, .v on top): the item below, a number of any stack type, combined */     \
    /* with A and pushed as a real in its place (a + b + c, f(x) * k); with jumpIf 1 the pop.v.v D */      \
    /* after it (D in B) stores the result instead; VMOp::step by the classes (VM_XvStep). */              \
    X(XV_ARITH, k_xv_arith, k_generic, CHECK, OWN)                                                         \
    /* A CALL of event_inherited, event_perform or event_user whose entry keeps a handler whose run */     \
    /* form may run inline (VMDecoded::inlineCalls): the handler runs in the caller's frame, its */        \
    /* perform begun only when it needs a frame of its own (see EnterEventInline in VM_Exec.cpp). */       \
    X(EVENT_INLINE, k_event_inline, k_call, CHECK, FRAME)                                                  \
    /* No entry of a run form has this kind: it is the kind of the entry a store step answers with */      \
    /* when it leaves its own entry to the general path (see StepMiss in VM_Exec.cpp). */                  \
    X(STEP_MISS, k_step_miss, k_step_miss, OWN, OWN)

// Each entry that starts a fused sequence holds the kind that runs all of
// it; each kind that reads a variable of a class the decoder found (FK, AK,
// LK, FA, FS, SK, LL) follows the class: when the classes are found again,
// an entry whose variable no longer has it goes back to its general kind.
#define VM_KIND_ENUMERATOR(NAME, RUN, CHECKED, DEBUG, INLINE) VMK_##NAME,
enum EVMOpKind : uint8_t { VM_OP_KINDS(VM_KIND_ENUMERATOR) VMK_COUNT };
#undef VM_KIND_ENUMERATOR
// The decoder picks a kind of a family by its offset from the first.
static_assert(VMK_VK_SUB - VMK_VK_ADD == 5 && VMK_VK_MUL - VMK_VK_SUB == 5 && VMK_ARITH_ADD - VMK_VK_ADD == 4 &&
                  VMK_VK_GT - VMK_VK_LT == 5 && VMK_VV_GT - VMK_VV_LT == 5 && VMK_FK_GT - VMK_FK_LT == 5 &&
                  VMK_AK_GT - VMK_AK_LT == 5 && VMK_LK_GT - VMK_LK_LT == 5 && VMK_FA_GT - VMK_FA_LT == 5 &&
                  VMK_AK_MUL - VMK_AK_ADD == 2,
              "a family's kinds lie in a row, in the order of their operators");
// The element entries' kinds lie in a row too: each has a VMElementRef.
static_assert(VMK_ELEM_POP - VMK_ELEM_PUSH == 1 && VMK_ELEM_UPDATE - VMK_ELEM_PUSH == 2 &&
              VMK_ELEM_ARITH_STORE - VMK_ELEM_PUSH == 3 && VMK_ELEM_MOVE - VMK_ELEM_PUSH == 4);
constexpr bool VM_ElementKind(uint8_t kind) { return kind >= VMK_ELEM_PUSH && kind <= VMK_ELEM_MOVE; }

// The bits of an ID entry's jumpIf (VMK_ID_PUSH .. VMK_ID_CMP): the id is
// the .v on the stack top rather than variable A's; an ID_UPDATE's value is
// variable D (scopeD, idD), or variable D of the same instance (idD), rather
// than the constant K.
constexpr uint8_t kVMIdOnStack = 1;
constexpr uint8_t kVMIdValueVariable = 2;
constexpr uint8_t kVMIdValueOfInstance = 4;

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
    uint8_t jumpIf;                // compare-branch forms: 1 for bt, 0 for bf; the end entry: leavesAtEnd;
                                   // VMK_ELEM_UPDATE: 1 when its value is variable A, 0 a constant;
                                   // the ID entries: kVMIdOnStack and the others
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
        int64_t raw;  // the pushed bytes of VMK_PUSH4 / VMK_PUSH8, the string index of S, an element
                      // entry's VMElementRef, a VMK_SWITCH entry's VMSwitchTable
        struct {
            int32_t scopeD, idD;  // variable D of VMK_VV_STORE and of VMK_CMP_STORE after B (which have no K)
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
        // VM_MoveStep, VM_ConstantStep, VM_CompareStep).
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
    union {
        uint8_t classD = VMV_GENERAL;  // EVMVarClass of variable D (VMK_VV_STORE)
        // VMK_ID_CMP_BRANCH, while the run form is bound: bit 0 when the
        // entry it goes on at when its comparison holds, bit 1 when the one
        // it goes on at when it fails, compares the same variable through
        // the same holder with a constant (a range check), which its step
        // then decides at once.
        uint8_t idComparesSame;
    };
};
static_assert(sizeof(VMOp) == 64, "an entry is a power of two in size: entries are found by index");

// The stores and comparisons of reals that reach variables of any class
// (VMK_VV_STORE, VMK_MOVE, VMK_CONST_STORE; VMK_VK_CMP, VMK_VV_CMP, the
// first comparison of VMK_COMPOUND_BRANCH, and the compare-and-branch kinds
// VMK_VK_LT .. VMK_VV_GT) run a routine made for the classes of their
// variables, found when the run form is bound: each variable is read or written at its place
// without its class being asked. A read tells five classes apart (the field
// classes read alike), a store all seven.
constexpr int kVMReadClasses = 5;
constexpr int kVMStoreClasses = 7;
constexpr int kVMStoreSteps =
    kVMReadClasses * kVMReadClasses * kVMStoreClasses + kVMReadClasses * kVMStoreClasses + kVMStoreClasses;
// A comparison's second operand: a read class, or its constant.
constexpr int kVMCompareConstant = kVMReadClasses;
// The comparisons a step makes: the six of the opcodes slt .. sgt, then the
// truth of A alone, as conv.v.b takes it from a real (above one half), whose
// entries hold kVMTruth as their operator.
constexpr int kVMComparisons = 7;
constexpr uint8_t kVMTruth = VM_SLT + 6;
constexpr int kVMCompareSteps = kVMReadClasses * (kVMReadClasses + 1) * kVMComparisons;
// The steps of a variable X (B) of the instance whose id a variable holds,
// after the stores' (see IdBranchStep and IdUpdateStep in VM_Exec.cpp):
// VMK_ID_CMP_BRANCH by X's read class; then VMK_ID_HELD_UPDATE by the class
// X is stored as (a user variable, a stored field, a moving field) and the
// form of its value: variable D of the same instance, a user variable or a
// float field; the constant K; variable D of any class. Any other update
// has a step that leaves it to the general path.
constexpr int kVMIdBranchStep = kVMStoreSteps;
constexpr int kVMIdFormOfInstance = 0;
constexpr int kVMIdFormFieldOfInstance = 1;
constexpr int kVMIdFormConstant = 2;
constexpr int kVMIdFormVariable = 3;
constexpr int kVMIdForms = 4;
constexpr int kVMIdUpdateStep = kVMIdBranchStep + kVMReadClasses;
constexpr int kVMIdUpdateMiss = kVMIdUpdateStep + 3 * kVMIdForms;
constexpr int kVMIdSteps = kVMIdUpdateMiss + 1;
// The step of VMK_WITH_NEXT, after the held-id steps (see WithNextStep in
// VM_Exec.cpp).
constexpr int kVMWithNextStep = kVMIdSteps;
// The steps of VMK_ELEM_MOVE, after it (see VM_ElemMoveStep).
constexpr int kVMElemMoveStep = kVMWithNextStep + 1;
constexpr int kVMAllStoreSteps = kVMElemMoveStep + 1 + 2 * kVMStoreClasses;
static_assert(kVMAllStoreSteps <= 256 && kVMCompareSteps <= 256, "a step fits VMOp::step");
constexpr uint8_t VM_ReadClass(uint8_t cls) { return cls < VMV_FIELD_READ ? cls : uint8_t{VMV_FIELD_READ}; }
// The step of VMK_ID_CMP_BRANCH (X in classB) and of VMK_ID_HELD_UPDATE (X
// in classB; its value's form as above, D's class in classD).
constexpr int VM_IdBranchStep(uint8_t x) { return kVMIdBranchStep + VM_ReadClass(x); }
constexpr int VM_IdUpdateStep(uint8_t x, int form, uint8_t d) {
    if (form == kVMIdFormOfInstance && d != VMV_SELF) form = d >= VMV_FIELD_READ ? kVMIdFormFieldOfInstance : -1;
    if ((x != VMV_SELF && x < VMV_FIELD) || form < 0) return kVMIdUpdateMiss;
    return kVMIdUpdateStep + (x == VMV_SELF ? 0 : x - VMV_FIELD + 1) * kVMIdForms + form;
}
// The class X is stored as in the held-id update steps of row `row`.
constexpr uint8_t VM_IdStoreClass(int row) {
    return static_cast<uint8_t>(row == 0 ? int{VMV_SELF} : VMV_FIELD - 1 + row);
}
// The step of a store: D = A op B (D in classD), then D = A (D in classB).
constexpr int VM_StoreStep(uint8_t a, uint8_t b, uint8_t d) {
    return (VM_ReadClass(a) * kVMReadClasses + VM_ReadClass(b)) * kVMStoreClasses + d;
}
constexpr int VM_MoveStep(uint8_t a, uint8_t d) {
    return kVMReadClasses * kVMReadClasses * kVMStoreClasses + VM_ReadClass(a) * kVMStoreClasses + d;
}
// The step of D = K (D in classB).
constexpr int VM_ConstantStep(uint8_t d) { return kVMStoreSteps - kVMStoreClasses + d; }
// The step of a comparison of A with B (a read class) or with its constant
// (kVMCompareConstant); `comparison` is 0 to 5 (slt .. sgt), or 6 for the
// truth of A (kVMTruth - VM_SLT).
constexpr int VM_CompareStep(uint8_t a, int b, int comparison) {
    return (VM_ReadClass(a) * (kVMReadClasses + 1) + b) * kVMComparisons + comparison;
}

// The step of VMK_ELEM_ARITH_STORE: for an element of an array variable of
// self or a local at an index of one part, stored into a local, a variable
// of self or a stored field, one made for those classes, which finds both
// where the entry last found them; 0 (the general form) for anything else
// (`other`: an array of the instance an id names, an index of two parts).
constexpr int kVMElemArithSteps = 1 + 2 * kVMStoreClasses;
constexpr int VM_ElemArithStep(uint8_t b, uint8_t d, bool other) {
    const bool array = b == VMV_LOCAL || b == VMV_SELF;
    const bool into = d == VMV_LOCAL || d == VMV_SELF || d == VMV_FIELD || d == VMV_FIELD_MOVE;
    return array && into && !other ? 1 + (b == VMV_SELF ? kVMStoreClasses : 0) + d : 0;
}
// The step of VMK_ELEM_MOVE (D in A), chosen as VMK_ELEM_ARITH_STORE's is,
// among the store steps.
constexpr int VM_ElemMoveStep(uint8_t b, uint8_t d, bool other) {
    return kVMElemMoveStep + VM_ElemArithStep(b, d, other);
}

// The step of VMK_XV_ARITH: one made for A's read class and for D's class
// (jumpIf 1) or for a result pushed (kVMStoreClasses), which finds both
// where the entry last found them.
constexpr int kVMXvSteps = kVMReadClasses * (kVMStoreClasses + 1);
constexpr int VM_XvStep(uint8_t a, bool stored, uint8_t d) {
    return VM_ReadClass(a) * (kVMStoreClasses + 1) + (stored ? d : kVMStoreClasses);
}

// The most locals a code keeps in its run's frame.
constexpr int kVMFrameLocals = 64;

// The kinds whose entries run in a script called inline (see EnterInline in
// VM_Exec.cpp), without a frame of its own (INLINE other than FRAME and
// BUILTIN in the list: a script call needs one, and a builtin's call only
// when the builtin is not plain, which the decoder tells entry by entry). Their fast paths only read and write
// variables (a local in the script's local frame), the argument slots and
// the operand stack;
// anything else they do goes through the general path, the pump or the
// routines of builtin variables, which give the script its frame first.
#define VM_RUNS_INLINE_OWN true
#define VM_RUNS_INLINE_FRAME false
#define VM_RUNS_INLINE_END true
#define VM_RUNS_INLINE_RET true
#define VM_RUNS_INLINE_PUSHVAR true
#define VM_RUNS_INLINE_BUILTIN false
#define VM_KIND_RUNS_INLINE(NAME, RUN, CHECKED, DEBUG, INLINE) VM_RUNS_INLINE_##INLINE,
inline constexpr bool kVMInlineKinds[] = {VM_OP_KINDS(VM_KIND_RUNS_INLINE)};
#undef VM_KIND_RUNS_INLINE
#undef VM_RUNS_INLINE_OWN
#undef VM_RUNS_INLINE_FRAME
#undef VM_RUNS_INLINE_END
#undef VM_RUNS_INLINE_RET
#undef VM_RUNS_INLINE_PUSHVAR
#undef VM_RUNS_INLINE_BUILTIN
constexpr bool VM_InlineKind(uint8_t kind) { return kind < VMK_COUNT && kVMInlineKinds[kind]; }

// The opcodes the run loop's general path has fast cases for (its
// byOpcode table's entries other than op_general): push, pop, the
// arithmetic, the comparisons, conv, popz, dup, neg and the logic operators.
// Any other instruction the general path runs goes to its handlers.
constexpr bool VM_FastCaseOpcode(uint32_t op) {
    return op == VM_PUSH || op == VM_POP || (op >= VM_CONV && op <= VM_SUB) || (op >= VM_AND && op <= VM_XOR) ||
           (op >= VM_SLT && op <= VM_SGT) || op == VM_POPZ || op == VM_DUP || op == VM_NEG;
}

// The constant cases of a switch (VMK_SWITCH): each case's constant and
// its place among the cases (the entries of its dup; push K; seq; bt are
// 4 * order on from the switch's entry), by constant.
struct VMSwitchCase {
    double k;
    int32_t order;
};
struct VMSwitchTable {
    std::vector<VMSwitchCase> cases;  // sorted by k (finite), ties by order
    // When every constant is a whole number and they lie close together
    // (the usual states and codes), the first case in order of each whole
    // number from the least constant on (-1 for a number no case has):
    // while the epsilon stays below one half, only the whole number nearest
    // to a value can hold within it, so the case is found by an index.
    std::vector<int32_t> byNumber;
    double least = 0;  // the number of byNumber's first place
    double past = 0;   // byNumber's size less one half (0 without the index)
};
// The place of the first case the general path would take for the real v
// (its seq holding under the real epsilon: the first in order among the
// constants within epsilon of v), -1 for none: by the whole numbers' index
// where there is one, otherwise by a search of the constants.
int32_t VM_SwitchSearch(const VMSwitchTable& table, double v);
inline int32_t VM_SwitchCase(const VMSwitchTable& table, double v) {
    const double eps = g_ValueState.realEpsilon;
    // v's place from the least number, rounded to the nearest.
    const double from = v - table.least;
    if (eps < 0.5 && from > -0.5 && from < table.past) [[likely]] {
        const size_t at = static_cast<size_t>(from + 0.5);
        const double d = v - (table.least + static_cast<double>(at));
        return d >= -eps && d <= eps ? table.byNumber[at] : -1;
    }
    // A place outside the index (NaN too) is farther than one half from
    // every constant.
    if (table.past > 0 && eps < 0.5) return -1;
    return VM_SwitchSearch(table, v);
}

// The index of an element entry (VMK_ELEM_PUSH, VMK_ELEM_POP,
// VMK_ELEM_UPDATE, VMK_ELEM_ARITH_STORE) as the code computes it after push.e S: one part, or two
// (row and column: part; push.i 32000; mul.i.i; part; add.i.i, the int32
// arithmetic wrapping), each a constant (push.e or push.i) or a plain
// variable converted by conv.v.i (a real truncated: anything else takes the
// general path). A variable's class and place are found as an entry's are.
struct VMIndexPart {
    int32_t scope = 0, id = 0;  // the variable
    int32_t k = 0;              // the constant
    uint16_t place = 0;
    uint8_t cls = VMV_GENERAL;
    bool constant = false;
};
struct VMElementRef {
    VMIndexPart row, column;  // column only with twoParts
    bool twoParts = false;
    double k = 0;  // the constant an ELEM_UPDATE entry's operator applies
    // With heldScope, the array is a variable of the instance whose id the
    // plain variable `holder` holds (push.v H; conv.v.i in place of push.e
    // S), classed as one of self (B's scope SCOPE_SELF).
    bool heldScope = false;
    VMIndexPart holder;
    // An ELEM_ARITH_STORE entry with fromVariable starts at push.v V just
    // before the element's scope: the value the element is combined with is
    // variable `source`'s (V), read where it is, not the stack's.
    bool fromVariable = false;
    VMIndexPart source;
};

struct VMDecoded {
    const uint8_t* bytes = nullptr;  // the code it was made from
    int32_t size = 0;
    std::vector<VMOp> ops;                // one per instruction, then the end entry
    std::vector<int32_t> indexOf;         // per code word: its instruction's entry, -1 inside an operand
    std::vector<VMSwitchTable> switches;  // of the VMK_SWITCH entries (which point at theirs)
    std::vector<VMElementRef> elements;   // of the element entries (which point at theirs)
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
    // A number no other decoding of any code had, given with frameIds: a
    // frame of the machine's pool keeps the key of the code whose ids it
    // holds, so that the next run of that code to take the frame writes no
    // id (CVirtualMachine::PushFrame).
    uint64_t frameKey = 0;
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
    // VM_Exec.cpp): it keeps any locals in a frame, and every entry a run can reach (from
    // the first, past each fused sequence and at each branch's targets) is
    // of a kind that runs so (VM_InlineKind) or a call of a plain builtin
    // and, for one the general path runs, of an opcode with a fast case
    // there (VM_FastCaseOpcode): the others always make the script's frame,
    // which costs more than a full call (a call of any other builtin, a
    // with, exit).
    bool inlineCalls = false;
    // One past the highest argument slot the code names (argument0 to
    // argument15, in any reference), found with the classes: a script run
    // inline reads its arguments where its caller left them, none past those
    // a call gives.
    int32_t argumentsNamed = 0;
    // Whether the entries' variables have classes (fusion was on), and the
    // binding generation they were found under.
    bool bound = false;
    uint32_t bindings = 0;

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
    if (VM_MadeFrom(d, buffer) && d->bindings == g_Variables.bindingGeneration) [[likely]]
        return d;
    return VM_Decode(buffer);
}
// Finds the classes of a run form in progress again when the bindings
// changed (after something out of line that the run loop does not follow
// with VM_Decoded); its entries stay where they are.
inline void VM_Rebind(VMBuffer* buffer) {
    const VMDecoded* d = buffer->m_decoded;
    if (VM_MadeFrom(d, buffer) && d->bindings != g_Variables.bindingGeneration) [[unlikely]]
        VM_Decode(buffer);
}
