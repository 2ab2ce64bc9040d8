// The bytecode generator: one pass over the folded tree, a stack of the type
// codes the operand stack will hold, conversions where an operator needs
// another type, forward branches resolved by fix-ups, and one debug position
// per statement.
#include "script/Code_Generate.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/Code_Compile_Shared.h"
#include "script/VM_Deps.h"
#include "script/VM_Exec.h"

namespace {

// String constants of generated code share one run-time table entry per text.
int32_t StringIndex(const char* text) {
    SCompileShared& shared = Code_CompileShared();
    // A table reset (a new game's strings) invalidates the remembered indexes.
    if (VM_Strings_Count() < shared.stringTableSize) shared.stringIndex.clear();
    // A null text is looked up as an empty one, matching the "" that is added to the table for it
    // below.
    const std::string_view key = text != nullptr ? std::string_view(text, VM_TextLength(text)) : std::string_view();
    const size_t hash = std::hash<std::string_view>()(key);
    // The map is keyed by the hash alone, and different texts can share a hash, so each
    // candidate's text is compared before its index is reused.
    for (auto [it, end] = shared.stringIndex.equal_range(hash); it != end; ++it) {
        const char* held = VM_Strings_Get(it->second);
        if (held != nullptr && key == held) return it->second;
    }
    // The table shares the text's block: no copy of a long constant here.
    const int32_t index = VM_Strings_Add(text != nullptr ? text : "");
    shared.stringIndex.emplace(hash, index);
    // The size is remembered so that the next call can notice a reset: a table with fewer entries
    // than this must have been emptied in between.
    shared.stringTableSize = VM_Strings_Count();
    return index;
}

// Stack sizes by which a binary operator's result type is chosen.
int GenSize(int32_t t) {
    switch (t) {
        case VMT_DOUBLE:
        case VMT_LONG: return 8;
        case VMT_VAR: return 16;
        case VMT_FLOAT:
        case VMT_INT:
        case VMT_BOOL:
        case VMT_STRING: return 4;
        default: return 0;
    }
}

// TOKEN_ASSIGN counts as a comparison because inside an expression a single = compares. The
// machine leaves a bool for these operators, whatever the operand types were.
bool IsComparison(int32_t op) {
    switch (op) {
        case TOKEN_ASSIGN:
        case TOKEN_EQUAL:
        case TOKEN_LESS:
        case TOKEN_LESS_EQUAL:
        case TOKEN_NOT_EQUAL:
        case TOKEN_GREATER_EQUAL:
        case TOKEN_GREATER: return true;
        default: return false;
    }
}

// Logical and bitwise operators share opcodes. What tells them apart is the operand types in the
// instruction, which OperatorConversion has already made bool for the logical ones and int for the
// bitwise ones.
uint32_t BinaryOpcode(int32_t op) {
    switch (op) {
        case TOKEN_ASSIGN:
        case TOKEN_EQUAL: return VM_SEQ;
        case TOKEN_LESS: return VM_SLT;
        case TOKEN_LESS_EQUAL: return VM_SLE;
        case TOKEN_NOT_EQUAL: return VM_SNE;
        case TOKEN_GREATER_EQUAL: return VM_SGE;
        case TOKEN_GREATER: return VM_SGT;
        case TOKEN_AND:
        case TOKEN_BIT_AND: return VM_AND;
        case TOKEN_OR:
        case TOKEN_BIT_OR: return VM_OR;
        case TOKEN_XOR:
        case TOKEN_BIT_XOR: return VM_XOR;
        case TOKEN_PLUS: return VM_ADD;
        case TOKEN_MINUS: return VM_SUB;
        case TOKEN_TIMES: return VM_MUL;
        case TOKEN_DIVIDE: return VM_DIV;
        case TOKEN_DIV: return VM_REM;
        case TOKEN_MOD: return VM_MOD;
        case TOKEN_SHIFT_LEFT: return VM_SHL;
        case TOKEN_SHIFT_RIGHT: return VM_SHR;
        default: return VM_ADD;
    }
}

// The type the machine leaves for an arithmetic operator on these operand
// types (the sizes rule picks the same one except where a .l meets a .d, when
// the machine computes a real).
int32_t ArithmeticResult(int32_t right, int32_t left) {
    auto is = [&](int32_t t) { return right == t || left == t; };
    if (is(VMT_VAR)) return VMT_VAR;
    if (is(VMT_DOUBLE) && is(VMT_LONG)) return VMT_DOUBLE;
    // The wider type wins and a tie goes to the left operand. With an int (4) on the right and a
    // long (8) on the left, 4 > 8 is false and the result is VMT_LONG.
    return GenSize(right) > GenSize(left) ? right : left;
}

// Masks the id down to its own bits, so that the reference flags can be or-ed in without clashing.
uint32_t Ref(int32_t id) { return static_cast<uint32_t>(id) & kVarRefIdMask; }

// The write buffers of the last generation that ended (on any thread) are the
// ones the next writes into again (Code_CompileShared): only the finished
// codes, copied to their exact size, stay behind.
using SpareBuffer = TScratchSpare<VMWriteBuffer, Code_DeleteWriteBuffer>;

// Room kept for the next generation at most.
constexpr int32_t kKeptCapacity = 1 << 20;

// A spare buffer is only rewound and keeps the size it has; the requested capacity matters just
// for a newly made one.
VMWriteBuffer* TakeBuffer(SpareBuffer& spare, int32_t capacity) {
    VMWriteBuffer* buffer = spare.Take();
    if (buffer == nullptr) return new VMWriteBuffer(capacity);
    buffer->m_pos = 0;
    return buffer;
}

// Takes over the buffer: the caller must not use the pointer afterwards. A buffer that has grown
// beyond kKeptCapacity is freed, so that one huge code does not hold its memory for the rest of
// the run.
void GiveBack(SpareBuffer& spare, VMWriteBuffer* buffer) {
    if (buffer == nullptr) return;
    if (buffer->m_size <= kKeptCapacity) {
        spare.Give(buffer);
    } else {
        delete buffer;
    }
}

// What was written, in a buffer of its own of exactly that size.
VMBuffer* ExactCopy(const VMWriteBuffer* written) {
    const int32_t size = written->m_pos;
    auto* bytes = new uint8_t[size_t(size)];
    if (size > 0) std::memcpy(bytes, written->m_pBuffer, size_t(size));
    return new VMBuffer(bytes, size, true);
}

}  // namespace

