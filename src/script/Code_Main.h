// Compiled code: one piece of game code (a script, an event, creation code, a
// timeline moment, ...) made from source text or from the data file's code
// table, and the entry points that run it.
#pragma once

#include <cstdint>

#include "script/Code_Tree.h"
#include "script/VM_Bytecode.h"
#include "value/SValue.h"

class CInstance;
class CVMEventPass;
struct SCodeShare;

enum ECodeKind : int32_t {
    CODE_PROGRAM = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3,
};

class CCode {
public:
    // A source code (not compiled): kind expression when the flag is set.
    static CCode* FromSource(const char* source, bool expression);
    // A code from entry index of the code table. Every code of one entry
    // shares that entry's bytecode, checked once when it is first used.
    static CCode* FromCodeIndex(int32_t index, bool expression);
    // A compiled code that shares the compilation of `compiled` (a code
    // compiled from the same text) under a name of its own.
    static CCode* ShareCompiled(CCode* compiled, const char* name);

    CCode();
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // Compiles the source; false leaves the first error with the recorder.
    bool Compile(const char* name);

    CCode* m_pNext = nullptr;  // code-table list, newest first
    CCode* m_pPrev = nullptr;  // code-table list, the newer neighbour
    ECodeKind m_kind = CODE_PROGRAM;
    bool m_compiled = false;
    const char* m_pSource = nullptr;  // borrowed
    SCodeNode m_tree;
    // The tree was left out at compilation (only the tree interpreter walks
    // it); it is made again from the source when that runs the code.
    bool m_treeDropped = false;
    SValue m_constant;
    VMBuffer* m_pBytecode = nullptr;
    VMBuffer* m_pDebug = nullptr;
    const char* m_pVMSource = nullptr;  // borrowed
    char* m_pName = nullptr;
    int32_t m_index = -1;
    // The profiler's id of a code without a code-table index (-1 until first profiled).
    int32_t m_profileId = -1;
    bool m_fromSource = true;
    bool m_ownsName = false;
    // Set when the tree, the constant, the bytecode and the debug positions
    // are shared with other codes (see FromCodeIndex and ShareCompiled).
    SCodeShare* m_pShare = nullptr;
};

// The code table of a game built to bytecode, filled by the data-file loader
// (and by tests): entry i gives a name, the bytecode and, when the
// debug-information file has them, the source text and the debug positions.
struct SCodeTableEntry {
    const char* name;
    uint8_t* bytecode;
    int32_t length;
    const char* source;    // may be null
    uint32_t* debugWords;  // may be null
    int32_t debugWordCount;
};
void Code_Table_Set(const SCodeTableEntry* entries, int32_t count, bool gameHasBytecode);
int32_t Code_Table_Count();
// The codes made from the code table, newest first, and their number.
CCode* Code_Table_Head();
int32_t Code_Table_ListCount();

// The global code list.
int32_t Code_List_Add(int32_t value, bool expression);
CCode* Code_List_Get(int32_t position);
// For a game without a code table, the loaded data file's bytes that
// Code_List_Add's offsets point into.
void Code_List_SetFileBase(const uint8_t* base, int64_t size);
void Code_List_Free();

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_ExecuteForValue(CInstance* self, CInstance* other, CCode* code, SValue* result);
// Code_ExecuteAndReport dropping the value the code leaves (an event's code).
bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code);

// Begins an event pass of the code on the machine (CVMEventPass::Begin);
// false for a code the machine does not run this way (-oldexec, a constant,
// no bytecode, ...), which then takes Code_ExecuteEvent for each instance.
bool Code_BeginEventPass(CVMEventPass& pass, CCode* code);

// True unless -oldexec chose the tree interpreter.
extern bool g_VMEnabled;

// The tree interpreter's entry for -oldexec (expression or program by the
// code's kind; false on an error it recorded). Installed by the interpreter;
// null while there is none.
using CodeTreeExecutor = bool (*)(CInstance* self, CInstance* other, CCode* code, SValue* result);
CodeTreeExecutor& Code_TreeExecutor();
