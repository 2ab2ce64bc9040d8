// Compiled code: the code record made from source or from the code table,
// its compilation to bytecode, the global code lists and the entry points
// that run a code on the virtual machine.
#include "script/Code_Main.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "script/Code_Arena.h"
#include "script/Code_Compile_Shared.h"
#include "script/Code_Compiler.h"
#include "script/Code_Generate.h"
#include "script/VM_Deps.h"
#include "script/VM_Exec.h"

bool g_VMEnabled = true;

// The compiled parts that several codes use: the codes of one code-table
// entry, or the codes of scripts made from one source text. Freed with its
// last user.
struct SCodeShare {
    SCodeNode tree;
    bool treeDropped = false;  // see CCode::m_treeDropped
    SValue constant;
    VMBuffer* bytecode = nullptr;
    VMBuffer* debug = nullptr;
    int32_t uses = 0;
};

namespace {

constexpr int32_t kListStartCapacity = 16;

// The game's codes: the data file's code table with the parts its entries
// share, the codes made from it, the global code list, and what the
// compilations of its codes share. Emptied by Code_List_Free and refilled by
// Code_Table_Set when a game is loaded.
struct SCodeStore {
    std::vector<SCodeTableEntry> table;
    bool gameHasBytecode = false;
    // Per code-table entry: its share (held by the table too), made and
    // checked when a code of the entry is first made.
    std::vector<SCodeShare*> entryShares;
    CCode* tableHead = nullptr;  // the codes made from the table, newest first
    int32_t tableListCount = 0;

    CCode** list = nullptr;
    int32_t listCount = 0;
    int32_t listCapacity = 0;

    // For a game without a code table, the data file whose offsets the list's
    // codes point into.
    const uint8_t* fileBase = nullptr;
    int64_t fileSize = 0;

    // What runs a code under -oldexec (see Code_TreeExecutor).
    CodeTreeExecutor treeExecutor = nullptr;

    SCompileShared compiling;
};
SCodeStore s_codes;

void ReleaseShare(SCodeShare* share) {
    if (share == nullptr || --share->uses > 0) return;
    Code_Tree_Free(&share->tree, false);
    delete share->bytecode;
    delete share->debug;
    delete share;
}

// The code takes the share's parts (shallow copies: the share owns them).
void UseShare(CCode* c, SCodeShare* share) {
    ++share->uses;
    c->m_pShare = share;
    c->m_tree = share->tree;
    c->m_treeDropped = share->treeDropped;
    c->m_constant = share->constant;
    c->m_pBytecode = share->bytecode;
    c->m_pDebug = share->debug;
}

// The share of entry `index`, made on first use: the bytecode is checked
// here once, however many codes use the entry.
SCodeShare* EntryShare(int32_t index) {
    if (s_codes.entryShares.size() != s_codes.table.size()) s_codes.entryShares.resize(s_codes.table.size(), nullptr);
    SCodeShare*& share = s_codes.entryShares[size_t(index)];
    if (share != nullptr) return share;
    share = new SCodeShare();
    share->uses = 1;  // the table's own hold
    Code_Node_Init(&share->tree, NODE_EMPTY_PROGRAM, 0);
    share->constant = SValue_Undefined();
    const SCodeTableEntry& e = s_codes.table[size_t(index)];
    if (e.length > 0 && e.bytecode) share->bytecode = new VMBuffer(e.bytecode, e.length, false);
    if (e.debugWords && e.debugWordCount > 0)
        share->debug = new VMBuffer(reinterpret_cast<uint8_t*>(e.debugWords), e.debugWordCount * 4, false);
    // Bytecode is checked once, here; the run loop trusts it.
    char err[256];
    if (share->bytecode && !VM_Verify(share->bytecode, err, sizeof err)) {
        char text[512];
        std::snprintf(text, sizeof text, "Error on load\nMalformed code %s (entry %d): %s\n",
                      e.name ? e.name : "<unnamed>", index, err);
        Code_ShowError(text, true);
        delete share->bytecode;
        share->bytecode = nullptr;
    }
    return share;
}

// Copies a code's name, every blank made an underscore, into its own block.
void SetName(CCode* c, const char* name) {
    if (name == nullptr) name = "";
    size_t n = std::strlen(name) + 1;
    if (!c->m_ownsName || c->m_pName == nullptr || MemoryManager::GetSize(c->m_pName) < n) {
        if (c->m_ownsName) MEM_FREE(c->m_pName);
        c->m_pName = static_cast<char*>(MEM_ALLOC(n));
        c->m_ownsName = true;
    }
    for (size_t i = 0; i < n; ++i) c->m_pName[i] = std::isspace(static_cast<unsigned char>(name[i])) ? '_' : name[i];
}

}  // namespace