void Code_DeleteWriteBuffer(VMWriteBuffer* buffer) { delete buffer; }

// Buffers are still held here only when generation stopped before Finish, which sets both pointers
// to null; GiveBack ignores null.
CCodeGen::~CCodeGen() {
    GiveBack(Code_CompileShared().codeBuffer, m_pCode);
    GiveBack(Code_CompileShared().debugBuffer, m_pDebug);
}

// Buffers of an unfinished generation go back first, so they can be the very ones taken again.
void CCodeGen::Init(int32_t codeCapacity, int32_t debugCapacity) {
    GiveBack(Code_CompileShared().codeBuffer, m_pCode);
    GiveBack(Code_CompileShared().debugBuffer, m_pDebug);
    m_pCode = TakeBuffer(Code_CompileShared().codeBuffer, codeCapacity);
    m_pDebug = TakeBuffer(Code_CompileShared().debugBuffer, debugCapacity);
}

// The caller receives two new buffers that do not depend on the write buffers. No code can be
// emitted after this until Init has supplied buffers again.
void CCodeGen::Finish(VMBuffer** code, VMBuffer** debug) {
    *code = ExactCopy(m_pCode);
    *debug = ExactCopy(m_pDebug);
    GiveBack(Code_CompileShared().codeBuffer, m_pCode);
    GiveBack(Code_CompileShared().debugBuffer, m_pDebug);
    // Without this the destructor would give back buffers that another generation may already be
    // writing into.
    m_pCode = nullptr;
    m_pDebug = nullptr;
}

// Tracks at compile time what the operand stack will hold; it emits no code. When the array is
// full the type is dropped and m_overflow is set instead of writing past the end. m_maxDepth keeps
// the deepest point reached.
void CCodeGen::PushType(int32_t t) {
    if (m_depth >= m_capacity) {
        m_overflow = true;
        return;
    }
    m_types[m_depth++] = t;
    if (m_depth > m_maxDepth) m_maxDepth = m_depth;
}

// An empty model yields VMT_ERROR and the depth stays at 0, so unbalanced input cannot drive it
// negative.
int32_t CCodeGen::PopType() { return m_depth > 0 ? m_types[--m_depth] : static_cast<int32_t>(VMT_ERROR); }

// For a value that stays on the stack for later instructions: its new type replaces the old one in
// the model.
void CCodeGen::ConvertTop(int32_t to) {
    ConvertTopConsume(to);
    PushType(to);
}

// For a value that the next instruction takes: the type leaves the model for good. VM_CONV is
// emitted only where the types differ, so a comparison used as a condition, already bool, costs no
// extra word.
void CCodeGen::ConvertTopConsume(int32_t to) {
    int32_t t = PopType();
    if (t != to) Emit(VM_Make(VM_CONV, t, to));
}

