// The virtual machine: runs bytecode for one instance (self) and a second one
// (other) on an operand stack, calls builtins, scripts and extension
// functions, runs with-loops and returns values from scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/VM_Bytecode.h"
#include "value/SValue.h"

class CInstance;
class CVariableList;
struct SVariableSlot;
class CCode;
class CVirtualMachine;
class CVMEventPass;
struct VMOp;

// One run of a piece of code. Lives on the machine stack of VM_Execute.
struct SVMContext {
    uint8_t* stackBlock;    // start of the current operand-stack block
    uint8_t* framePointer;  // innermost script frame (the stack top before any call)
    // From locals to pc: what a script call keeps in its frame, in the
    // frame's order (one block copy each way).
    CVariableList* locals;  // local list of the running code, or null
    SVariableSlot* frame;   // local frame of the running code (VM_Locals.h), or null
    CInstance* self;
    CInstance* other;
    VMBuffer* codeBuffer;
    const char* name;
    VMBuffer* debug;      // debug positions, or null
    const char* source;   // source text, or null
    const uint8_t* code;  // bytecode of the running code
    int32_t codeSize;
    // From pc to instructionOffset: the position, which a run starts with
    // all zero.
    int32_t pc;                 // offset of the next word to fetch
    int32_t operandSize;        // operand size of the executing instruction
    int32_t instructionOffset;  // offset of the executing instruction
    int32_t stackSize;          // bytes in the current block
    // Run bookkeeping of this implementation.
    CVirtualMachine* vm;  // the machine the run belongs to
    int32_t level;        // nesting level of runs (0 for the outermost)
    int32_t withChain;    // distance from the block end of the innermost with-record, 0 when none
    // From stopped to callDepth: one word, which the run loop reads as one
    // at the end of the code.
    bool stopped;  // the run was abandoned (error or overflow)
    // The run is an event pass's whose end, off the end of the code with
    // nothing left, goes on with the pass's list in the run loop as far as
    // anything the pass's run began with tells (see CVMEventPass::Run).
    bool walking;
    uint16_t zero;      // always 0
    int32_t callDepth;  // script frames on the stack
    // The event pass whose run this is when the pass lets the run loop go on
    // to its next instance at the end of a run; null otherwise.
    CVMEventPass* pass;
    // A script call run inline (see EnterInline in VM_Exec.cpp): its call
    // entry while the script runs without a frame of its own, null
    // otherwise; the caller's run form, the caller's stack top past the
    // arguments (the stack does not grow while the script runs so: it has
    // room for the script's frame, made before it runs). The arguments stay
    // on the stack, where the machine's argumentBase points, and the
    // caller's slots and counts in the machine. While it runs so, code is
    // the script's bytes (the general path's fast cases read them) and
    // inlineCode the caller's.
    const VMOp* inlineCall;
    const VMOp* inlineOps;
    const uint8_t* inlineCode;
    uint8_t* inlineTop;
    // What a script run inline keeps besides (kVMInlineFramed: the script
    // has locals, in a frame of its own, and the caller's local list and
    // frame are in inlineLocals and inlineFrame; kVMInlineEvent: the code is
    // an event handler entered by event_inherited, event_perform or
    // event_user, whose arguments are gone from the stack and which reads
    // the caller's argument slots and count as they are); 0 whenever no
    // script runs inline.
    uint8_t inlineKeeps;
    CVariableList* inlineLocals;
    SVariableSlot* inlineFrame;
    // The entry a store step last left to the general path (see StepMiss in
    // VM_Exec.cpp); read only right after the step.
    const VMOp* stepMissed;
};

constexpr uint8_t kVMInlineFramed = 2, kVMInlineEvent = 8;

// A script frame, written on the operand stack by a script call.
struct SVMCallFrame {
    // The caller's argument count and slots in use (the slots saved below),
    // side by side as in the machine: one 8-byte move each way.
    int32_t argumentCount;
    int32_t argumentsUsed;
    // The caller's frame pointer as distance up from this frame (the stack
    // moves as a whole when its block grows, so the distance stays).
    int32_t callerFrame;
    int32_t callerWithChain;
    // g_VMForms when the caller's run form and its entry at returnOffset
    // below were taken (0: none taken, never trusted).
    uint64_t forms;
    const VMOp* returnOps;  // the caller's run form (its entries)
    const VMOp* returnAt;   // its entry at returnOffset
    // The caller's context from locals to pc, in the context's order.
    CVariableList* locals;
    SVariableSlot* frame;
    CInstance* self;
    CInstance* other;
    VMBuffer* codeBuffer;
    const char* name;
    VMBuffer* debug;
    const char* source;
    const uint8_t* code;
    int32_t codeSize;
    int32_t returnOffset;  // the caller's pc: where it goes on
    // The caller's slots saved below: a block of the first two or four (those
    // in use, then real 0), or the first argumentsUsed; kVMEventFrame for the
    // frame of an event's code entered by event_inherited, which saves no
    // slot and keeps what its perform changed (SInheritedEvent) in the block.
    int32_t savedSlots;
    SValue arguments[16];  // the caller's argument slots (the first savedSlots)
};

