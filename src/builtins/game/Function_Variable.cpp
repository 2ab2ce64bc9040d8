// Variables by name (global and of the calling instance, whole or by array
// position) and the debug message.
#include "builtins/services/Function_Misc.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instance.h"

namespace {

// The variable id of the name argument (registered when new).
int NameId(int argc, const SValue* args) { return Code_Variable_Find(Arg_Text(argc, args, 0)); }

// The packed index of the array forms from their `dims` index arguments after
// the name; false (with the non-fatal report) for an index of 32000 or more.
bool ArrayIndex(int argc, const SValue* args, int dims, int32_t* index) {
    const int32_t i = Arg_Round(argc, args, 1);
    const int32_t j = dims == 2 ? Arg_Round(argc, args, 2) : 0;
    if (i >= kArrayRowStride || j >= kArrayRowStride) {
        Code_ReportRuntimeError("Array index >= 32000", false);
        return false;
    }
    // Negative indices go on to the variable layer, which refuses them.
    *index = static_cast<int32_t>(static_cast<int64_t>(i) * (dims == 2 ? kArrayRowStride : 1) + j);
    return true;
}

// The value argument at position i, or undefined when it is missing.
const SValue* ValueArg(int argc, const SValue* args, int i) {
    static constexpr SValue kUndefined = [] {
        SValue value{};
        value.kind = VALUE_UNDEFINED;
        return value;
    }();
    return i < argc ? &args[i] : &kUndefined;
}

// The reads and writes of one scope: the globals, or the calling instance.
struct SScope {
    bool (*get)(CGameInstance* self, int id, int index, SValue* result);
    void (*set)(CGameInstance* self, int id, int index, const SValue* value);
};
constexpr SScope kGlobal = {
    [](CGameInstance*, int id, int index, SValue* result) { return Variable_Global_Get(id, index, result); },
    [](CGameInstance*, int id, int index, const SValue* value) { Variable_Global_Set(id, index, value); },
};
constexpr SScope kLocal = {
    [](CGameInstance* self, int id, int index, SValue* result) { return Variable_GetValue(self, id, index, result); },
    [](CGameInstance* self, int id, int index, const SValue* value) { Variable_SetValue(self, id, index, value); },
};

void Exists(const SScope& scope, SValue* result, CGameInstance* self, int argc, const SValue* args) {
    SValue value = SValue_Real(0.0);
    const bool found = scope.get(self, NameId(argc, args), kArrayNoIndex, &value);
    SValue_Free(&value);
    *result = SValue_Real(found ? 1.0 : 0.0);
}

// dims 0: the whole value (no index); 1 or 2: one element.
void Get(const SScope& scope, int dims, SValue* result, CGameInstance* self, int argc, const SValue* args) {
    int32_t index = kArrayNoIndex;
    if (dims > 0 && !ArrayIndex(argc, args, dims, &index)) return;
    scope.get(self, NameId(argc, args), index, result);
}

void Set(const SScope& scope, int dims, CGameInstance* self, int argc, const SValue* args) {
    int32_t index = kArrayNoIndex;
    if (dims > 0 && !ArrayIndex(argc, args, dims, &index)) return;
    scope.set(self, NameId(argc, args), index, ValueArg(argc, args, 1 + dims));
}

}  // namespace

void F_VariableGlobalExists(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Exists(kGlobal, r, AsGameInstance(self), argc, args);
}
void F_VariableGlobalGet(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kGlobal, 0, r, AsGameInstance(self), argc, args);
}
void F_VariableGlobalArrayGet(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kGlobal, 1, r, AsGameInstance(self), argc, args);
}
void F_VariableGlobalArray2Get(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kGlobal, 2, r, AsGameInstance(self), argc, args);
}
void F_VariableGlobalSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kGlobal, 0, AsGameInstance(self), argc, args);
}
void F_VariableGlobalArraySet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kGlobal, 1, AsGameInstance(self), argc, args);
}
void F_VariableGlobalArray2Set(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kGlobal, 2, AsGameInstance(self), argc, args);
}
void F_VariableLocalExists(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Exists(kLocal, r, AsGameInstance(self), argc, args);
}
void F_VariableLocalGet(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kLocal, 0, r, AsGameInstance(self), argc, args);
}
void F_VariableLocalArrayGet(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kLocal, 1, r, AsGameInstance(self), argc, args);
}
void F_VariableLocalArray2Get(SValue* r, CInstance* self, CInstance*, int argc, SValue* args) {
    Get(kLocal, 2, r, AsGameInstance(self), argc, args);
}
void F_VariableLocalSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kLocal, 0, AsGameInstance(self), argc, args);
}
void F_VariableLocalArraySet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kLocal, 1, AsGameInstance(self), argc, args);
}
void F_VariableLocalArray2Set(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    Set(kLocal, 2, AsGameInstance(self), argc, args);
}

void F_ShowDebugMessage(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_STRING) {
        OutputConsole->Output("%s\n", args[0].str != nullptr ? args[0].str : "");
        return;
    }
    char* text = SValue_ToNewString(&args[0]);
    OutputConsole->Output("%s\n", text != nullptr ? text : "");
    MEM_FREE(text);
}

// The frame-rate overlay's show bit of the debug overlay flags; any call but
// one with exactly one real argument changes nothing.
void F_ShowDebugOverlay(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc != 1 || !Arg_IsReal(argc, args, 0)) return;
    int& flags = CommandLineOption().debugOverlay;
    flags = args[0].real > 0.5 ? (flags | 2) : (flags & ~2);
}
