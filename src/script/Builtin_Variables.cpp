// The builtin-variable table and its registration.
#include "script/Builtin_Variables.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"

// Keeps the builtin variables in a fixed array whose position is the id, with a hash index from
// name to id beside it. Adding appends an entry and indexes its name; lookups use the index or a
// range check, and a field can be attached only to an id already registered. A change to the table
// ends in Variable_BindingsChanged.
SBuiltinVariableTable g_BuiltinVariables;

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (g_BuiltinVariables.count >= kBuiltinVariableMax) {
        VCL_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    SBuiltinVariable& entry = g_BuiltinVariables.entries[g_BuiltinVariables.count++];
    entry.name = VM_StrDup(name != nullptr ? name : "");
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    // emplace leaves an existing key alone, so a second entry of the same name gets its own id but
    // the name still finds the first.
    g_BuiltinVariables.index.emplace(entry.name, g_BuiltinVariables.count - 1);
    Variable_BindingsChanged();
}

int Variable_BuiltIn_Find(const char* name) {
    if (name == nullptr) return -1;
    const auto it = g_BuiltinVariables.index.find(name);
    return it != g_BuiltinVariables.index.end() ? it->second : -1;
}

const char* Variable_BuiltIn_GetName(int id) {
    if (id < 0 || id >= g_BuiltinVariables.count) return "<unknown built-in variable>";
    return g_BuiltinVariables.entries[id].name;
}

int Variable_BuiltIn_GetCount() { return g_BuiltinVariables.count; }

const SBuiltinVariable* Variable_BuiltIn_Get(int id) {
    if (id < 0 || id >= g_BuiltinVariables.count) return nullptr;
    return &g_BuiltinVariables.entries[id];
}

void Variable_BuiltIn_Clear() {
    // The names go first, while count still tells how many entries own one and before the reset
    // below drops the pointers.
    for (int i = 0; i < g_BuiltinVariables.count; ++i) VM_Free(g_BuiltinVariables.entries[i].name);
    for (SBuiltinVariable& entry : g_BuiltinVariables.entries) entry = {};
    g_BuiltinVariables.count = 0;
    g_BuiltinVariables.index.clear();
    for (SBuiltinField& f : g_BuiltinVariables.fields) f = {nullptr, BUILTIN_FIELD_NONE};
    Variable_BindingsChanged();
}

void Variable_BuiltIn_SetField(int id, float CInstance::*field, EBuiltinFieldAccess access) {
    if (id < 0 || id >= g_BuiltinVariables.count || field == nullptr) return;
    g_BuiltinVariables.fields[id] = {field, access};
    Variable_BindingsChanged();
}
