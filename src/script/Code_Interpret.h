// The tree interpreter: the older way of running game code. It walks the
// syntax tree of a code compiled from source directly, without bytecode, and
// is used instead of the virtual machine when the runner was started with
// -oldexec. Its rules differ from the virtual machine's on purpose: conditions
// of if need more than 0.5 while loop conditions need 0.5 or more in single
// precision, repeat rounds its count (halves to even), with visits instances
// in list order, switch matches only values of the same kind that are exactly
// equal, and its errors are recorded as compile errors of the running code and
// reported by the caller as non-fatal runtime errors.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "script/Code_Tree.h"
#include "value/SValue.h"

class CCode;
class CInstance;
class CVariableList;
struct SCodeSource;

// What every statement and expression routine answers.
enum ECodeCompletion : int32_t {
    CODE_COMPLETION_NORMAL = 0,
    CODE_COMPLETION_ERROR = -1,  // an error, already recorded
    CODE_COMPLETION_EXIT = -2,   // exit or return
    CODE_COMPLETION_BREAK = -3,
    CODE_COMPLETION_CONTINUE = -4,
};

// The state of one run of one code.
struct SCodeExecContext {
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    CVariableList* locals = nullptr;    // owned; made on first use, destroyed when the run ends
    const SCodeSource* code = nullptr;  // the running code: its text and kind, for error positions
};

// Runs a program tree: an empty program completes at once, a block runs as a
// block, any other root is "This is not a program.".
int32_t Code_ExecProgram(SCodeExecContext* context, const SCodeNode* root, SValue* result);

// Runs one statement. The result is the statement's value: what return fills
// and what an assignment or a call leaves behind.
int32_t Code_ExecStatement(SCodeExecContext* context, const SCodeNode* node, SValue* result);

// Evaluates an expression into the result (its old value released): 0, or -1
// after recording the error.
int32_t Code_EvalExpression(SCodeExecContext* context, const SCodeNode* node, SValue* result);

// One whole run, as the compiled-code layer starts it under -oldexec: the
// result's old value is released; an expression is evaluated into it, a
// program run (its value is what return gave, else real 0). Local variables of
// the run are destroyed afterwards. True unless the run ended in an error,
// whose text is then the recorded compile error of the code; exit, return and
// a break or continue that reached the top count as success. A null self or
// other is "Internal Error: Executing code for nil instance.".
bool Code_Interpret(const SCodeSource* code, const SCodeNode* root, bool expression, CInstance* self, CInstance* other,
                    SValue* result);

// The run of a compiled code under -oldexec, as Code_Execute calls it once it
// has checked that the code is compiled, not a constant, and has a self and
// an other (its result already released). A code from the data file's code
// table has no tree: a program fails with "This is not a program.", an
// expression with "(Sub-)expression expected.".
bool Code_Interpret_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result);

// Makes Code_Execute use Code_Interpret_Execute when the virtual machine is
// off; start-up calls it and installs g_CodeInterpretHost.
void Code_Interpret_Install();

// How the interpreter calls scripts and extension functions; installed at
// start-up (ScriptPerform is Script_Perform of the scripts subsystem). With
// the null host such a call fails with an error of the calling code.
class ICodeInterpretHost {
public:
    virtual ~ICodeInterpretHost() = default;
    // Runs script `index` for self and other with the arguments into the
    // result; false when the script is missing or its run failed.
    virtual bool ScriptPerform(int index, CInstance* self, CInstance* other, int argc, SValue* result,
                               const SValue* args) {
        return false;
    }
    // Runs extension function `index` likewise.
    virtual bool ExtensionCall(int index, CInstance* self, CInstance* other, int argc, const SValue* args,
                               SValue* result) {
        return false;
    }
};
extern TService<ICodeInterpretHost> g_CodeInterpretHost;

// How much machine stack a run (with the runs it starts through scripts and
// builtins) may use before it stops with an error instead of overflowing.
constexpr size_t kCodeInterpretStackBudget = size_t{4} << 20;
// The error of a run that reached that limit.
constexpr const char* kCodeInterpretTooDeep = "Stack overflow: code or script calls nested too deeply.";