void CCodeGen::Emit(uint32_t word) { m_pCode->WriteWord(word); }

// Branch distances count 4-byte words from the branch instruction itself. From a branch at byte 40
// back to a label at byte 16 the distance is (16 - 40) / 4 = -6. For a label not yet placed, the
// word goes out with distance 0 and its position is noted for Place to fill in.
void CCodeGen::EmitBranch(uint32_t op, SCodeLabel* label) {
    int32_t at = m_pCode->Position();
    if (label->placed) {
        Emit(VM_MakeBranch(op, (label->offset - at) / 4));
    } else {
        Emit(op << 24);
        label->fixups.push_back(at);
    }
}

// Binds the label to the next word to be emitted and patches the branches waiting for it, keeping
// their opcode byte: a branch at byte 8 to a label placed at byte 32 gets distance 6. Later
// branches to the label are resolved at once by EmitBranch.
void CCodeGen::Place(SCodeLabel* label) {
    label->offset = m_pCode->Position();
    label->placed = true;
    for (int32_t at : label->fixups) {
        uint32_t& w = m_pCode->WordAt(at);
        w = (w & 0xff000000u) | (static_cast<uint32_t>((label->offset - at) / 4) & 0xffffff);
    }
    label->fixups.clear();
}

void CCodeGen::DebugPosition(int32_t position) {
    int32_t at = m_pCode->Position();
    int32_t n = m_pDebug->Position();
    // An entry is two words, 8 bytes. If no code was emitted since the last entry, both would have
    // the same offset, so the newer position overwrites the older and offsets in the table
    // strictly increase.
    if (n >= 8) {
        SVMDebugEntry* last = reinterpret_cast<SVMDebugEntry*>(m_pDebug->m_pBuffer + n - 8);
        if (last->offset == at) {
            last->position = position;
            return;
        }
    }
    uint32_t words[2] = {static_cast<uint32_t>(at), static_cast<uint32_t>(position)};
    m_pDebug->WriteWords(2, words);
}

// ---------------------------------------------------------------------------
// Expressions.

void CCodeGen::GenConstant(const SCodeNode* node) {
    const SValue& v = node->value;
    switch (v.Kind()) {
        case VALUE_STRING:
            Emit(VM_Make(VM_PUSH, VMT_STRING));
            EmitOperand(static_cast<uint32_t>(StringIndex(v.str)));
            PushType(VMT_STRING);
            return;
        case VALUE_INT32:
            Emit(VM_Make(VM_PUSH, VMT_INT));
            EmitOperand(static_cast<uint32_t>(v.i32));
            PushType(VMT_INT);
            return;
        case VALUE_INT64:
            Emit(VM_Make(VM_PUSH, VMT_LONG));
            // The low word goes first and the high word second, here and for the other 64-bit
            // operands below.
            EmitOperand(static_cast<uint32_t>(v.i64));
            EmitOperand(static_cast<uint32_t>(static_cast<uint64_t>(v.i64) >> 32));
            PushType(VMT_LONG);
            return;
        case VALUE_REAL: break;
        default: {
            // Values that have no constant form in bytecode (undefined, pointers)
            // are pushed as real 0.
            Emit(VM_Make(VM_PUSH, VMT_ERROR, 0, 0));
            PushType(VMT_INT);
            return;
        }
    }
    const double d = v.real;
    // The range is tested before the cast because converting a double outside the int64 range is
    // undefined in C++. The upper bound is exclusive: 2 to the 63rd is a valid double but one more
    // than the largest int64.
    const bool integral = std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
                          static_cast<double>(static_cast<int64_t>(d)) == d;
    if (!integral) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Emit(VM_Make(VM_PUSH, VMT_DOUBLE));
        EmitOperand(static_cast<uint32_t>(bits));
        EmitOperand(static_cast<uint32_t>(bits >> 32));
        PushType(VMT_DOUBLE);
        return;
    }
    const int64_t n = static_cast<int64_t>(d);
    // Whole numbers take the shortest form that holds them: 5 lies in the instruction word itself,
    // 40000 needs one operand word and 3000000000 needs two. The first two forms count as VMT_INT
    // and the last as VMT_LONG, which decides the conversions made around them.
    if (n >= -32768 && n <= 32767) {
        Emit(VM_Make(VM_PUSH, VMT_ERROR, 0, static_cast<uint32_t>(n) & 0xffff));
        PushType(VMT_INT);
    } else if (n >= INT32_MIN && n <= INT32_MAX) {
        Emit(VM_Make(VM_PUSH, VMT_INT));
        EmitOperand(static_cast<uint32_t>(n));
        PushType(VMT_INT);
    } else {
        Emit(VM_Make(VM_PUSH, VMT_LONG));
        EmitOperand(static_cast<uint32_t>(n));
        EmitOperand(static_cast<uint32_t>(static_cast<uint64_t>(n) >> 32));
        PushType(VMT_LONG);
    }
}

