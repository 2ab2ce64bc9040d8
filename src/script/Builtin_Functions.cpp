// The builtin-function table, name resolution of callees and the readers of
// typed builtin arguments.
#include "script/Builtin_Functions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Table.h"
#include "script/Code_Error.h"
#include "script/VM_Bytecode.h"

const SBuiltinFunction* g_CurrentBuiltin = nullptr;
constinit SBuiltinTable g_BuiltinTable = {nullptr, 0};

namespace {

constexpr int kTableGrowth = 500;

// The entries that have a checked and an unchecked routine.
struct SReleaseVariant {
    const char* name;  // the row's name: rows are static tables
    BuiltinFn checked;
    BuiltinFn unchecked;
};

// The builtin-function table: filled as the builtin groups register, read by
// name and id afterwards, emptied by Code_Function_Clear.
struct SFunctionTable {
    int capacity = 0;
    // Name -> id of the first entry of that name (names are never renamed).
    std::unordered_map<std::string, int> index;
    std::vector<SReleaseVariant> releaseVariants;
};
// Never destroyed: names may be looked up by other static destructors.
SFunctionTable& g_table = *new SFunctionTable;

SBuiltinFunction* FindEntry(const char* name) {
    const auto it = g_table.index.find(name);
    return it != g_table.index.end() ? &g_BuiltinTable.entries[it->second] : nullptr;
}

}  // namespace

TService<IFunctionLookup> g_FunctionLookup;

int Code_Function_Add(const char* name, BuiltinFn routine, int argumentCount) {
    if (name == nullptr || std::strlen(name) >= static_cast<size_t>(kBuiltinNameMax)) {
        DebugConsole->Output("Builtin function name too long or missing: \"%.80s\"\n", name ? name : "");
        return g_BuiltinTable.count;
    }
    if (g_BuiltinTable.count == g_table.capacity) {
        g_table.capacity += kTableGrowth;
        g_BuiltinTable.entries = static_cast<SBuiltinFunction*>(
            MEM_REALLOC(g_BuiltinTable.entries, sizeof(SBuiltinFunction) * static_cast<size_t>(g_table.capacity)));
    }
    SBuiltinFunction& entry = g_BuiltinTable.entries[g_BuiltinTable.count];
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, name, std::strlen(name));
    entry.routine = routine;
    entry.argumentCount = argumentCount;
    entry.callCounter = -1;
    entry.plain = BUILTIN_NOT_PLAIN;
    g_table.index.emplace(name, g_BuiltinTable.count);  // a later entry of the same name stays hidden
    // The entries may have moved: a call entry may have checked one.
    VM_FormsChanged();
    return ++g_BuiltinTable.count;
}

void Code_Function_Replace(const char* name, BuiltinFn routine) {
    if (name == nullptr) return;
    if (SBuiltinFunction* entry = FindEntry(name)) {
        entry->routine = routine;
        entry->plain = BUILTIN_NOT_PLAIN;
    }
    VM_FormsChanged();  // a call entry may have checked the routine it names
}

void Code_Function_AddRows(const SBuiltinRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
        const SBuiltinRow& row = rows[i];
        const int before = g_BuiltinTable.count;
        Code_Function_Add(row.name, row.routine != nullptr ? row.routine : F_NotBuilt, row.argumentCount);
        if (g_BuiltinTable.count > before)
            g_BuiltinTable.entries[before].plain =
                row.routine != nullptr && row.unchecked == nullptr ? row.plain : BUILTIN_NOT_PLAIN;
        if (g_BuiltinTable.count > before && row.routine != nullptr && row.unchecked != nullptr)
            g_table.releaseVariants.push_back({row.name, row.routine, row.unchecked});
    }
}

void Code_Function_SetChecked(bool checked) {
    for (const SReleaseVariant& v : g_table.releaseVariants)
        Code_Function_Replace(v.name, checked ? v.checked : v.unchecked);
}

void F_NotBuilt(SValue*, CInstance*, CInstance*, int, SValue*) {
    char message[kBuiltinNameMax + 64];
    std::snprintf(message, sizeof message, "%s: this builtin is not available in this build",
                  Code_CurrentBuiltinName());
    Code_ReportRuntimeError(message, false);
}

bool Code_Function_Find(const char* name, int* id) {
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    const int script = g_FunctionLookup->ScriptFind(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT_BASE + script;
        return true;
    }
    const int extension = g_FunctionLookup->ExtensionFind(name);
    if (extension >= 0) {
        *id = FUNCTION_ID_EXTENSION_BASE + extension;
        return true;
    }
    if (std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_ID_SCRIPT_EXECUTE;
        return true;
    }
    if (const SBuiltinFunction* entry = FindEntry(name)) {
        *id = static_cast<int>(entry - g_BuiltinTable.entries);
        return true;
    }
    return false;
}

