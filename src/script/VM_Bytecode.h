// The bytecode format shared by the code of the game file and the code made
// from source at run time: instruction words, opcodes, operand types,
// variable references, byte buffers and the debug positions that map code
// offsets to source lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One instruction word: opcode in bits 24-31, first type in bits 16-19,
// second type in bits 20-23, a 16-bit field in bits 0-15 (or a 24-bit signed
// branch offset in bits 0-23 for branches).
using VMInstruction = uint32_t;

enum EVMOpcode : uint32_t {
    VM_CONV = 0x03,
    VM_MUL = 0x04,
    VM_DIV = 0x05,
    VM_REM = 0x06,
    VM_MOD = 0x07,
    VM_ADD = 0x08,
    VM_SUB = 0x09,
    VM_AND = 0x0a,
    VM_OR = 0x0b,
    VM_XOR = 0x0c,
    VM_NEG = 0x0d,
    VM_NOT = 0x0e,
    VM_SHL = 0x0f,
    VM_SHR = 0x10,
    VM_SLT = 0x11,
    VM_SLE = 0x12,
    VM_SEQ = 0x13,
    VM_SNE = 0x14,
    VM_SGE = 0x15,
    VM_SGT = 0x16,
    VM_POP = 0x41,
    VM_DUP = 0x82,
    VM_RET = 0x9d,
    VM_EXIT = 0x9e,
    VM_POPZ = 0x9f,
    VM_B = 0xb7,
    VM_BT = 0xb8,
    VM_BF = 0xb9,
    VM_PUSHENV = 0xbb,
    VM_POPENV = 0xbc,
    VM_PUSH = 0xc0,
    VM_CALL = 0xda,
    VM_BREAK = 0xff,
};

// Opcode bits: the low five select the handler.
constexpr uint32_t kVMOpHandlerMask = 0x1f;
constexpr uint32_t kVMOpHasOperand = 0x40;
constexpr uint32_t kVMOpOneType = 0x80;
constexpr uint32_t kVMOpBranch = 0x20;  // together with kVMOpOneType

enum EVMType : uint32_t {
    VMT_DOUBLE = 0,     // .d
    VMT_FLOAT = 1,      // .f
    VMT_INT = 2,        // .i
    VMT_LONG = 3,       // .l
    VMT_BOOL = 4,       // .b
    VMT_VAR = 5,        // .v
    VMT_STRING = 6,     // .s
    VMT_DBGSTRING = 7,  // string of the debugger's table
    VMT_ERROR = 15,     // .e (immediate) / none
};

// Variable reference operand of push.v and pop.
constexpr uint32_t kVarRefIdMask = 0x1fffffffu;
constexpr uint32_t kVarRefScopeInWord = 1u << 29;
constexpr uint32_t kVarRefInstanceId = 1u << 30;
constexpr uint32_t kVarRefNoIndex = 1u << 31;

// Words of the break instruction.
constexpr VMInstruction kVMBreakStop = 0xff0f0000u;   // injected stop
constexpr VMInstruction kVMBreakPoint = 0xffff0000u;  // debugger breakpoint
constexpr uint32_t kVMBreakArrayCheck = 0xffff;       // bits 0-15
constexpr VMInstruction kVMPopEnvExit = 0xbcf00000u;  // leave a with-loop early

inline uint32_t VM_Opcode(VMInstruction w) { return w >> 24; }
inline uint32_t VM_Type1(VMInstruction w) { return (w >> 16) & 0xf; }
inline uint32_t VM_Type2(VMInstruction w) { return (w >> 20) & 0xf; }
inline int32_t VM_Imm16(VMInstruction w) { return static_cast<int16_t>(w & 0xffff); }
inline int32_t VM_BranchOffset(VMInstruction w) {
    return static_cast<int32_t>(w << 8) >> 8;  // sign-extend 24 bits
}
inline bool VM_IsBranch(uint32_t op) { return (op & (kVMOpOneType | kVMOpBranch)) == (kVMOpOneType | kVMOpBranch); }

inline VMInstruction VM_Make(uint32_t op, uint32_t t1, uint32_t t2 = 0, uint32_t low16 = 0) {
    return (op << 24) | ((t2 & 0xf) << 20) | ((t1 & 0xf) << 16) | (low16 & 0xffff);
}
inline VMInstruction VM_MakeBranch(uint32_t op, int32_t wordOffset) {
    return (op << 24) | (static_cast<uint32_t>(wordOffset) & 0xffffff);
}