CodeTreeExecutor& Code_TreeExecutor() { return s_codes.treeExecutor; }
SCompileShared& Code_CompileShared() { return s_codes.compiling; }

void Code_Table_Set(const SCodeTableEntry* entries, int32_t count, bool gameHasBytecode) {
    // Codes still alive keep their entry's parts; the table lets go of them.
    for (SCodeShare* share : s_codes.entryShares) ReleaseShare(share);
    s_codes.entryShares.clear();
    s_codes.table.assign(entries, entries + (count > 0 ? count : 0));
    s_codes.gameHasBytecode = gameHasBytecode;
}
int32_t Code_Table_Count() { return static_cast<int32_t>(s_codes.table.size()); }
CCode* Code_Table_Head() { return s_codes.tableHead; }
int32_t Code_Table_ListCount() { return s_codes.tableListCount; }

CCode::CCode() {
    Code_Node_Init(&m_tree, NODE_EMPTY_PROGRAM, 0);
    m_constant = SValue_Undefined();
}

CCode* CCode::FromSource(const char* source, bool expression) {
    CCode* c = new CCode();
    c->m_pSource = source;
    c->m_kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    return c;
}

CCode* CCode::FromCodeIndex(int32_t index, bool expression) {
    CCode* c = new CCode();
    c->m_fromSource = false;
    c->m_index = index;
    c->m_kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    c->m_compiled = true;
    c->m_pSource = "";
    if (index >= 0 && index < Code_Table_Count()) {
        const SCodeTableEntry& e = s_codes.table[size_t(index)];
        c->m_pName = const_cast<char*>(e.name);
        if (e.source) c->m_pSource = e.source;
        UseShare(c, EntryShare(index));
    }
    c->m_pVMSource = c->m_pSource;
    if (index >= 0) {
        c->m_pNext = s_codes.tableHead;
        if (s_codes.tableHead != nullptr) s_codes.tableHead->m_pPrev = c;
        s_codes.tableHead = c;
        ++s_codes.tableListCount;
    }
    return c;
}

CCode* CCode::ShareCompiled(CCode* compiled, const char* name) {
    if (compiled->m_pShare == nullptr) {
        // The first code hands its parts to a share that both then use.
        SCodeShare* share = new SCodeShare();
        share->tree = compiled->m_tree;
        share->treeDropped = compiled->m_treeDropped;
        share->constant = compiled->m_constant;
        share->bytecode = compiled->m_pBytecode;
        share->debug = compiled->m_pDebug;
        UseShare(compiled, share);
    }
    CCode* c = new CCode();
    c->m_pSource = compiled->m_pSource;
    c->m_pVMSource = compiled->m_pVMSource;
    c->m_kind = compiled->m_kind;
    c->m_compiled = compiled->m_compiled;
    UseShare(c, compiled->m_pShare);
    SetName(c, name);
    return c;
}

CCode::~CCode() {
    VM_ScriptsChanged();  // a script call may remember this code
    if (!m_fromSource && m_index >= 0) {
        // Unlinked in constant time: freeing many codes stays linear.
        (m_pPrev != nullptr ? m_pPrev->m_pNext : s_codes.tableHead) = m_pNext;
        if (m_pNext != nullptr) m_pNext->m_pPrev = m_pPrev;
        --s_codes.tableListCount;
    }
    if (m_pShare != nullptr) {
        ReleaseShare(m_pShare);
    } else {
        if (m_compiled) {
            Code_Tree_Free(&m_tree, false);
        } else {
            SValue_Free(&m_constant);
        }
        delete m_pBytecode;
        delete m_pDebug;
    }
    if (m_ownsName) MEM_FREE(m_pName);
}