int Code_Function_GetArgCount(int id) {
    if (id >= FUNCTION_ID_EXTENSION_BASE) return g_FunctionLookup->ExtensionArgCount(id - FUNCTION_ID_EXTENSION_BASE);
    if (id >= FUNCTION_ID_SCRIPT_BASE) return -1;
    if (id < 0 || id >= g_BuiltinTable.count) return kFunctionArgCountUnknown;
    return g_BuiltinTable.entries[id].argumentCount;
}

void Code_Function_Clear() {
    MEM_FREE(g_BuiltinTable.entries);
    g_table.index.clear();
    g_table.releaseVariants.clear();
    g_BuiltinTable.entries = nullptr;
    g_BuiltinTable.count = 0;
    g_table.capacity = 0;
    g_CurrentBuiltin = nullptr;
    VM_FormsChanged();
}

int Code_Function_GetCount() { return g_BuiltinTable.count; }

const SBuiltinFunction* Code_Function_Get(int id) { return Code_Function_Entry(id); }

const char* Code_Function_GetName(int id) {
    const SBuiltinFunction* entry = Code_Function_Get(id);
    return entry != nullptr ? entry->name : nullptr;
}

// A call with fewer arguments than the routine's count: the given ones move
// bit for bit into a frame of at least kBuiltinArgumentFrame slots (real 0 is
// all zero bits) and back after the call, so the caller frees what the
// routine left in them; a slot past the count that the routine filled is
// freed here.
void Code_Function_CallShort(const SBuiltinFunction* entry, SValue* result, CInstance* self, CInstance* other, int argc,
                             SValue* args) {
    SValue small[kBuiltinArgumentFrame];
    std::vector<SValue> large;
    SValue* frame = small;
    const int slots = entry->argumentCount > kBuiltinArgumentFrame ? entry->argumentCount : kBuiltinArgumentFrame;
    if (slots > kBuiltinArgumentFrame) {
        large.resize(static_cast<size_t>(slots));
        frame = large.data();
    }
    const int given = argc > 0 ? argc : 0;
    const size_t bytes = sizeof(SValue) * static_cast<size_t>(given);
    if (given > 0) std::memcpy(static_cast<void*>(frame), args, bytes);
    std::memset(static_cast<void*>(frame + given), 0, sizeof(SValue) * static_cast<size_t>(slots - given));
    entry->routine(result, self, other, argc, frame);
    if (given > 0) std::memcpy(static_cast<void*>(args), frame, bytes);
    for (int k = given; k < slots; ++k) {
        // Most are still real 0: only a text or an array has a block to release.
        const uint32_t kind = frame[k].Kind();
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Release(&frame[k]);
    }
}

void Code_Function_Call(const SBuiltinFunction* entry, SValue* result, CInstance* self, CInstance* other, int argc,
                        SValue* args) {
    Code_Function_Run(entry, result, self, other, argc, args);
}

const char* Code_CurrentBuiltinName() { return g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "<unknown>"; }

// ---------------------------------------------------------------------------
// Argument readers

namespace {

void ArgError(int i, const char* expecting) {
    VM_Error("%s argument %d incorrect type expecting a %s", Code_CurrentBuiltinName(), i + 1, expecting);
}

}  // namespace

double Arg_GetReal(const SValue* args, int i) {
    const SValue& a = args[i];
    switch (a.Kind()) {
        case VALUE_REAL: return a.real;
        case VALUE_INT64: return static_cast<double>(a.i64);
        case VALUE_INT32: return static_cast<double>(a.i32);
        default: ArgError(i, "Number"); return 0.0;
    }
}

int32_t Arg_GetInt32(const SValue* args, int i) {
    const SValue& a = args[i];
    switch (a.Kind()) {
        // Through 64 bits, so a real such as 4294967295 keeps its low 32 bits.
        case VALUE_REAL: return static_cast<int32_t>(static_cast<uint32_t>(Real_TruncToInt64(a.real)));
        case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(a.i64));
        case VALUE_INT32: return a.i32;
        default: ArgError(i, "Number"); return 0;
    }
}

intptr_t Arg_GetIntOrPointer(const SValue* args, int i) {
    const SValue& a = args[i];
    switch (a.Kind()) {
        case VALUE_REAL: return static_cast<intptr_t>(Real_TruncToInt64(a.real));
        case VALUE_INT64: return static_cast<intptr_t>(a.i64);
        case VALUE_INT32: return a.i32;
        case VALUE_PTR: return reinterpret_cast<intptr_t>(a.ptr);
        default: ArgError(i, "Number or Pointer"); return -1;
    }
}

const char* Arg_GetString(const SValue* args, int i) {
    const SValue& a = args[i];
    if (a.Kind() == VALUE_STRING) return a.str;
    ArgError(i, "String");
    return nullptr;
}
