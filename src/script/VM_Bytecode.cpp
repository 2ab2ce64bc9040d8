// Bytecode format helpers: operand and stack sizes, mnemonics, the growable
// write buffer, and the debug-position lookups used by error reports.
#include "script/VM_Bytecode.h"

#include <cstdlib>
#include <cstring>

#include "foundation/MemoryManager.h"

// Tells how far to step past an instruction, names opcodes and types for listings, manages the
// byte blocks that hold code, and maps a code offset back to its source line. VM_OperandBytes
// settles which opcodes carry an operand and leaves most sizes to VM_GetOperandSize. A write
// buffer fills its block at m_pos and swaps it for a larger one when full, which moves g_VMForms
// on because the addresses change. For an error, the entry found by VM_FindDebugEntry goes to the
// two source-line functions; both accept null, so a failed lookup can be passed straight on.
int VM_GetOperandSize(uint32_t type) {
    switch (type) {
        case VMT_DOUBLE:
        case VMT_LONG: return 8;
        case VMT_FLOAT:
        case VMT_INT:
        case VMT_BOOL:
        case VMT_VAR:
        case VMT_STRING: return 4;
        default: return 0;
    }
}

int VM_OperandBytes(VMInstruction w) {
    const uint32_t op = VM_Opcode(w);
    if (!(op & kVMOpHasOperand)) return 0;
    const uint32_t t = VM_Type1(w);
    // push.e and break have type 15 and so get 0: their value sits in the low 16 bits of the word
    // itself.
    return op == VM_PUSH && t == VMT_DBGSTRING ? 4 : VM_GetOperandSize(t);
}

const char* VM_GetMnemonic(uint32_t op) {
    switch (op) {
        case VM_CONV: return "conv";
        case VM_MUL: return "mul";
        case VM_DIV: return "div";
        case VM_REM: return "rem";
        case VM_MOD: return "mod";
        case VM_ADD: return "add";
        case VM_SUB: return "sub";
        case VM_AND: return "and";
        case VM_OR: return "or";
        case VM_XOR: return "xor";
        case VM_NEG: return "neg";
        case VM_NOT: return "not";
        case VM_SHL: return "shl";
        case VM_SHR: return "shr";
        case VM_SLT: return "slt";
        case VM_SLE: return "sle";
        case VM_SEQ: return "seq";
        case VM_SNE: return "sne";
        case VM_SGE: return "sge";
        case VM_SGT: return "sgt";
        case VM_POP: return "pop";
        case VM_DUP: return "dup";
        case VM_RET: return "ret";
        case VM_EXIT: return "exit";
        case VM_POPZ: return "popz";
        case VM_B: return "b";
        case VM_BT: return "bt";
        case VM_BF: return "bf";
        case VM_PUSHENV: return "pushenv";
        case VM_POPENV: return "popenv";
        case VM_PUSH: return "push";
        case VM_CALL: return "call";
        case VM_BREAK: return "break";
        default: return nullptr;
    }
}

const char* VM_GetTypeSuffix(uint32_t type) {
    static const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "",
                                            "",   "",   "",   "",   "",   "",   "",   ".e"};
    return kSuffix[type & 0xf];
}

uint64_t g_VMForms = 1;

VMBuffer::~VMBuffer() {
    // A code that was never decoded has no run form to be remembered, so freeing it leaves
    // g_VMForms alone.
    if (m_decoded != nullptr) VM_FormsChanged();
    VM_FreeDecoded(m_decoded);
    if (m_owns) delete[] m_pBuffer;
}

VMWriteBuffer::VMWriteBuffer(int32_t capacity) {
    // Reserve grows by doubling, which would never get anywhere from a capacity of 0.
    if (capacity < 4) capacity = 4;
    m_pBuffer = new uint8_t[capacity];
    m_size = capacity;
    m_owns = true;
}

void VMWriteBuffer::Reserve(int32_t n) {
    if (m_size - m_pos >= n) return;
    // With 4 bytes written of 4 and n = 12, the capacity goes 4, 8, 16 and stops, as 16 - 4 covers
    // the 12.
    int32_t cap = m_size;
    while (cap - m_pos < n) cap *= 2;
    uint8_t* block = new uint8_t[cap];
    std::memcpy(block, m_pBuffer, m_pos);
    // Pointers into the old block, and references from WordAt, are dead from here on.
    delete[] m_pBuffer;
    m_pBuffer = block;
    m_size = cap;
    VM_FormsChanged();
}

void VMWriteBuffer::WriteWords(int count, const uint32_t* words) {
    // This may replace the block, so the destination is computed afterwards, and words must not
    // point into this buffer.
    Reserve(4 * count);
    std::memcpy(m_pBuffer + m_pos, words, 4 * count);
    m_pos += 4 * count;
}

const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* debug, int32_t offset) {
    if (debug == nullptr || debug->m_pBuffer == nullptr) return nullptr;
    int n = debug->m_size / 8;
    const SVMDebugEntry* e = reinterpret_cast<const SVMDebugEntry*>(debug->m_pBuffer);
    if (n <= 0 || e[0].offset > offset) return nullptr;
    // Entries must be sorted by offset, as the scan stops at the first one beyond it: offsets 0,
    // 8, 20 and a given 12 yield the second. Among equal offsets the last wins.
    int i = 0;
    while (i + 1 < n && e[i + 1].offset <= offset) ++i;
    return &e[i];
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int VM_GetSourceLine(const SVMDebugEntry* entry, const char* text, char** outName) {
    if (outName) *outName = nullptr;
    if (entry == nullptr) return -1;
    if (text == nullptr) text = "";
    int32_t len = static_cast<int32_t>(std::strlen(text));
    int32_t p = entry->position;
    if (p > len) p = len - 1;
    if (p < 0) return -1;
    int count = 0;
    const char* marker = nullptr;
    // Walks back from the position counting newlines, up to the nearest marker that follows a
    // newline.
    for (int32_t i = p; i > 0;) {
        if (text[i] == '\n') {
            if (std::strncmp(text + i + 1, "#line ", 6) == 0) {
                marker = text + i + 7;
                break;
            }
            ++count;
        }
        // One UTF-8 character back: skip continuation bytes.
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) --i;
    }
    if (marker == nullptr) return count + 1;
    const char* s = marker;
    while (IsBlank(*s)) ++s;
    const char* nameStart = s;
    while (*s && !IsBlank(*s) && *s != '\n' && *s != '\r') ++s;
    if (outName) {
        size_t n = static_cast<size_t>(s - nameStart);
        char* name = static_cast<char*>(MEM_ALLOC(n + 1));
        std::memcpy(name, nameStart, n);
        *outName = name;
    }
    while (IsBlank(*s)) ++s;
    // Two lines below "#line foo 10" count is 2, giving 10 + 2 - 1 = 11.
    int number = std::atoi(s);
    // The line right after the marker carries the marker's number.
    return number + count - 1;
}

std::string VM_GetSourceLineText(const SVMDebugEntry* entry, const char* text) {
    if (entry == nullptr) return "<unknown source line>";
    if (text == nullptr) text = "";
    int32_t len = static_cast<int32_t>(std::strlen(text));
    int32_t p = entry->position;
    if (p > len - 1) p = len - 1;
    // Reached with -1 for an empty text; both loops below then do nothing and the result is empty.
    if (p < 0) p = 0;
    int32_t start = p;
    while (start > 0 && text[start - 1] != '\n') --start;
    std::string line;
    for (int32_t i = start; i < len && line.size() < 255; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') break;
        line.push_back(c);
    }
    return line;
}