namespace {

// A tree in the compile arena, released when the compilation ends.
struct SScratchTree {
    CCodeArena arena;
    SCodeNode root;
    ~SScratchTree() { Code_Tree_Release(&root, &arena); }
};

// Only the tree interpreter walks a code's tree: it is kept when that may
// run the code (the machine is off, or an interpreter is installed), and
// made again from the source if it is ever asked for after all.
bool TreeMayBeWalked() { return !g_VMEnabled || s_codes.treeExecutor != nullptr; }

// Gives a code whose tree was left out its tree (shared with the codes of
// its compilation). False after recording the compile error.
bool RebuildTree(CCode* c) {
    SCodeShare* share = c->m_pShare;
    if (share == nullptr || share->treeDropped) {
        SCodeSource src;
        src.text = c->m_pSource ? c->m_pSource : "";
        src.isExpression = c->m_kind != CODE_PROGRAM;
        SCodeNode tree;
        if (!Code_CompileTree(&src, &tree)) {
            Code_Tree_Free(&tree, false);
            return false;
        }
        SCodeNode& owner = share != nullptr ? share->tree : c->m_tree;
        Code_Tree_Free(&owner, false);
        owner = tree;
        if (share != nullptr) share->treeDropped = false;
    }
    if (share != nullptr) c->m_tree = share->tree;
    c->m_treeDropped = false;
    return true;
}

}  // namespace