// A string item on the operand stack is a full pointer to a text that the
// stack owns (8 bytes on this 64-bit build).
constexpr int kVMStringItem = static_cast<int>(sizeof(char*));

// Operand size of a type code as the load-time fix-ups step over it: 8 for
// .d and .l, 4 for .f .i .b .v .s, 0 for every other code.
int VM_GetOperandSize(uint32_t type);
// Bytes of the operand that follows an instruction word in the code: the
// operand type's size for an opcode that carries one (a push of a debugger
// string: 4), else 0. The check, the machine's decoder and the listings all
// step through code with it.
int VM_OperandBytes(VMInstruction w);
// Size of an item of this type on the operand stack (16 for .v, a pointer for
// .s and the debugger's strings, 4 for .e); 0 for codes with no stack form.
inline int VM_GetStackSize(uint32_t type) {
    static constexpr int8_t kSize[16] = {8, 4, 4, 8, 4, 16, kVMStringItem, kVMStringItem, 0, 0, 0, 0, 0, 0, 0, 4};
    return kSize[type & 0xf];
}
// Mnemonic of an opcode ("push", "call", ...), null when the opcode is none.
const char* VM_GetMnemonic(uint32_t op);
// Suffix of a type code (".d", ".v", ".e", ...); "" for codes without one.
const char* VM_GetTypeSuffix(uint32_t type);

// The virtual machine's private run form of a verified code (VM_Decode.h).
struct VMDecoded;
void VM_FreeDecoded(VMDecoded* decoded);

// Moves on whenever what the machine remembers of codes may no longer hold:
// a run form made again, rebound or freed, a code's bytes moved or resized
// (VMWriteBuffer; a buffer's bytes are otherwise replaced only between
// outermost runs, which move it on), the names' bindings changed, the host's
// scripts changed (VM_ScriptsChanged), a builtin added, replaced or the
// builtins cleared. A call entry keeps its script, and a
// script frame its caller's entry to go on with, with the value they were
// found under, and they are trusted while it stays. Never 0, and 64 bits
// wide so that it never comes round to a value something still keeps.
extern uint64_t g_VMForms;
inline void VM_FormsChanged() { ++g_VMForms; }

// A block of bytes and its size: the bytecode or the debug positions of one
// code. A buffer made at run time owns its block; one over the loaded file
// owns nothing.
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(uint8_t* bytes, int32_t size, bool owns) : m_size(size), m_pBuffer(bytes), m_owns(owns) {}
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    virtual ~VMBuffer();

    int32_t m_size = 0;  // bytes
    uint8_t* m_pBuffer = nullptr;
    bool m_owns = false;
    // Set once the code has passed VM_Verify: the largest number of operand
    // stack bytes it needs within one frame. -1 while unverified.
    int32_t m_maxStack = -1;
    // Also from VM_Verify: for each ret, exit and the end of the code where
    // values stay on the stack below what the instruction consumes, their
    // types from the top down, as {offset, count, type...}; these values are
    // released when the frame is left.
    std::vector<int32_t> m_leftovers;
    // The virtual machine's run form of the code, made on its first run.
    VMDecoded* m_decoded = nullptr;
};

// A buffer being written: grows by doubling; m_size holds the capacity
// until Finish hands it over with the written size.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t capacity);
    ~VMWriteBuffer() override = default;

    void Reserve(int32_t n);
    void WriteWords(int count, const uint32_t* words);
    void WriteWord(uint32_t w) { WriteWords(1, &w); }
    int32_t Position() const { return m_pos; }
    uint32_t& WordAt(int32_t offset) { return *reinterpret_cast<uint32_t*>(m_pBuffer + offset); }
    // Ends writing: the size becomes the bytes written.
    void Seal() {
        m_size = m_pos;
        VM_FormsChanged();
    }

    int32_t m_pos = 0;
};

// Debug positions: 8-byte entries {code offset, source position}.
struct SVMDebugEntry {
    int32_t offset;
    int32_t position;
};

// The last entry whose offset is at most the given one; null when the buffer
// is null, empty, or starts beyond the offset.
const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* debug, int32_t offset);
// Line number of the entry's position in the text, honouring "#line name n"
// markers; *outName (when given) receives a new copy of the marker's name,
// to be freed with VM_Free, or stays null. -1 for a null entry.
int VM_GetSourceLine(const SVMDebugEntry* entry, const char* text, char** outName);
// The text of the line that holds the entry's position (at most 255 bytes);
// "<unknown source line>" for a null entry.
std::string VM_GetSourceLineText(const SVMDebugEntry* entry, const char* text);
