// The builtin-variable table and its registration.
#include "script/Builtin_Variables.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"

namespace {
SBuiltinVariable g_variables[kBuiltinVariableMax];
int g_variableCount = 0;

// Name -> id of the first entry of that name.
std::unordered_map<std::string, int>& NameIndex() {
    static auto* index = new std::unordered_map<std::string, int>;
    return *index;
}
}  // namespace

SBuiltinField g_BuiltinFields[kBuiltinVariableMax];

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (g_variableCount >= kBuiltinVariableMax) {
        VCL_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    SBuiltinVariable& entry = g_variables[g_variableCount++];
    entry.name = VM_StrDup(name != nullptr ? name : "");
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    NameIndex().emplace(entry.name, g_variableCount - 1);
}

int Variable_BuiltIn_Find(const char* name) {
    if (name == nullptr) return -1;
    const auto it = NameIndex().find(name);
    return it != NameIndex().end() ? it->second : -1;
}

const char* Variable_BuiltIn_GetName(int id) {
    if (id < 0 || id >= g_variableCount) return "<unknown built-in variable>";
    return g_variables[id].name;
}

int Variable_BuiltIn_GetCount() { return g_variableCount; }

const SBuiltinVariable* Variable_BuiltIn_Get(int id) {
    if (id < 0 || id >= g_variableCount) return nullptr;
    return &g_variables[id];
}

void Variable_BuiltIn_Clear() {
    for (int i = 0; i < g_variableCount; ++i) VM_Free(g_variables[i].name);
    std::memset(g_variables, 0, sizeof g_variables);
    g_variableCount = 0;
    NameIndex().clear();
    for (SBuiltinField& f : g_BuiltinFields) f = {nullptr, BUILTIN_FIELD_NONE};
}

void Variable_BuiltIn_SetField(int id, float CGameInstance::*field, EBuiltinFieldAccess access) {
    if (id < 0 || id >= g_variableCount || field == nullptr) return;
    g_BuiltinFields[id] = {field, access};
}
