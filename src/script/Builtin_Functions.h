// The builtin-function table: every builtin group registers its rows here; the
// compiler resolves call names through it, the data file's function table is
// fixed up through it and the virtual machine calls through it. Also the
// function-id ranges of every kind of callee and the readers of typed
// arguments with their fatal messages.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "value/SValue.h"

class CInstance;

// A builtin routine: (result, self, other, argument count, arguments). The
// caller clears the result to real 0 before the call and frees the arguments
// after it. Self and other may be null.
using BuiltinFn = void (*)(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// The one spelling of a builtin routine's definition, WF_BUILTIN(F_Name) { ... },
// and the declaration of F_<name> for each name of a list of builtins.
#define WF_BUILTIN(name)                                                                                            \
    void name([[maybe_unused]] SValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)
#define WF_DECLARE_BUILTIN(name) WF_BUILTIN(F_##name);

constexpr int kBuiltinNameMax = 64;  // name bytes with the NUL

// SBuiltinFunction::plain.
enum EBuiltinPlain : uint8_t { BUILTIN_NOT_PLAIN, BUILTIN_PLAIN_ON_REALS, BUILTIN_PLAIN };
struct SBuiltinFunction {
    char name[kBuiltinNameMax];
    BuiltinFn routine;
    int32_t argumentCount;  // -1: any number
    int32_t callCounter;    // -1 at registration; the tree interpreter counts calls
    // A plain routine reports no error, runs no code, changes no code and
    // no builtin, and reads nothing of the run that calls it (its frames,
    // its position, its argument slots): it computes its result from its
    // arguments (a random one may draw from the game's generator), so that
    // a script running inline (without a frame of its own) may call it and
    // its caller goes on after it without finding its place again; one
    // plain on reals only so when every argument is a real. Set from its
    // row; a routine replaced afterwards is not plain.
    EBuiltinPlain plain;
};

// Function ids that compiled code carries for a callee.
enum EFunctionId : int32_t {
    FUNCTION_ID_BUILTIN_LAST = 99999,     // 0..99999: builtin at that table position
    FUNCTION_ID_SCRIPT_BASE = 100000,     // 100000 + n: script n
    FUNCTION_ID_SCRIPT_EXECUTE = 499999,  // script_execute
    FUNCTION_ID_EXTENSION_BASE = 500000,  // 500000 + n: extension function n
};

// The errors of a script_execute call, alike on both engines.
constexpr const char* kCodeWrongArgumentCount = "Wrong number of arguments to function or script.";
constexpr const char* kScriptExecuteWrongType = "script_execute argument 1 incorrect type expecting a Number";

// The answer of Code_Function_GetArgCount for an unknown callee.
constexpr int32_t kFunctionArgCountUnknown = -100;

// Appends an entry (name copied, call counter -1); answers the new count.
// A name of 64 bytes or more does not fit an entry: it is refused with a
// message on the debug console and the count is answered unchanged.
int Code_Function_Add(const char* name, BuiltinFn routine, int argumentCount);

// Points the first entry of exactly that name at another routine.
void Code_Function_Replace(const char* name, BuiltinFn routine);

// One row of a builtin group: the group's registrar appends its rows in a
// fixed order, which fixes the ids. A row whose routine is null is a builtin
// not built yet: it is registered all the same (so ids never shift) with
// F_NotBuilt. A row with an unchecked routine takes part in the release-mode
// switch (Code_Function_SetChecked).
struct SBuiltinRow {
    const char* name;
    int argumentCount;  // -1: any number
    BuiltinFn routine;
    BuiltinFn unchecked = nullptr;
    EBuiltinPlain plain = BUILTIN_NOT_PLAIN;  // SBuiltinFunction::plain (a row with an unchecked routine is not)
};

// Appends the rows in order.
void Code_Function_AddRows(const SBuiltinRow* rows, int count);
template <int N>
void Code_Function_AddRows(const SBuiltinRow (&rows)[N]) {
    Code_Function_AddRows(rows, N);
}

// Points every registered row that has an unchecked routine at its checked
// routine (true) or at its unchecked one (false).
void Code_Function_SetChecked(bool checked);

// The routine of a builtin that is not built yet: the non-fatal runtime error
// "<name>: this builtin is not available in this build"; the result stays 0.
void F_NotBuilt(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// Resolves a name to a function id: script, extension function,
// "script_execute", builtin (first match), in that order. False (id -1)
// for an unknown, null or empty name.
bool Code_Function_Find(const char* name, int* id);

// The argument count a call must have: the builtin's registered count, -1 for
// scripts and script_execute, the extension function's count (or -100), and
// -100 for an id outside the table.
int Code_Function_GetArgCount(int id);

// Frees the table; count and capacity 0.
void Code_Function_Clear();

// The table as the debugger link reads it: count, entry by id (null outside).
int Code_Function_GetCount();
const SBuiltinFunction* Code_Function_Get(int id);
// The name of a builtin id, null outside the table.
const char* Code_Function_GetName(int id);

// A routine reads no argument slot past its registered count, and one of any
// count (-1) none past the count it is given. A call with fewer arguments
// than the routine's count hands it a frame of at least this many slots,
// those past the count real 0.
constexpr int kBuiltinArgumentFrame = 16;

// Runs a builtin's routine for every caller (the virtual machine, the tree
// interpreter): the builtin is the current one for the call (the previous
// one is put back after it). A call with at least the routine's count of
// arguments runs on them where they are; a shorter one gets neutral values
// (real 0) for the slots it left out (kBuiltinArgumentFrame). What the
// routine writes into the given arguments stays in them. The result is not
// cleared here.
void Code_Function_Call(const SBuiltinFunction* entry, SValue* result, CInstance* self, CInstance* other, int argc,
                        SValue* args);

// The builtin being called (set by Code_Function_Call while the routine
// runs); its name goes into the argument readers' messages.
extern const SBuiltinFunction* g_CurrentBuiltin;
// Its name, or "<unknown>" when no builtin is running.
const char* Code_CurrentBuiltinName();

// What the function table needs of scripts (Script_Find) and extensions
// (Extension_FindFunctionId, Extension_GetArgumentCount); installed by the
// game data at start-up (GameData_Init). The null lookup finds no script or
// extension function.
class IFunctionLookup {
public:
    virtual ~IFunctionLookup() = default;
    virtual int ScriptFind(const char* name) { return -1; }     // index or -1
    virtual int ExtensionFind(const char* name) { return -1; }  // id or -1
    virtual int ExtensionArgCount(int id) { return kFunctionArgCountUnknown; }
};
extern TService<IFunctionLookup> g_FunctionLookup;

// ---------------------------------------------------------------------------
// Argument readers (argument i counted from 0). A kind that is not accepted
// is the fatal runtime error "%s argument %d incorrect type expecting a ..."
// with the current builtin's name and i + 1, after which the reader answers
// the neutral value given.
double Arg_GetReal(const SValue* args, int i);            // Number; 0
int32_t Arg_GetInt32(const SValue* args, int i);          // Number; 0
intptr_t Arg_GetIntOrPointer(const SValue* args, int i);  // Number or Pointer; -1
const char* Arg_GetString(const SValue* args, int i);     // String; null