constexpr int32_t kVMEventFrame = -1;

// The with-loop record, on the operand stack.
struct SVMWithRecord {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance* second;  // the second of two instances still to visit
    CInstance** array;  // three or more: instances still to visit (allocated)
    int32_t remaining;  // entries of array still to visit
    int32_t previous;   // the enclosing record (distance from the block end), 0 when none
};
constexpr int kVMWithRecordSize = static_cast<int>(sizeof(SVMWithRecord));
// The verifier's type code of a with-record on the stack.
constexpr uint32_t kVMTypeEnv = 14;

// The operand stack: a first block of 16384 bytes per nesting level of runs,
// kept for the next run at that level, grown by doubling up to this bound;
// beyond it the run ends with "Stack overflow..." and the process goes on.
constexpr int32_t kVMStackBlock = 16384;
constexpr int32_t kVMStackMax = 8 * 1024 * 1024;
// Nested runs (a builtin that runs code that runs a builtin ...) beyond this
// depth end the innermost run with "Stack overflow...".
constexpr int32_t kVMMaxNesting = 256;
// ... and so do nested runs that have used this much of the machine stack
// since the outermost run began.
constexpr int32_t kVMMachineStackBudget = 1024 * 1024;

// What the machine needs of the script list, the extensions and the main
// loop. Installed by those subsystems (tests install their own); every call
// has a neutral default.
class IVMHost {
public:
    virtual ~IVMHost() = default;
    // Scripts: exists is false for a missing script; code may be null.
    virtual bool GetScript(int32_t index, CCode** code, const char** name) { return false; }
    // Extension function n; false when there is none.
    virtual bool CallExtension(int32_t index, int argc, SValue* args, SValue* result) { return false; }
    // Keeps the window responsive during long loops.
    virtual void PumpMessages() {}
};
void VM_SetHost(IVMHost* host);  // null: none (no scripts, no extensions)
// A script call remembers the script the host gave it for the rest of the
// outermost run (a run started while no other runs); this says that the
// host's scripts may have changed before then (a code freed, another host),
// so that calls ask the host again. Setting a host calls it.
void VM_ScriptsChanged();
// Names the builtin event_inherited (its id, as registered), whose calls the
// machine enters itself: the parent's handler runs as a frame of the
// running code. A builtin of that id with another routine is called. -1:
// none. Gives the id named before.
int32_t VM_SetInheritedFunction(int32_t id);
// The id VM_SetInheritedFunction named last (-1: none).
int32_t VM_InheritedFunctionId();
// Whether a function id lies in the range of the event builtins named
// (event_inherited, event_perform, event_user), whose call entries may enter
// the handler themselves.
bool VM_EventFunctionId(int32_t id);
// Names the builtins event_perform (type, number) and event_user (n), as
// registered (-1: none), whose calls the machine enters itself as it does
// event_inherited's: the handler of self's object for the event runs as a
// frame of the running code. User event n is (userType, userBase + n). A
// builtin of such an id with another routine is called.
void VM_SetPerformFunctions(int32_t performId, int32_t userId, int32_t userType, int32_t userBase);
// The host's message pump (nothing without a host).
void VM_PumpMessages();

// The run-time string table: the data file's strings first (set by the
// loader), then constants of code compiled from source.
void VM_Strings_SetFile(int32_t count, const char* const* texts);
int32_t VM_Strings_Add(const char* text);  // a text block shared, another text copied; the new index
int32_t VM_Strings_Count();
const char* VM_Strings_Get(int32_t index);  // null outside the table
void VM_Strings_Clear();
// Makes another string table current for a scope (the debugger's watch code
// carries its own strings); the run-time table comes back at its end, and
// strings added meanwhile are freed.
class CVMStringTableScope {
public:
    CVMStringTableScope(int32_t count, const char* const* texts);
    ~CVMStringTableScope();
    CVMStringTableScope(const CVMStringTableScope&) = delete;
    CVMStringTableScope& operator=(const CVMStringTableScope&) = delete;

private:
    std::vector<const char*> m_saved;
    int32_t m_savedFileStrings;
};