void CCodeGen::GenCall(const SCodeNode* node) {
    // Arguments are generated from last to first, so the first one ends up on top of the stack.
    // Each is made a var, the one type a call takes, and leaves the model at once; the call then
    // puts its single var result there.
    for (int32_t k = node->count - 1; k >= 0; --k) {
        GenExpr(&node->children[k]);
        ConvertTopConsume(VMT_VAR);
    }
    Emit(VM_Make(VM_CALL, VMT_INT, 0, static_cast<uint32_t>(node->count) & 0xffff));
    EmitOperand(static_cast<uint32_t>(node->op));
    PushType(VMT_VAR);
}

// A simple variable whose scope fits the instruction's 16 bits.
static bool ScopeFitsWord(int32_t s) { return (s >= -32768 && s <= 32767) || (s >= 100000 && s <= 132767); }

// Works out how an instruction names a variable, for reads and stores alike. Either the scope fits
// the instruction's low 16 bits and nothing is pushed, or code is emitted that pushes the instance
// (one word) or the instance and index (two). The types of those words are off the model again on
// return, so the caller must emit the instruction that takes them.
void CCodeGen::GenReference(const SCodeNode* node, uint32_t* low16, uint32_t* operand, int* pushedWords) {
    *pushedWords = 0;
    if (node->kind == NODE_SIMPLE_VARIABLE && ScopeFitsWord(node->scope)) {
        int32_t s = node->scope;
        uint32_t ref = Ref(node->op) | kVarRefScopeInWord | kVarRefNoIndex;
        // Scopes from 100000 are stored less 100000, with a flag to keep them apart: 100005
        // becomes 5 with kVarRefInstanceId set, while scope 5 is stored as 5 without it.
        if (s >= 100000) {
            ref |= kVarRefInstanceId;
            s -= 100000;
        }
        *low16 = static_cast<uint32_t>(s) & 0xffff;
        *operand = ref;
        return;
    }
    uint32_t ref = Ref(node->op);
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        // A constant instance beyond the 16-bit field travels on the stack.
        Emit(VM_Make(VM_PUSH, VMT_INT));
        EmitOperand(static_cast<uint32_t>(node->scope));
        PushType(VMT_INT);
    } else {
        GenExpr(&node->children[0]);
        ConvertTop(VMT_INT);
    }
    *pushedWords = 1;
    // The instance is child 0 and the indexes follow it. A simple variable has no index by
    // definition.
    const int indexes = node->kind == NODE_VARIABLE ? node->count - 1 : 0;
    if (indexes == 0) {
        ref |= kVarRefNoIndex;
    } else {
        GenExpr(&node->children[1]);
        ConvertTop(VMT_INT);
        // Two indexes are combined into one int, first * kArrayRowStride + second, so the machine
        // sees at most one index word. The PopType after each operation leaves one int in the
        // model where two operands were.
        if (indexes == 2) {
            Emit(VM_Make(VM_PUSH, VMT_INT));
            EmitOperand(static_cast<uint32_t>(kArrayRowStride));
            PushType(VMT_INT);
            Emit(VM_Make(VM_MUL, VMT_INT, VMT_INT));
            PopType();
            GenExpr(&node->children[2]);
            ConvertTop(VMT_INT);
            Emit(VM_Make(VM_ADD, VMT_INT, VMT_INT));
            PopType();
        }
        *pushedWords = 2;
    }
    // The instance and index are taken by the instruction.
    for (int k = 0; k < *pushedWords; ++k) PopType();
    *low16 = 0;
    *operand = ref;
}

void CCodeGen::GenVariableRead(const SCodeNode* node) {
    uint32_t low, ref;
    int pushed;
    // Whatever GenReference pushed is taken by the push below, so a read adds exactly one var to
    // the stack in each case.
    GenReference(node, &low, &ref, &pushed);
    Emit(VM_Make(VM_PUSH, VMT_VAR, 0, low));
    EmitOperand(ref);
    PushType(VMT_VAR);
}

