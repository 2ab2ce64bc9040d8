// What the script engine's hosts need of the extension packages, which live
// above this layer: function lookups for the compiler and calls by id for
// the virtual machine and the tree interpreter. The extensions subsystem
// installs its packages; the null service knows no extension function.
#pragma once

#include "foundation/Service.h"
#include "script/Builtin_Functions.h"
#include "value/SValue.h"

class IExtensionFunctions {
public:
    virtual ~IExtensionFunctions() = default;
    // The id n of the function of that exact name, or -1.
    virtual int FindFunctionId(const char* name) { return -1; }
    // Its argument count, or kFunctionArgCountUnknown for an unknown id.
    virtual int ArgumentCount(int id) { return kFunctionArgCountUnknown; }
    // Calls function n (the result came in as the real 0); false for an id
    // outside the packages' ids.
    virtual bool CallFunction(int id, int argc, const SValue* args, SValue* result) { return false; }
};
extern TService<IExtensionFunctions> g_ExtensionFunctions;