// The context of the run in progress on the current machine (null outside
// runs); read by the error reporter and the debugger link.
SVMContext* VM_CurrentContext();

// VM_Init makes the machine (CVirtualMachine, script/VM_Machine.h) that runs
// the game's code from then on; VM_Shutdown frees it with its pools and the
// run-time string table. Code run while there is none gets a machine of its
// own for that run.
void VM_Init();
void VM_Shutdown();
// Switches -trace (code names, builtin and script calls on the debug
// console) on the current machine; debug checks (the debugger link asks
// before every instruction) likewise. Without a machine they do nothing.
void VM_SetTrace(bool on);
void VM_SetDebugChecks(bool on);

// Runs one code to its end; result receives the value that a top-level
// return (or the end of an expression) leaves.
void VM_Execute(const char* name, CInstance* self, CInstance* other, VMBuffer* code, SValue* result, VMBuffer* debug,
                const char* source);
// The same with the local variables of a run in progress (the debugger's
// watches read a stopped code's locals); null takes a fresh list.
void VM_ExecuteWithLocals(const char* name, CInstance* self, CInstance* other, CVariableList* locals, VMBuffer* code,
                          SValue* result, VMBuffer* debug, const char* source);
// Runs an event's code to its end as VM_Execute does, and drops whatever
// value it leaves: the entry an event pass takes for every instance. The
// error state's pending flag is cleared first (also for no code), as every
// run of an event begins.
void VM_ExecuteEvent(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMBuffer* debug,
                     const char* source);
// The instances of an event pass as a list the machine walks itself at the
// end of each run (an event that every instance of one object runs, such
// as a step): from place `at` on, it passes over the instances marked,
// deactivated or made since the pass began (stamped later than `stamp`)
// and runs the next one straight on. The walk gives the list only while
// every instance in it is one of `objectIndex` (no change of object is
// pending) and no room change is pending, and anything that makes either
// pending moves the machine's run count on (VM_PassListsMoved), so that
// the machine asks the walk again before it goes on: the machine looks at
// neither. The list's block and count are read afresh at each step (a run
// may add instances). `*clearedEachRun` is cleared before each run the
// machine starts this way.
// `items` is where the list keeps its block of record pointers (the world's
// records, whose script part lies at their start), with the count (an int)
// right after it (kVMPassListCountAt bytes on).
constexpr size_t kVMPassListCountAt = sizeof(void*);
struct SVMPassList {
    const void* items;
    int at;
    int32_t objectIndex;
    uint64_t stamp;
    bool* clearedEachRun;
};

// Says that the lists event passes in progress walk may have moved to other
// places (an object's own instances kept apart): their walks are asked for
// the next instance, and give the places afresh.
void VM_PassListsMoved();
// Says that the profiler was switched on or off (g_ProfilerActive): event
// passes in progress look at everything again before they go on.
void VM_ProfilerSwitched();

// The walk over an event pass's instances, as far as the machine sees it:
// asked at the end of a run for the instance to run next without leaving the
// run loop (self and other). It answers null when there is none, or when the
// next one must run another way; the walk then keeps that one for its own
// loop. It runs no code while it looks. A walk that has its instances as a
// list (`list`, not null) is not asked: the machine walks the list itself.
class IVMPassWalk {
public:
    // Also asked instead of the list after anything but a plain run of the
    // pass (another run, VM_PassListsMoved): it gives the list's places
    // afresh.
    virtual CInstance* Next() = 0;
    SVMPassList* list = nullptr;

protected:
    ~IVMPassWalk() = default;
};

// The entry of an event pass: one event's code run for many instances in
// turn, each run as VM_ExecuteEvent would run it, with the machine set up
// once. Begin checks the code, the nesting and the stack room and fills in
// the context's fixed part; each Run sets only what differs (self, other,
// the position, the stack, the stop and error flags) around the run loop;
// End gives the machine back as Begin found it. Between two runs the machine
// is as outside any run, so the caller may run other code (nested entries,
// other events) while a pass is open.
class CVMEventPass {
public:
    CVMEventPass() = default;
    ~CVMEventPass() { End(); }
    CVMEventPass(const CVMEventPass&) = delete;
    CVMEventPass& operator=(const CVMEventPass&) = delete;

