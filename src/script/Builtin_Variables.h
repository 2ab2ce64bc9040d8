// The builtin-variable table: variables such as x, room_speed or argument0
// that look like variables to game code but are served by routines. A
// builtin variable's id is its position in the table (registration order).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "value/SValue.h"

class CInstance;

// The instance is null when code runs without self (the routines of variables
// that ignore the instance do not mind; the others answer false).
// Reads the variable for an instance into a cleared result; the packed index
// selects an element of array-like builtins (kArrayNoIndex when none).
// False: the variable cannot be read.
using BuiltinVariableGetter = bool (*)(CInstance* instance, int index, SValue* result);
// Stores the value (which the caller frees afterwards); false refuses it.
using BuiltinVariableSetter = bool (*)(CInstance* instance, int index, const SValue* value);

struct SBuiltinVariable {
    char* name;  // the table's own copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    bool canSet;                   // setter != null
};

constexpr int kBuiltinVariableMax = 500;

// Appends an entry. At 500 entries nothing is added and the message box
// "INTERNAL ERROR: Adding too many variables" is shown.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);

// The id of the first entry with exactly that name (case-sensitive), -1 when none.
int Variable_BuiltIn_Find(const char* name);

// The entry's name; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int id);

// The table as the debugger link reads it.
int Variable_BuiltIn_GetCount();
const SBuiltinVariable* Variable_BuiltIn_Get(int id);  // null outside the table

// Frees every entry's name and empties the table (part of Variable_Free).
void Variable_BuiltIn_Clear();

// Builtin variables of the instance that are one float field of its record,
// which the virtual machine reads (and for some writes) on self in place of
// the routines. Read in place, the field gives what the getter gives; written
// in place, a real narrowed to float lands where the setter would put it.
enum EBuiltinFieldAccess : uint8_t {
    BUILTIN_FIELD_NONE = 0,  // through the routines only
    BUILTIN_FIELD_READ,      // read in place; written through the setter
    BUILTIN_FIELD_STORE,     // read and written in place
    BUILTIN_FIELD_MOVE,      // as STORE, and a change marks the bounding box stale
};
struct SBuiltinField {
    float CInstance::*field;
    EBuiltinFieldAccess access;
};
// The table, filled once as the builtins register and emptied by
// Variable_BuiltIn_Clear; the virtual machine reads the fields directly.
struct SBuiltinVariableTable {
    SBuiltinVariable entries[kBuiltinVariableMax] = {};
    int count = 0;
    // By variable id: NONE for every id without a field (and after Clear).
    SBuiltinField fields[kBuiltinVariableMax] = {};
    // Name -> id of the first entry of that name.
    std::unordered_map<std::string, int> index;
};
extern SBuiltinVariableTable g_BuiltinVariables;
// Gives a registered entry its field; ignored for an id outside the table.
void Variable_BuiltIn_SetField(int id, float CInstance::*field, EBuiltinFieldAccess access);
