// The virtual machine's state: one object that the game's start-up creates
// (VM_Init) and its shut-down destroys (VM_Shutdown), so that a second pass of
// the game starts clean. Each run carries it in its context; the builtin
// variables argument0 ... argument15 and argument_count, the error reporter
// and the debugger link reach it through g_pVM, the current machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/Builtin_Variables.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "script/VM_Locals.h"
#include "script/Variable_Main.h"

class CInstance;
class CVMVerifier;

// Every this many branches the run loop pumps the window messages.
constexpr uint32_t kVMBranchesPerPump = 4096;

// The operand-stack block of one nesting level of runs.
struct SVMStackBlock {
    uint8_t* block = nullptr;
    int32_t size = 0;
};

// Frees the bytecode checker's tables kept between checks.
struct SVMVerifierDelete {
    void operator()(CVMVerifier* verifier) const;
};

class CVirtualMachine {
public:
    CVirtualMachine();
    ~CVirtualMachine();
    CVirtualMachine(const CVirtualMachine&) = delete;
    CVirtualMachine& operator=(const CVirtualMachine&) = delete;

    // The 16 argument slots of the running script and their count.
    SValue arguments[16];
    // Where the run loop's fast paths read the running script's arguments:
    // the slots, or, while a script runs inline (EnterInline in
    // VM_Exec.cpp), its arguments where its caller pushed them, which it
    // reads none past.
    SValue* argumentBase = arguments;
    int32_t argumentCount = 0;
    // The slots at and past this one hold real 0 (all bytes zero): a script
    // call saves, clears and restores only the slots below it. Each run of
    // code starts with all 16 counted; code that writes a slot past it
    // raises it.
    int32_t argumentsUsed = 16;

    // The context of the run in progress (null outside runs); read by the
    // error reporter and the debugger link.
    SVMContext* current = nullptr;
    // Nested runs in progress, and the frame address of the outermost one.
    int32_t nesting = 0;
    uintptr_t machineStackBase = 0;

    // Runs begun, and changes that event passes in progress must see
    // (VM_SetTrace, VM_SetDebugChecks, VM_PassListsMoved): an event pass
    // tells by it whether anything but its own runs came between two of
    // them. A pass's runs after its first leave it as they find it.
    uint32_t runs = 0;
    // Branches executed: every kVMBranchesPerPump-th pumps the window
    // messages. The run loop counts down to the next pump; BranchCount()
    // gives the branches since the machine was made.
    uint32_t branchesToPump = kVMBranchesPerPump;
    uint64_t branchesPumped = 0;  // the branches counted before the last pump
    uint64_t BranchCount() const { return branchesPumped + (kVMBranchesPerPump - branchesToPump); }
    // -trace: code names, builtin and script calls on the debug console.
    // Both switches are set through VM_SetTrace and VM_SetDebugChecks while
    // code may run, so that event passes in progress see them.
    bool trace = false;
    // While set (breakpoints exist or a step runs), the run loop asks the
    // debugger (g_VMDebugger) before every instruction. Read at each
    // resynchronisation of the run loop (calls, returns, builtins).
    bool debugChecks = false;
    // Fusion of instruction sequences into one step of the run form (on by
    // default); tests turn it off to compare the results of both paths.
    // Takes effect for codes decoded afterwards.
    bool fuse = true;

    // One operand-stack block per nesting level of runs, kept for the next
    // run at that level.
    SVMStackBlock stacks[kVMMaxNesting];
    // Local-variable lists, one per nesting level of runs and script calls;
    // the first localsCount are in use.
    std::vector<CVariableList*> localsPool;
    int32_t localsCount = 0;