    // False, with nothing set up and nothing reported, when the code cannot
    // run this way: no machine, no code, a code that fails its check, no
    // room for another nested run. The caller then takes VM_ExecuteEvent
    // for each instance, which reports what is wrong as ever.
    bool Begin(const char* name, VMBuffer* code, VMBuffer* debug, const char* source);
    // Runs the code for self and other and drops what it leaves (Begin
    // succeeded). With a walk, the run loop then goes on with the instances
    // the walk gives, each run for itself as though Run had been called for
    // it, until the walk gives none, a run stops (an error) or the machine
    // cannot go on that way (the debugger checking instructions, the
    // profiler switched): Run returns, and the caller's loop goes on.
    void Run(CInstance* self, CInstance* other, IVMPassWalk* walk = nullptr);
    // Ends the pass (nothing after a failed Begin, or twice).
    void End();
    // For the run loop, at the end of a run of the pass that finished: the
    // run ended and the next one begun for the walk's next instance (true),
    // or nothing changed (false). `result` is the run's result slot, which
    // holds a value only when the run took one (`resultTaken`).
    bool Next(SValue* result, bool resultTaken);
    // Next at the end of a walking run (SVMContext::walking) that ran off
    // the end of the code with nothing left; vm is the pass's machine.
    bool NextWalked(CVirtualMachine& vm, SValue* result);
    // The pass whose context a walking run's is (its first member).
    static CVMEventPass* OfWalking(SVMContext* ctx);

private:
    // What each run begins with: the flags, the counts, the position.
    void StartRun(CVirtualMachine& vm, CInstance* self, CInstance* other);
    // Next's end of a run and start of the next one, all of it.
    [[gnu::noinline]] void NextInFull(CInstance* next, SValue* result);
    // Next when anything but a plain run of the pass happened since the
    // last one began, or the run took a value: every check, then all of it.
    [[gnu::noinline]] bool NextChecked(SValue* result, bool resultTaken);
    // The next instance of the pass's list to run straight on, or null.
    CInstance* NextListed(SVMPassList& list);
    // The start of the next run after a plain one: self, other, the position.
    void Restart(CInstance* next);
    // Restart but for the error state's pending flag.
    void StartPosition(CInstance* next);
    // Whether the runs may go on walking the list in the run loop as
    // things stand (SVMContext::walking).
    bool WalksOn(const CVirtualMachine& vm) const;
    void StartLocals();

    SVMContext m_ctx;
    CVirtualMachine* m_vm = nullptr;
    IVMPassWalk* m_walk = nullptr;  // of the run in progress
    SVMPassList* m_list = nullptr;  // its list, when it has one
    // The machine's run count when the pass's last run began: any other
    // count (another run; the trace, the debugger's checks or the profiler
    // switched; the lists moved) has the next run check everything and count
    // the slots in use.
    uint32_t m_runs = 0;
    bool m_profiled = false;         // the run in progress is marked for the profiler: Next's runs in full
    int32_t m_savedUsed = 0;         // the argument slots counted in use at Begin
    bool* m_errorPending = nullptr;  // the error state's pending flag, cleared before each run
    bool m_ownLocals = false;        // the runs have a local list (the pass's, emptied for each run)
    bool m_framed = false;           // the runs have a frame (the pass's, started afresh for each run)
    bool m_hasLocals = false;        // either of the two
    // The forms' value under which a run starts with nothing to do for the
    // locals: the code has none, or stores each before it reads it, so that
    // its list or frame stays as the last run left it
    // (VMDecoded::storesLocalsFirst). Any other value (0: not yet asked) has
    // StartLocals look.
    uint64_t m_localsStayUnder = 0;
    bool m_leavesNothing = false;  // the code leaves nothing on the stack at its end
    bool m_open = false;
};

// The run loop, for a prepared context.
void VM_Run(SVMContext* ctx, SValue* result);

// Checks bytecode once before it runs: opcodes, type codes, operands inside
// the code, branch targets on instruction starts, string indexes, and the
// operand stack's shape at every instruction (the same on every path, never
// below empty, consumers given the types they read). On success the buffer
// records the stack bytes the code needs and true is returned; otherwise
// *error (when given) names the offset and the fault.
bool VM_Verify(VMBuffer* code, char* error, int errorSize);

// For a run stopped at offset `at` of a checked code: the types of the items
// (bottom first) that the instruction there leaves as they were, which a stop
// must release. With `afterCall`, `at` is where a call returns to and the
// items are those below the call's result. False when the code or offset
// does not allow an answer.
bool VM_StackKept(const VMBuffer* code, int32_t at, bool afterCall, std::vector<uint8_t>* items);
