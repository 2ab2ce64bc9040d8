// The routines of the "Misc.." group built so far (the group's table is in
// Function_Misc.cpp), and the external-function layer they call.
#pragma once

#include "foundation/Service.h"
#include "script/Builtin_Functions.h"

// Events (Function_Event.cpp).
void F_EventPerform(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_EventUser(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_EventPerformObject(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_EventInherited(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// Variables by name (Function_Variable.cpp).
void F_VariableGlobalExists(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalGet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalArrayGet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalArray2Get(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalSet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalArraySet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableGlobalArray2Set(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalExists(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalGet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalArrayGet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalArray2Get(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalSet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalArraySet(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_VariableLocalArray2Set(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ShowDebugMessage(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ShowDebugOverlay(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// External functions (Function_External.cpp).
void F_ExternalDefine(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// external_define0 ... external_define8 and external_call0 ... external_call8.
template <int K>
void F_ExternalDefineK(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
template <int K>
void F_ExternalCallK(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ExternalCall(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ExternalFree(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// The native-library layer behind the external builtins; the extensions
// subsystem installs its own. The null one loads no library: every
// definition fails (-1) and every call answers real 0.
constexpr int kExternalMaxArguments = 16;
class IExternalCalls {
public:
    virtual ~IExternalCalls() = default;
    // The new function's id (0 upwards), or -1.
    virtual int Define(const char* dll, const char* name, int convention, int argumentCount,
                       const bool* stringArguments, bool stringResult) {
        return -1;
    }
    // The argument count of a defined function, -1 for an unknown id.
    virtual int ArgumentCount(int id) { return -1; }
    // Calls a defined function with exactly its argument count; the result
    // was cleared to real 0 and stays so when the call cannot be made.
    virtual void Call(int id, int argc, const SValue* args, SValue* result) {}
    // Unloads the library of that name and marks its functions unloaded.
    virtual void Free(const char* dll) {}
};
extern TService<IExternalCalls> g_ExternalCalls;