    // Local frames (VM_Locals.h), one per nesting level of runs and script
    // calls of framed codes; the first framesCount are in use. Each has a
    // slot for every local a code may keep there, and the end mark; every
    // slot of the others is absent (each is given back emptied), so that a
    // call takes one by writing its locals' ids alone, and not even those
    // when the frame holds them already: each frame keeps the key of the
    // code whose ids it holds (VMDecoded::frameKey; 0 for none yet), which
    // giving the frame back leaves as they are.
    struct SPooledFrame {
        SVariableSlot* slots;
        uint64_t key;
    };
    std::vector<SPooledFrame> framePool;
    int32_t framesCount = 0;
    // The next frame of the pool, started for a code with these locals
    // and key (VMDecoded::frameIds and frameKey of a framed code).
    SVariableSlot* PushFrame(const std::vector<int32_t>& ids, uint64_t key) {
        if (framesCount == static_cast<int32_t>(framePool.size())) [[unlikely]]
            AddFrame();
        SPooledFrame& frame = framePool[static_cast<size_t>(framesCount++)];
        if (frame.key != key) [[unlikely]] {
            VM_StartFrame(frame.slots, ids);
            frame.key = key;
        }
        return frame.slots;
    }
    // Gives the innermost frame back, its values released.
    void PopFrame() {
        if (framesCount > 0) [[likely]]
            VM_ClearFrame(framePool[static_cast<size_t>(--framesCount)].slots);
    }
    // The same for a caller that holds the innermost frame (the one the
    // last PushFrame lent, still lent).
    void PopFrame(SVariableSlot* innermost) {
        VM_ClearFrame(innermost);
        --framesCount;
    }
    // Adds a frame to the pool, every slot absent.
    void AddFrame();

    // The instances of the with-loops running now, innermost last: a loop
    // gathers its instances at withTop and keeps them there while it runs
    // (withs end in the reverse order of their start). Sized once; a loop
    // whose instances do not fit in what is left takes a block of its own.
    std::vector<CInstance*> withList;
    int32_t withTop = 0;
    // The largest block of its own a with gave back, kept for the next with
    // whose instances do not fit the list (null when none is kept).
    CInstance** withSpare = nullptr;

    // Builtin-variable ids of argument0 to argument15, which read the
    // argument slots: index = variable id, value = slot number or -1. Made
    // again when the builtin-variable table's size changes.
    int8_t argumentSlotOf[kBuiltinVariableMax];
    int32_t argumentIdsFor = -1;

    // What the error reporter was last given of the running code's callers.
    std::vector<SErrorFrame> errorFrames;
    std::vector<std::string> errorTexts;  // marker names and line texts of the frames
    CVariableList errorLocals;            // the running code's locals, as the reporter was last given them

    // The bytecode checker's tables of the last check, for the next one.
    std::unique_ptr<CVMVerifier, SVMVerifierDelete> spareVerifier;

    // The next local list of the pool, emptied.
    CVariableList* PushLocals() {
        if (localsCount == static_cast<int32_t>(localsPool.size())) [[unlikely]]
            localsPool.push_back(new CVariableList());
        CVariableList* list = localsPool[localsCount++];
        if (list->Count() > 0) list->Clear();
        return list;
    }
    // Gives the innermost local list back, emptied.
    void PopLocals() {
        if (localsCount > 0) [[likely]] {
            CVariableList* list = localsPool[--localsCount];
            if (list->Count() > 0) list->Clear();
        }
    }
};

// The current machine (null before VM_Init and after VM_Shutdown). A run
// started without one gets a machine of its own for that run.
extern CVirtualMachine* g_pVM;

// The machine a run belongs to: the current one, or when there is none a
// machine made for this scope (current while the scope lasts, then freed).
class CVMScope {
public:
    CVMScope() {
        if (g_pVM == nullptr) {
            m_own = new CVirtualMachine();
            g_pVM = m_own;
        }
        m_vm = g_pVM;
    }
    ~CVMScope() {
        if (m_own == nullptr) return;
        if (g_pVM == m_own) g_pVM = nullptr;
        delete m_own;
    }
    CVMScope(const CVMScope&) = delete;
    CVMScope& operator=(const CVMScope&) = delete;
    CVirtualMachine& operator*() const { return *m_vm; }
    CVirtualMachine* operator->() const { return m_vm; }

private:
    CVirtualMachine* m_own = nullptr;
    CVirtualMachine* m_vm = nullptr;
};