// Adapts the operand on top of the stack to the operator. It runs after each operand separately,
// because the left one can no longer be reached once the right one lies above it. Logical
// operators want bool, bitwise ones int, and arithmetic ones only turn a bool into an int.
// Comparisons take their operands as they are.
void CCodeGen::OperatorConversion(int32_t op) {
    int32_t t = m_depth > 0 ? m_types[m_depth - 1] : static_cast<int32_t>(VMT_ERROR);
    switch (op) {
        case TOKEN_AND:
        case TOKEN_OR:
        case TOKEN_XOR:
            if (t != VMT_BOOL) ConvertTop(VMT_BOOL);
            break;
        case TOKEN_PLUS:
        case TOKEN_MINUS:
        case TOKEN_TIMES:
        case TOKEN_DIVIDE:
        case TOKEN_DIV:
        case TOKEN_MOD:
            if (t == VMT_BOOL) ConvertTop(VMT_INT);
            break;
        case TOKEN_BIT_OR:
        case TOKEN_BIT_AND:
        case TOKEN_BIT_XOR:
        case TOKEN_SHIFT_LEFT:
        case TOKEN_SHIFT_RIGHT:
            if (t != VMT_INT) ConvertTop(VMT_INT);
            break;
        default: break;
    }
}

// Leaves one more entry in the type model than it found, whichever kind of node it gets; callers
// rely on this when they pop.
void CCodeGen::GenExpr(const SCodeNode* node) {
    // Too deep a nesting only raises the flag; the walk itself goes on.
    if (++m_nesting > kCodeTreeMaxDepth * 2) m_overflow = true;
    switch (node->kind) {
        case NODE_CONSTANT: GenConstant(node); break;
        case NODE_CALL: GenCall(node); break;
        case NODE_VARIABLE:
        case NODE_SIMPLE_VARIABLE: GenVariableRead(node); break;
        case NODE_UNARY: {
            GenExpr(&node->children[0]);
            int32_t t = m_depth > 0 ? m_types[m_depth - 1] : static_cast<int32_t>(VMT_ERROR);
            // Both kinds of not share VM_NOT and differ in the operand type written into it: for
            // TOKEN_NOT an int is converted to bool first, for TOKEN_BIT_NOT it stays an int.
            if (node->op == TOKEN_NOT) {
                if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_INT || t == VMT_LONG || t == VMT_VAR)
                    ConvertTop(VMT_BOOL);
                Emit(VM_Make(VM_NOT, m_types[m_depth - 1]));
            } else if (node->op == TOKEN_MINUS) {
                Emit(VM_Make(VM_NEG, t));
            } else if (node->op == TOKEN_BIT_NOT) {
                if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_VAR) ConvertTop(VMT_INT);
                Emit(VM_Make(VM_NOT, m_types[m_depth - 1]));
            }
            break;
        }
        case NODE_BINARY: {
            GenExpr(&node->children[0]);
            OperatorConversion(node->op);
            GenExpr(&node->children[1]);
            OperatorConversion(node->op);
            // The right operand was pushed last and so comes off first; the instruction also names
            // the right type before the left. An int on the left and a var on the right give a
            // var, or a bool when compared.
            int32_t right = PopType(), left = PopType();
            Emit(VM_Make(BinaryOpcode(node->op), right, left));
            PushType(IsComparison(node->op) ? static_cast<int32_t>(VMT_BOOL) : ArithmeticResult(right, left));
            break;
        }
        default:
            // Nothing else forms a value; keep the stack balanced.
            Emit(VM_Make(VM_PUSH, VMT_ERROR, 0, 0));
            PushType(VMT_INT);
            break;
    }
    --m_nesting;
}

// ---------------------------------------------------------------------------
// Statements.

void CCodeGen::GenStore(const SCodeNode* target, int32_t valueType) {
    // The value is already on the stack when this runs, so an instance and index end up above it.
    // valueType is the type the caller has just popped from the model.
    uint32_t low, ref;
    int pushed;
    GenReference(target, &low, &ref, &pushed);
    Emit(VM_Make(VM_POP, VMT_VAR, valueType, low));
    EmitOperand(ref);
}

