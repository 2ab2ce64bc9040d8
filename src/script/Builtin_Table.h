// The builtin-function table as the run loops read it in line: the entry of
// an id and the call of an entry, which a loop makes at every builtin call
// (Code_Function_Get and Code_Function_Call are these, out of line).
#pragma once

#include "script/Builtin_Functions.h"

// The registered entries, by id (the position in the table).
struct SBuiltinTable {
    SBuiltinFunction* entries;
    int count;
};
extern constinit SBuiltinTable g_BuiltinTable;

// The entry of a builtin id; null outside the table.
inline const SBuiltinFunction* Code_Function_Entry(int id) {
    return static_cast<unsigned>(id) < static_cast<unsigned>(g_BuiltinTable.count) ? &g_BuiltinTable.entries[id]
                                                                                   : nullptr;
}

// A call of fewer arguments than the routine's count, in a frame of
// neutral values (see Code_Function_Call).
void Code_Function_CallShort(const SBuiltinFunction* entry, SValue* result, CInstance* self, CInstance* other, int argc,
                             SValue* args);

// Code_Function_Call.
inline void Code_Function_Run(const SBuiltinFunction* entry, SValue* result, CInstance* self, CInstance* other,
                              int argc, SValue* args) {
    const SBuiltinFunction* saved = g_CurrentBuiltin;
    g_CurrentBuiltin = entry;
    // A routine reads no slot past its count (past argc, for one of any
    // count, whose count is -1): a call that gives that many runs on the
    // caller's arguments where they are.
    if (argc >= entry->argumentCount) [[likely]]
        entry->routine(result, self, other, argc, args);
    else
        Code_Function_CallShort(entry, result, self, other, argc, args);
    g_CurrentBuiltin = saved;
}