bool CCode::Compile(const char* name) {
    SetName(this, name);

    const bool expression = m_kind != CODE_PROGRAM;
    if (m_compiled) {
        Code_CompileError(m_pSource, expression, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    SCodeSource src;
    src.text = m_pSource ? m_pSource : "";
    src.isExpression = m_kind == CODE_EXPRESSION;
    SScratchTree scratch;
    SCodeNode* const tree = &scratch.root;
    if (!Code_CompileTreeIn(&src, tree, &scratch.arena)) return false;
    if (m_kind == CODE_EXPRESSION && tree->kind == NODE_CONSTANT) {
        Code_Node_Copy(&m_tree, tree);
        m_constant = m_tree.value;  // the text stays owned by the tree
        m_kind = CODE_CONSTANT;
    } else if (TreeMayBeWalked()) {
        Code_Node_Copy(&m_tree, tree);
    } else {
        m_treeDropped = true;
    }
    m_compiled = true;
    if (!g_VMEnabled) return true;

    m_pVMSource = m_pSource;
    CCodeGen gen;
    gen.Init(16, 16);
    if (m_kind == CODE_PROGRAM)
        gen.GenProgram(tree);
    else if (m_kind == CODE_EXPRESSION)
        gen.GenExpression(tree);
    VMBuffer* code = nullptr;
    VMBuffer* debug = nullptr;
    const bool ok = gen.Ok();
    gen.Finish(&code, &debug);
    if (code->m_size == 0) {
        delete code;
        code = nullptr;
    }
    delete m_pBytecode;
    delete m_pDebug;
    m_pBytecode = code;
    m_pDebug = debug;
    char err[256];
    if (!ok) {
        Code_CompileError(m_pSource, expression, 0, "Code nests too deeply to compile.");
    } else if (code && !VM_Verify(code, err, sizeof err)) {
        char text[320];
        std::snprintf(text, sizeof text, "Internal Error: generated code is malformed (%s).", err);
        Code_CompileError(m_pSource, expression, 0, text);
    } else {
        return true;
    }
    delete m_pBytecode;
    m_pBytecode = nullptr;
    return false;
}

int32_t Code_List_Add(int32_t value, bool expression) {
    if (s_codes.listCount == s_codes.listCapacity) {
        int32_t cap = (s_codes.listCapacity * 3 + 1) / 2;
        // A game without a code table still gets a list to add to.
        if (cap < kListStartCapacity)
            cap = Code_Table_Count() > kListStartCapacity ? Code_Table_Count() : kListStartCapacity;
        s_codes.list = static_cast<CCode**>(MEM_REALLOC(s_codes.list, sizeof(CCode*) * cap));
        s_codes.listCapacity = cap;
    }
    CCode* c = nullptr;
    if (s_codes.gameHasBytecode) {
        if (value != -1) c = CCode::FromCodeIndex(value, expression);
    } else {
        const char* text = nullptr;
        if (value > 0 && value < s_codes.fileSize) text = reinterpret_cast<const char*>(s_codes.fileBase + value);
        c = CCode::FromSource(text, expression);
    }
    s_codes.list[s_codes.listCount] = c;
    return s_codes.listCount++;
}

CCode* Code_List_Get(int32_t position) {
    if (position < 0 || position >= s_codes.listCount) return nullptr;
    return s_codes.list[position];
}

void Code_List_SetFileBase(const uint8_t* base, int64_t size) {
    s_codes.fileBase = base;
    s_codes.fileSize = base ? size : 0;
}

void Code_List_Free() {
    for (int32_t i = 0; i < s_codes.listCount; ++i) delete s_codes.list[i];
    MEM_FREE(s_codes.list);
    s_codes.list = nullptr;
    s_codes.listCount = 0;
    s_codes.listCapacity = 0;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result) {
    Code_ClearErrorPending();
    if (code == nullptr) return true;
    if (g_VMEnabled) {
        if (code->m_kind == CODE_CONSTANT) {
            SValue_Release(result);
            SValue_Copy(result, &code->m_constant);
        } else if (code->m_pBytecode && code->m_pBytecode->m_size > 0) {
            VM_Execute(code->m_pName, self, other, code->m_pBytecode, result, code->m_pDebug, code->m_pVMSource);
        }
        return true;
    }
    // -oldexec: the tree interpreter runs the code.
    const bool expression = code->m_kind != CODE_PROGRAM;
    if (!code->m_compiled) {
        Code_CompileError(code->m_pSource, expression, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    if (code->m_kind == CODE_CONSTANT) {
        SValue_Release(result);
        SValue_Copy(result, &code->m_constant);
        return true;
    }
    if (self == nullptr || other == nullptr) {
        Code_CompileError(code->m_pSource, expression, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    SValue_Free(result);
    if (s_codes.treeExecutor == nullptr) {
        Code_CompileError(code->m_pSource, expression, 0, "Internal Error: no tree interpreter in this build.");
        return false;
    }
    if (code->m_treeDropped && !RebuildTree(code)) return false;
    return s_codes.treeExecutor(self, other, code, result);
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, SValue* result) {
    if (Code_Execute(self, other, code, result)) return true;
    Code_ReportRuntimeError(Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "", false);
    Code_ClearErrorPending();
    return false;
}

namespace {

// Code_ExecuteEvent of a code the machine does not run as an event.
[[gnu::noinline]] bool ExecuteEventForValue(CInstance* self, CInstance* other, CCode* code) {
    SValue result = SValue_Undefined();
    const bool ok = Code_ExecuteAndReport(self, other, code, &result);
    SValue_Release(&result);
    return ok;
}

}  // namespace

bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code) {
    if (g_VMEnabled && code != nullptr && code->m_kind != CODE_CONSTANT) [[likely]] {
        // As Code_Execute: a run of the machine reports its own errors (the
        // entry clears the pending flag, with or without bytecode).
        VM_ExecuteEvent(code->m_pName, self, other, code->m_pBytecode, code->m_pDebug, code->m_pVMSource);
        return true;
    }
    return ExecuteEventForValue(self, other, code);
}

bool Code_BeginEventPass(CVMEventPass& pass, CCode* code) {
    return g_VMEnabled && code != nullptr && code->m_kind != CODE_CONSTANT && code->m_pBytecode != nullptr &&
           pass.Begin(code->m_pName, code->m_pBytecode, code->m_pDebug, code->m_pVMSource);
}

bool Code_ExecuteForValue(CInstance* self, CInstance* other, CCode* code, SValue* result) {
    if (Code_Execute(self, other, code, result)) return true;
    SValue_SetString(result, "ERROR");
    return false;
}