void CCodeGen::GenAssign(const SCodeNode* node) {
    const SCodeNode* target = &node->children[0];
    const SCodeNode* value = &node->children[1];
    if (node->op == TOKEN_ASSIGN) {
        // In a plain assignment the value is computed before the target's instance and index. The
        // compound forms below do it the other way round, because they need the old value first.
        GenExpr(value);
        GenStore(target, PopType());
        return;
    }
    uint32_t op;
    switch (node->op) {
        case TOKEN_ASSIGN_PLUS: op = VM_ADD; break;
        case TOKEN_ASSIGN_MINUS: op = VM_SUB; break;
        case TOKEN_ASSIGN_TIMES: op = VM_MUL; break;
        case TOKEN_ASSIGN_DIVIDE: op = VM_DIV; break;
        case TOKEN_ASSIGN_OR: op = VM_OR; break;
        case TOKEN_ASSIGN_AND: op = VM_AND; break;
        default: op = VM_XOR; break;
    }
    const bool bitwise = op == VM_OR || op == VM_AND || op == VM_XOR;
    // The target's instance and index are computed once and kept for the store.
    uint32_t low, ref;
    int pushed;
    GenReference(target, &low, &ref, &pushed);
    // The operand is the number of words to copy less one: 0 for an instance alone, 1 for instance
    // and index. The read below uses up the copy and the store at the end uses the originals.
    if (pushed > 0) Emit(VM_Make(VM_DUP, VMT_INT, 0, static_cast<uint32_t>(pushed - 1)));
    Emit(VM_Make(VM_PUSH, VMT_VAR, 0, low));
    EmitOperand(ref);
    GenExpr(value);
    int32_t t = m_types[m_depth > 0 ? m_depth - 1 : 0];
    // Bitwise operators accept int and long and get an int otherwise; arithmetic ones only need a
    // bool made into an int. The old value of the target, the left operand, stays a var.
    if (bitwise ? (t != VMT_INT && t != VMT_LONG) : t == VMT_BOOL) ConvertTop(VMT_INT);
    t = PopType();
    Emit(VM_Make(op, t, VMT_VAR));
    // With the instance (and index) below the value, the value lies on top.
    Emit(VM_Make(VM_POP, pushed > 0 ? VMT_INT : VMT_VAR, VMT_VAR, low));
    EmitOperand(ref);
}

// Puts all the comparisons first and the clause bodies after them in source order. The switch
// value stays on the stack for the whole statement: each comparison works on a duplicate, and one
// VM_POPZ at the end removes the original.
void CCodeGen::GenSwitch(const SCodeNode* node) {
    GenExpr(&node->children[0]);
    const int32_t a = PopType();
    SCodeLabel end;
    end.name = "End";
    // The enclosing break target is kept in the label and put back at the end, so a break after a
    // nested switch leaves the right statement.
    end.link = m_pBreakTarget;
    m_pBreakTarget = &end;
    // Records that a value of this type lies on the stack during the bodies; a continue that
    // leaves the switch reads it to remove that value.
    m_switchTypes.push_back(static_cast<uint32_t>(a));

    const int32_t n = node->count;
    std::vector<SCodeLabel> labels(static_cast<size_t>(n));
    for (int32_t k = 1; k < n; ++k) {
        const SCodeNode* c = &node->children[k];
        if (c->kind == NODE_CASE || c->kind == NODE_CONSTANT_CASE) {
            labels[k].name = "Switch Clause";
            Emit(VM_Make(VM_DUP, a, 0, 0));
            GenExpr(&c->children[0]);
            int32_t f = PopType();
            Emit(VM_Make(VM_SEQ, f, a));
            EmitBranch(VM_BT, &labels[k]);
        } else if (c->kind == NODE_DEFAULT) {
            labels[k].name = "Switch Default";
            EmitBranch(VM_B, &labels[k]);
        }
    }
    // Reached when no comparison has branched away.
    EmitBranch(VM_B, &end);
    int32_t pending = 1;  // first child whose label may still wait to be placed
    auto isLabel = [](const SCodeNode* c) {
        return c->kind == NODE_CASE || c->kind == NODE_CONSTANT_CASE || c->kind == NODE_DEFAULT;
    };
    for (int32_t k = 1; k < n; ++k) {
        const SCodeNode* c = &node->children[k];
        if (isLabel(c)) continue;
        // Labels are placed just before the next statement, so in "case 1: case 2: s" both land on
        // s. Nothing is emitted between one clause's statements and the next, so a clause without
        // a break runs on into the following one.
        for (; pending < k; ++pending)
            if (isLabel(&node->children[pending]) && !labels[pending].placed) Place(&labels[pending]);
        pending = k + 1;
        GenStatement(c);
    }
    // Labels with no statement after them lead to the end of the switch.
    for (int32_t k = 1; k < n; ++k)
        if (isLabel(&node->children[k]) && !labels[k].placed) Place(&labels[k]);
    // This must come before the VM_POPZ: a break arrives with the switch value still on the stack,
    // as does running off the last clause.
    Place(&end);
    Emit(VM_Make(VM_POPZ, a));
    m_switchTypes.pop_back();
    m_pBreakTarget = end.link;
}

void CCodeGen::GenStatement(const SCodeNode* node) {
    if (++m_nesting > kCodeTreeMaxDepth * 2) m_overflow = true;
    // A block gets no entry of its own, since its statements record theirs.
    if (node->kind != NODE_BLOCK) DebugPosition(node->position);
    const SCodeNode* ch = node->children;
    // Sets a loop's break and continue targets; returns the saved ones.
    struct Targets {
        SCodeLabel* brk;
        SCodeLabel* cont;
    };
    auto enter = [&](SCodeLabel* brk, SCodeLabel* cont) {
        Targets saved{m_pBreakTarget, m_pContinueTarget};
        brk->link = m_pBreakTarget;
        m_pBreakTarget = brk;
        if (cont) {
            cont->link = m_pContinueTarget;
            // Notes how many switch values lie on the stack as the loop is entered, so that a
            // continue removes only those of switches inside the loop.
            cont->switchDepth = static_cast<int32_t>(m_switchTypes.size());
            m_pContinueTarget = cont;
        }
        return saved;
    };
    auto leave = [&](const Targets& saved) {
        m_pBreakTarget = saved.brk;
        m_pContinueTarget = saved.cont;
    };
    switch (node->kind) {
        case NODE_BLOCK:
            for (int32_t k = 0; k < node->count; ++k) GenStatement(&ch[k]);
            break;
        case NODE_CALL:
            GenCall(node);
            // The result of a call used as a statement is not wanted, so it is removed to leave
            // the stack as it was.
            PopType();
            Emit(VM_Make(VM_POPZ, VMT_VAR));
            break;
        case NODE_ASSIGN: GenAssign(node); break;
        case NODE_IF: {
            SCodeLabel elseL, endL;
            elseL.name = "Else";
            endL.name = "End";
            GenExpr(&ch[0]);
            ConvertTopConsume(VMT_BOOL);
            EmitBranch(VM_BF, &elseL);
            GenStatement(&ch[1]);
            if (node->count > 2) {
                EmitBranch(VM_B, &endL);
                Place(&elseL);
                GenStatement(&ch[2]);
            } else {
                Place(&elseL);
            }
            // Without an else part no branch refers to this label, and placing it changes nothing.
            Place(&endL);
            break;
        }
        case NODE_WHILE: {
            SCodeLabel repeat, end;
            repeat.name = "Repeat";
            end.name = "End";
            Place(&repeat);
            GenExpr(&ch[0]);
            ConvertTopConsume(VMT_BOOL);
            EmitBranch(VM_BF, &end);
            // The targets cover only the body. The repeat label is already placed, so a continue
            // becomes a direct backward branch to the condition.
            Targets saved = enter(&end, &repeat);
            GenStatement(&ch[1]);
            leave(saved);
            EmitBranch(VM_B, &repeat);
            Place(&end);
            break;
        }
        case NODE_DO: {
            SCodeLabel repeat, cont, end;
            repeat.name = "Repeat";
            cont.name = "Repeat";
            end.name = "End";
            Place(&repeat);
            Targets saved = enter(&end, &cont);
            GenStatement(&ch[0]);
            leave(saved);
            // A continue must still evaluate the condition, so it has a label of its own here and
            // not the one at the top of the body.
            Place(&cont);
            GenExpr(&ch[1]);
            ConvertTopConsume(VMT_BOOL);
            // The loop goes back while the condition is false, so it ends once the condition
            // holds.
            EmitBranch(VM_BF, &repeat);
            Place(&end);
            break;
        }
        case NODE_FOR: {
            SCodeLabel start, repeat, end;
            start.name = "Start";
            repeat.name = "Repeat";
            end.name = "End";
            GenStatement(&ch[0]);
            Place(&start);
            GenExpr(&ch[1]);
            ConvertTopConsume(VMT_BOOL);
            EmitBranch(VM_BF, &end);
            Targets saved = enter(&end, &repeat);
            // The children are start, condition, step and body, but the body is generated before
            // the step. A continue lands on the step, so the loop still advances.
            GenStatement(&ch[3]);
            leave(saved);
            Place(&repeat);
            GenStatement(&ch[2]);
            EmitBranch(VM_B, &start);
            Place(&end);
            break;
        }
        case NODE_REPEAT: {
            SCodeLabel repeat, cont, end;
            repeat.name = "Repeat";
            cont.name = "Repeat";
            end.name = "End";
            GenExpr(&ch[0]);
            ConvertTopConsume(VMT_INT);
            // The counter is tested on a duplicate, so that it is still on the stack whichever way
            // the branch goes. A count of 0 or less skips the body.
            Emit(VM_Make(VM_DUP, VMT_INT, 0, 0));
            Emit(VM_Make(VM_PUSH, VMT_INT));
            EmitOperand(0);
            Emit(VM_Make(VM_SLE, VMT_INT, VMT_INT));
            EmitBranch(VM_BT, &end);
            Place(&repeat);
            // The counter lies on the stack during the body, like a switch value.
            Targets saved = enter(&end, &cont);
            GenStatement(&ch[1]);
            leave(saved);
            // Takes 1 off the counter and goes back while a copy of it, converted to bool, is
            // true. A count of 3 becomes 2, 1 and 0, so the body runs three times.
            Place(&cont);
            Emit(VM_Make(VM_PUSH, VMT_INT));
            EmitOperand(1);
            Emit(VM_Make(VM_SUB, VMT_INT, VMT_INT));
            Emit(VM_Make(VM_DUP, VMT_INT, 0, 0));
            Emit(VM_Make(VM_CONV, VMT_INT, VMT_BOOL));
            EmitBranch(VM_BT, &repeat);
            // A skipped loop, a finished one and a break all arrive here with the counter still on
            // the stack, so one VM_POPZ serves them all.
            Place(&end);
            Emit(VM_Make(VM_POPZ, VMT_INT));
            break;
        }
        case NODE_WITH: {
            SCodeLabel start, popEnv, end, cleanUp;
            start.name = "Start";
            popEnv.name = "PopEnv";
            end.name = "End";
            cleanUp.name = "CleanUpEnd";
            GenExpr(&ch[0]);
            ConvertTopConsume(VMT_INT);
            // The two environment instructions refer to each other: VM_PUSHENV carries the
            // distance to VM_POPENV, and VM_POPENV the distance back to the start of the body. A
            // continue goes to VM_POPENV.
            EmitBranch(VM_PUSHENV, &popEnv);
            Place(&start);
            Targets saved = enter(&end, &popEnv);
            GenStatement(&ch[1]);
            leave(saved);
            Place(&popEnv);
            EmitBranch(VM_POPENV, &start);
            // A break skips VM_POPENV, so it needs kVMPopEnvExit to leave the environment. The
            // normal way out must not run that word as well and branches around it. Without a
            // break neither is emitted.
            if (end.breaks > 0) {
                EmitBranch(VM_B, &cleanUp);
                Place(&end);
                Emit(kVMPopEnvExit);
                Place(&cleanUp);
            } else {
                Place(&end);
            }
            break;
        }
        case NODE_SWITCH: GenSwitch(node); break;
        case NODE_RETURN:
            GenExpr(&ch[0]);
            ConvertTopConsume(VMT_VAR);
            Emit(VM_Make(VM_RET, VMT_VAR));
            break;
        case NODE_EXIT: Emit(VM_Make(VM_EXIT, VMT_INT)); break;
        case NODE_BREAK:
            // Outside a loop, with or switch there is no target, and the statement emits nothing.
            if (m_pBreakTarget) {
                m_pBreakTarget->breaks++;
                EmitBranch(VM_B, m_pBreakTarget);
            }
            break;
        case NODE_CONTINUE:
            if (m_pContinueTarget) {
                // Removes the values of the switches between here and the loop, innermost first;
                // otherwise each continue would leave them on the stack. In two nested switches
                // inside a loop entered with none, this emits two VM_POPZ. The recorded types
                // stay, because the code that follows is still inside those switches.
                for (size_t k = m_switchTypes.size(); k > static_cast<size_t>(m_pContinueTarget->switchDepth); --k)
                    Emit(VM_Make(VM_POPZ, m_switchTypes[k - 1]));
                EmitBranch(VM_B, m_pContinueTarget);
            }
            break;
        case NODE_GLOBALVAR:
            // The names are declared now, while code is being generated; the statement emits no
            // instructions.
            for (int32_t k = 0; k < node->count; ++k) Variable_Global_Declare(ch[k].op);
            break;
        default: break;  // var, labels outside a switch, the empty statement
    }
    --m_nesting;
}

void CCodeGen::GenProgram(const SCodeNode* root) {
    // A root that is not a block produces no code at all.
    if (root->kind != NODE_BLOCK) return;
    GenStatement(root);
}

// Leaves the expression's value on the run-time stack as a var and emits no return. The type model
// ends as it began, since the value's type is taken off with the conversion.
void CCodeGen::GenExpression(const SCodeNode* root) {
    DebugPosition(root->position);
    GenExpr(root);
    ConvertTopConsume(VMT_VAR);
}
