// The virtual machine's run loop and its control instructions: calls of
// builtins, scripts and extension functions, returns, branches, with-loops
// and the break instruction; the operand stacks, local lists and argument
// slots that runs share.
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Console.h"
#include "foundation/Large_Block.h"
#include "foundation/MemoryManager.h"
#include "foundation/Profile_Markers.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Signals.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Main.h"
#include "script/VM_Debug.h"
#include "script/VM_Decode.h"
#include "script/VM_Deps.h"
#include "script/VM_Internal.h"
#include "script/VM_Locals.h"
#include "script/VM_Machine.h"
#include "value/SValue_Text.h"

CVirtualMachine* g_pVM = nullptr;
TService<IVMDebugger> g_VMDebugger;

namespace {

// The machine's link to the game's scripts: the host the game data installs
// (before any machine exists, and for every machine after). Script calls
// remember the host's answer under g_VMForms, which VM_ScriptsChanged moves
// on; it only moves on, through every machine: a call entry of a code that
// outlives a machine never meets its value again.
struct SVMScriptLink {
    IVMHost* host = nullptr;  // null: no scripts, no extensions
    // The builtin event_inherited as registered (VM_SetInheritedFunction),
    // which a call entry enters itself (EnterInherited): its id (-1: none)
    // and routine (the id names it only while the routine is the same).
    int32_t inheritedId = -1;
    BuiltinFn inheritedRoutine = nullptr;
    // event_perform and event_user likewise (VM_SetPerformFunctions), and
    // the event of user event 0.
    int32_t performId = -1, userId = -1;
    BuiltinFn performRoutine = nullptr, userRoutine = nullptr;
    int32_t userType = -1, userBase = 0;
    // The least of the three ids and how far the greatest lies past it (a
    // call entry of an id in that range goes to EnterEventCall); none when
    // no id is named.
    uint32_t eventLow = ~0u, eventSpan = 0;
    bool* errorPending = nullptr;  // the error state's pending flag, once named
};
SVMScriptLink s_scripts;

constexpr int kFrameSize = static_cast<int>(sizeof(SVMCallFrame));
// Room kept free below the stack pointer beyond what a code needs.
constexpr int32_t kStackSlack = 1024;

inline uint8_t* StackEnd(const SVMContext* ctx) { return ctx->stackBlock + ctx->stackSize; }
inline int32_t FromEnd(const SVMContext* ctx, const uint8_t* p) { return static_cast<int32_t>(StackEnd(ctx) - p); }

void ShowStackOverflow(const char* name) {
    OS_ShowMessageBox(name ? name : "", "Stack overflow...", OS_MB_OK);
    if (OutputConsole) OutputConsole->Output("Stack overflow... in %s\n", name ? name : "");
}

uint8_t* GrowStack(SVMContext* ctx, uint8_t* sp, int32_t need);

// Makes room for `need` bytes below sp; returns the stack pointer (moved
// when the block grew), or null when the stack cannot grow. The pointer
// goes in and out by value: a run loop whose stack pointer had its address
// taken would keep it in memory everywhere.
inline bool StackHasRoom(const SVMContext* ctx, const uint8_t* sp, int32_t need) {
    return sp - ctx->stackBlock >= need + kStackSlack;
}
inline uint8_t* EnsureStack(SVMContext* ctx, uint8_t* sp, int32_t need) {
    if (StackHasRoom(ctx, sp, need)) [[likely]]
        return sp;
    return GrowStack(ctx, sp, need);
}

__attribute__((noinline)) uint8_t* GrowStack(SVMContext* ctx, uint8_t* sp, int32_t need) {
    int32_t used = FromEnd(ctx, sp);
    int32_t size = ctx->stackSize;
    // Doubling keeps deep recursion linear (each move copies the whole stack).
    while (size - used < need + kStackSlack) size += size > kVMStackBlock ? size : kVMStackBlock;
    if (size > kVMStackMax && used + need + kStackSlack <= kVMStackMax) size = kVMStackMax;
    if (size > kVMStackMax) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return nullptr;
    std::memcpy(block + size - used, sp, used);
    int32_t frame = FromEnd(ctx, ctx->framePointer);
    std::free(ctx->stackBlock);
    ctx->stackBlock = block;
    ctx->stackSize = size;
    ctx->vm->stacks[ctx->level].block = block;
    ctx->vm->stacks[ctx->level].size = size;
    ctx->framePointer = block + size - frame;
    return block + size - used;
}

// Releases the values that a verified code leaves below what its ret, exit or
// end (at `offset`) consumes, starting at p; returns the end of them.
// The items recorded at offset, from p on; the first `kept` of them stay.
void ReleaseLeftovers(SVMContext* ctx, int32_t offset, uint8_t* p, int32_t kept = 0) {
    const std::vector<int32_t>& t = ctx->codeBuffer->m_leftovers;
    for (size_t i = 0; i + 1 < t.size(); i += 2 + t[i + 1]) {
        if (t[i] != offset) continue;
        for (int32_t k = 0; k < t[i + 1]; ++k) {
            uint32_t type = static_cast<uint32_t>(t[i + 2 + k]);
            if (type == kVMTypeEnv) {
                p += kVMWithRecordSize;  // its instance array goes with DropWithRecords
            } else {
                if (k >= kept) VM_FreeItem(type, p);
                p += VM_GetStackSize(type);
            }
        }
        return;
    }
}

// What the check recorded for the end of the code: the type of the item on
// top (0 for an empty stack) and the bytes of every item left there.
uint32_t EndRecord(const SVMContext* ctx, int64_t* bytes) {
    *bytes = 0;
    const std::vector<int32_t>& t = ctx->codeBuffer->m_leftovers;
    for (size_t i = 0; i + 1 < t.size(); i += 2 + t[i + 1]) {
        if (t[i] != ctx->codeSize || t[i + 1] <= 0) continue;
        for (int32_t k = 0; k < t[i + 1]; ++k) {
            const uint32_t type = static_cast<uint32_t>(t[i + 2 + k]);
            *bytes += type == kVMTypeEnv ? kVMWithRecordSize : VM_GetStackSize(type);
        }
        return static_cast<uint32_t>(t[i + 2]);
    }
    return 0;
}

// Leaves the innermost script frame; the call's result (16 bytes) takes the
// frame's last 16 bytes, which become the new stack top.
// Frame fields are read and written in place: the frame sits at a 4-byte
// aligned stack position.
template <typename T>
inline T FrameGet(const uint8_t* frame, size_t offset) {
    T v;
    std::memcpy(&v, frame + offset, sizeof v);
    return v;
}
template <typename T>
inline void FramePut(uint8_t* frame, size_t offset, const T& v) {
    std::memcpy(frame + offset, &v, sizeof v);
}
#define VM_FRAME_GET(frame, field) FrameGet<decltype(SVMCallFrame::field)>(frame, offsetof(SVMCallFrame, field))
#define VM_FRAME_PUT(frame, field, value) \
    FramePut<decltype(SVMCallFrame::field)>(frame, offsetof(SVMCallFrame, field), value)

// Copies n (at most 16) 16-byte items: one jump into a run of 16-byte
// moves, without a loop's count and test per item (calls move one to four
// items most often, where a string instruction's start-up costs more than
// the copy).
typedef char VMItem16 __attribute__((vector_size(16)));
inline void CopyItems(void* dst, const void* src, int n) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    VMItem16 x;
#define VM_COPY_ITEM(k)                    \
    case (k) + 1:                          \
        std::memcpy(&x, s + 16 * (k), 16); \
        std::memcpy(d + 16 * (k), &x, 16); \
        [[fallthrough]];
    // One case a line (the formatter cannot settle on a layout for the macro calls).
    // clang-format off
    switch (n) {
        VM_COPY_ITEM(15)
        VM_COPY_ITEM(14)
        VM_COPY_ITEM(13)
        VM_COPY_ITEM(12)
        VM_COPY_ITEM(11)
        VM_COPY_ITEM(10)
        VM_COPY_ITEM(9)
        VM_COPY_ITEM(8)
        VM_COPY_ITEM(7)
        VM_COPY_ITEM(6)
        VM_COPY_ITEM(5)
        VM_COPY_ITEM(4)
        VM_COPY_ITEM(3)
        VM_COPY_ITEM(2)
        VM_COPY_ITEM(1)
        VM_COPY_ITEM(0)
        default: break;
    }
        // clang-format on
#undef VM_COPY_ITEM
}

// Sets n (at most 16) 16-byte items to all bytes zero, the same way.
inline void ClearItems(void* dst, int n) {
    char* d = static_cast<char*>(dst);
    const VMItem16 zero = {};
#define VM_CLEAR_ITEM(k) \
    case (k) + 1: std::memcpy(d + 16 * (k), &zero, 16); [[fallthrough]];
    // One case a line (the formatter cannot settle on a layout for the macro calls).
    // clang-format off
    switch (n) {
        VM_CLEAR_ITEM(15)
        VM_CLEAR_ITEM(14)
        VM_CLEAR_ITEM(13)
        VM_CLEAR_ITEM(12)
        VM_CLEAR_ITEM(11)
        VM_CLEAR_ITEM(10)
        VM_CLEAR_ITEM(9)
        VM_CLEAR_ITEM(8)
        VM_CLEAR_ITEM(7)
        VM_CLEAR_ITEM(6)
        VM_CLEAR_ITEM(5)
        VM_CLEAR_ITEM(4)
        VM_CLEAR_ITEM(3)
        VM_CLEAR_ITEM(2)
        VM_CLEAR_ITEM(1)
        VM_CLEAR_ITEM(0)
        default: break;
    }
        // clang-format on
#undef VM_CLEAR_ITEM
}

// Calls of few arguments from scripts that use few slots move a fixed block
// of the first kFewSlots slots: the slots past those in use hold real 0, so
// saving and restoring a few more of them changes nothing, and the copies
// need no jump on the count.
constexpr int kFewSlots = 4;
inline void CopyFewItems(void* dst, const void* src) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    VMItem16 x0, x1, x2, x3;
    std::memcpy(&x0, s, 16);
    std::memcpy(&x1, s + 16, 16);
    std::memcpy(&x2, s + 32, 16);
    std::memcpy(&x3, s + 48, 16);
    std::memcpy(d, &x0, 16);
    std::memcpy(d + 16, &x1, 16);
    std::memcpy(d + 32, &x2, 16);
    std::memcpy(d + 48, &x3, 16);
}
// The first kFewSlots slots become the n (at most kFewSlots) items at src,
// then real 0: one jump into the moves, as CopyItems.
inline void SetFewItems(void* dst, const void* src, int n) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    VMItem16 x0 = {}, x1 = {}, x2 = {}, x3 = {};
    switch (n) {
        case 4: std::memcpy(&x3, s + 48, 16); [[fallthrough]];
        case 3: std::memcpy(&x2, s + 32, 16); [[fallthrough]];
        case 2: std::memcpy(&x1, s + 16, 16); [[fallthrough]];
        case 1: std::memcpy(&x0, s, 16); [[fallthrough]];
        default: break;
    }
    std::memcpy(d, &x0, 16);
    std::memcpy(d + 16, &x1, 16);
    std::memcpy(d + 32, &x2, 16);
    std::memcpy(d + 48, &x3, 16);
}
static_assert(kFewSlots == 4, "CopyFewItems moves four slots");
// Most calls pass at most two arguments from scripts that use at most two
// slots: those move the first two slots alone, the same way.
constexpr int kTwoSlots = 2;
inline void CopyTwoItems(void* dst, const void* src) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    VMItem16 x0, x1;
    std::memcpy(&x0, s, 16);
    std::memcpy(&x1, s + 16, 16);
    std::memcpy(d, &x0, 16);
    std::memcpy(d + 16, &x1, 16);
}
inline void SetTwoItems(void* dst, const void* src, int n) {
    char* d = static_cast<char*>(dst);
    const char* s = static_cast<const char*>(src);
    VMItem16 x0 = {}, x1 = {};
    if (n > 0) std::memcpy(&x0, s, 16);
    if (n > 1) std::memcpy(&x1, s + 16, 16);
    std::memcpy(d, &x0, 16);
    std::memcpy(d + 16, &x1, 16);
}

// The kinds of the first n (at most 16) argument slots or-ed together.
inline uint32_t SlotKinds(const SValue* slots, int n) {
    uint32_t kinds = 0;
#define VM_KIND_ITEM(k) \
    case (k) + 1: kinds |= slots[k].kind; [[fallthrough]];
    // One case a line (the formatter cannot settle on a layout for the macro calls).
    // clang-format off
    switch (n) {
        VM_KIND_ITEM(15)
        VM_KIND_ITEM(14)
        VM_KIND_ITEM(13)
        VM_KIND_ITEM(12)
        VM_KIND_ITEM(11)
        VM_KIND_ITEM(10)
        VM_KIND_ITEM(9)
        VM_KIND_ITEM(8)
        VM_KIND_ITEM(7)
        VM_KIND_ITEM(6)
        VM_KIND_ITEM(5)
        VM_KIND_ITEM(4)
        VM_KIND_ITEM(3)
        VM_KIND_ITEM(2)
        VM_KIND_ITEM(1)
        VM_KIND_ITEM(0)
        default: break;
    }
        // clang-format on
#undef VM_KIND_ITEM
    return kinds;
}

// A value kind that owns a block (a string or an array reference).
inline bool Owns(uint32_t kind) {
    const uint32_t k = kind & kValueKindMask;
    return k == VALUE_STRING || k == VALUE_ARRAY;
}

static_assert(offsetof(SVMCallFrame, argumentsUsed) == offsetof(SVMCallFrame, argumentCount) + 4 &&
                  offsetof(CVirtualMachine, argumentsUsed) == offsetof(CVirtualMachine, argumentCount) + 4,
              "a frame moves the argument count and the slots in use as one 8-byte block");

// The context's fields from locals to pc, which a frame keeps in the same
// order (the pc as the frame's returnOffset).
constexpr size_t kCallerBlock = offsetof(SVMContext, pc) + sizeof(SVMContext::pc) - offsetof(SVMContext, locals);
#define VM_SAME_PLACE(c, f)                                    \
    (offsetof(SVMContext, c) - offsetof(SVMContext, locals) == \
     offsetof(SVMCallFrame, f) - offsetof(SVMCallFrame, locals))
static_assert(VM_SAME_PLACE(frame, frame) && VM_SAME_PLACE(self, self) && VM_SAME_PLACE(other, other) &&
                  VM_SAME_PLACE(codeBuffer, codeBuffer) && VM_SAME_PLACE(name, name) && VM_SAME_PLACE(debug, debug) &&
                  VM_SAME_PLACE(source, source) && VM_SAME_PLACE(code, code) && VM_SAME_PLACE(codeSize, codeSize) &&
                  VM_SAME_PLACE(pc, returnOffset) &&
                  kCallerBlock == offsetof(SVMCallFrame, returnOffset) + sizeof(SVMCallFrame::returnOffset) -
                                      offsetof(SVMCallFrame, locals),
              "a frame keeps the context's fields from locals to pc in the context's order");
#undef VM_SAME_PLACE

// What an event frame (BeginEventFrame) keeps in its slot block, which saves
// no slot: what the perform changed, and the builtin being called.
struct SVMEventFrameKeep {
    SInheritedEvent event;
    const SBuiltinFunction* builtin;
};
static_assert(sizeof(SVMEventFrameKeep) <= sizeof(SVMCallFrame::arguments));

// LeaveFrame's end of an event frame (BeginEventFrame) with the value at
// `value` (the event's return, which nobody takes): the argument slots stay
// as the event's code left them (a slot it wrote stays counted), the
// perform ends, and the call's result is real 0.
[[gnu::noinline]] uint8_t* LeaveEventFrame(CVirtualMachine& vm, uint8_t* frame, const void* value) {
    SValue returned;
    std::memcpy(&returned, value, sizeof returned);
    if (Owns(returned.kind)) SValue_Release(&returned);
    vm.argumentCount = VM_FRAME_GET(frame, argumentCount);
    vm.argumentsUsed = std::max(vm.argumentsUsed, VM_FRAME_GET(frame, argumentsUsed));
    SVMEventFrameKeep kept;
    std::memcpy(&kept, frame + offsetof(SVMCallFrame, arguments), sizeof kept);
    g_CurrentBuiltin = kept.builtin;
    // The perform ends as it began (BeginEventFrame).
    const SEventRunView& run = g_WorldAccess->EventRun();
    *run.relative = kept.event.relative;
    --*run.depth;
    *run.event = {kept.event.object, kept.event.type, kept.event.number};
    SValue zero;
    zero.i64 = 0;
    zero.kind = VALUE_REAL;
    uint8_t* const top = frame + kFrameSize - 16;
    VM_Store(top, zero);
    return top;
}

// Leaves the innermost script frame with the 16-byte value at `value` (not
// in the frame) as the call's result.
VM_HOT inline uint8_t* LeaveFrame(SVMContext* ctx, const void* value) {
    uint8_t* const frame = ctx->framePointer;
    Profile_End();
    ctx->callDepth--;
    CVirtualMachine& vm = *ctx->vm;
    // A code has at most one of the two of its own.
    if ((reinterpret_cast<uintptr_t>(ctx->frame) | reinterpret_cast<uintptr_t>(ctx->locals)) != 0) [[unlikely]] {
        if (ctx->frame != nullptr) vm.PopFrame(ctx->frame);
        if (ctx->locals != nullptr) vm.PopLocals();
    }
    std::memcpy(reinterpret_cast<uint8_t*>(ctx) + offsetof(SVMContext, locals), frame + offsetof(SVMCallFrame, locals),
                kCallerBlock);
    // The caller's bytes as the frame kept them, unless a code's bytes may
    // have moved since (which moves the forms' value on).
    if (VM_FRAME_GET(frame, forms) != g_VMForms) [[unlikely]] {
        ctx->code = ctx->codeBuffer->m_pBuffer;
        ctx->codeSize = ctx->codeBuffer->m_size;
    }
    ctx->framePointer = frame + VM_FRAME_GET(frame, callerFrame);
    ctx->withChain = VM_FRAME_GET(frame, callerWithChain);
    // The callee's slots go; most hold reals: the kinds of them all together
    // say whether any slot needs a closer look.
    SValue* const slots = vm.arguments;
    const int used = vm.argumentsUsed, callerUsed = VM_FRAME_GET(frame, argumentsUsed);
    const int saved = VM_FRAME_GET(frame, savedSlots);
    if (saved == kTwoSlots && used <= kTwoSlots) [[likely]] {
        // The frame saved the caller's first two slots (those in use and
        // real 0 past them); the callee used no slot past them.
        if (((slots[0].kind | slots[1].kind) & kValueKindMask) != VALUE_REAL) [[unlikely]]
            for (int k = 0; k < kTwoSlots; ++k)
                if (Owns(slots[k].kind)) SValue_Free(&slots[k]);
        CopyTwoItems(slots, frame + offsetof(SVMCallFrame, arguments));
    } else if (saved == kFewSlots && used <= kFewSlots) {
        // The same with the first few slots.
        if (((slots[0].kind | slots[1].kind | slots[2].kind | slots[3].kind) & kValueKindMask) != VALUE_REAL)
            [[unlikely]]
            for (int k = 0; k < kFewSlots; ++k)
                if (Owns(slots[k].kind)) SValue_Free(&slots[k]);
        CopyFewItems(slots, frame + offsetof(SVMCallFrame, arguments));
    } else if (saved == kVMEventFrame) [[unlikely]] {
        return LeaveEventFrame(vm, frame, value);
    } else {
        // The frame saved the caller's slots in use at least (whatever
        // block it saved, the caller's slots past those are real 0).
        if ((SlotKinds(slots, used) & kValueKindMask) != VALUE_REAL) [[unlikely]]
            for (int k = 0; k < used; ++k)
                if (Owns(slots[k].kind)) SValue_Free(&slots[k]);
        CopyItems(slots, frame + offsetof(SVMCallFrame, arguments), callerUsed);
        if (used > callerUsed) ClearItems(slots + callerUsed, used - callerUsed);
    }
    // The caller's argument count and slots in use come back together.
    std::memcpy(&vm.argumentCount, frame + offsetof(SVMCallFrame, argumentCount), 8);
    // The value is read only now: held across the local list's release, it
    // would make a trip through the machine stack.
    uint8_t* top = frame + kFrameSize - 16;
    std::memcpy(top, value, 16);
    return top;
}

// A with-loop's array of instances still to visit. It keeps its size in front
// of the entries, so that a large one (a with over thousands of instances) is
// a mapping of its own rather than heap the process keeps. The machine keeps
// the largest it gave back (withSpare) for the next with that does not fit
// its list: a with over thousands of instances every step then reuses pages
// already written, where mapping afresh each time faulted every page in again.
size_t WithArray_Room(CInstance** items) {
    size_t bytes;
    std::memcpy(&bytes, items - 2, sizeof bytes);
    return bytes / sizeof(CInstance*) - 2;
}

CInstance** WithArray_Alloc(CVirtualMachine& vm, size_t count) {
    if (CInstance** const spare = vm.withSpare; spare != nullptr && WithArray_Room(spare) >= count) {
        vm.withSpare = nullptr;
        return spare;
    }
    const size_t bytes = sizeof(CInstance*) * (count + 2);
    auto* block = static_cast<CInstance**>(LargeBlock_Alloc(bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + 2;
}

void WithArray_Free(CInstance** items) {
    if (items == nullptr) return;
    LargeBlock_Free(items - 2, sizeof(CInstance*) * (WithArray_Room(items) + 2));
}

// Gives back a with-loop's array: its place in the machine's list (and all
// above it: the loops it held ended first), or its own block, which the
// machine keeps when it is larger than the one it holds.
void WithArray_Release(CVirtualMachine& vm, CInstance** items) {
    CInstance** const list = vm.withList.data();
    if (items >= list && items < list + vm.withList.size()) {
        vm.withTop = static_cast<int32_t>(items - list);
        return;
    }
    if (items == nullptr) return;
    if (vm.withSpare == nullptr || WithArray_Room(vm.withSpare) < WithArray_Room(items)) std::swap(items, vm.withSpare);
    WithArray_Free(items);
}

// Frees the instance arrays of with-records at or above `limit` (nearer the
// stack pointer than the limit) and unlinks them.
void DropWithRecords(SVMContext* ctx, const uint8_t* limit) {
    while (ctx->withChain != 0) {
        uint8_t* p = StackEnd(ctx) - ctx->withChain;
        if (p >= limit) break;
        SVMWithRecord rec = VM_Load<SVMWithRecord>(p);
        WithArray_Release(*ctx->vm, rec.array);
        ctx->withChain = rec.previous;
    }
}

// Releases what a stopped frame's operand stack (from `base` down to sp)
// holds below the instruction at `at`: the check tells the items' types.
// With `exact`, the stack must be those items alone; otherwise it may also
// hold what the instruction was working on, which is the instruction's own.
// A stack that does not match is left alone.
void ReleaseStopped(SVMContext* ctx, uint8_t* base, const uint8_t* sp, int32_t at, bool afterCall) {
    std::vector<uint8_t> items;
    if (!VM_StackKept(ctx->codeBuffer, at, afterCall, &items)) return;
    int64_t bytes = 0;
    for (uint8_t t : items) bytes += t == kVMTypeEnv ? kVMWithRecordSize : VM_GetStackSize(t);
    const int64_t used = base - sp;
    if (afterCall ? bytes != used : bytes > used) return;
    uint8_t* p = base;
    for (uint8_t t : items) {
        if (t == kVMTypeEnv) {
            p -= kVMWithRecordSize;  // its instance array goes with DropWithRecords
            continue;
        }
        p -= VM_GetStackSize(t);
        VM_FreeItem(t, p);
    }
}

// Abandons the script frames of a stopped run (the stack top at the stop is
// sp), releasing what each frame's stack holds and restoring the argument
// slots, argument count and local lists of each caller: every frame, or
// those up to the innermost event frame (BeginEventFrame), whose caller then
// goes on after its call (no longer stopped), as after the stop of a run of
// its own. Gives the stack top.
uint8_t* UnwindStopped(SVMContext* ctx, uint8_t* sp) {
    SValue zero;
    zero.i64 = 0;
    zero.kind = VALUE_REAL;
    ReleaseStopped(ctx, ctx->callDepth > 0 ? ctx->framePointer : StackEnd(ctx) - 16, sp, ctx->instructionOffset, false);
    while (ctx->callDepth > 0) {
        DropWithRecords(ctx, ctx->framePointer);
        const bool event = VM_FRAME_GET(ctx->framePointer, savedSlots) == kVMEventFrame;
        sp = LeaveFrame(ctx, &zero);
        if (event) {
            ctx->stopped = false;
            return sp;
        }
        // The caller stopped in its call, whose result is now on top.
        ReleaseStopped(ctx, ctx->callDepth > 0 ? ctx->framePointer : StackEnd(ctx) - 16, sp + 16, ctx->pc, true);
    }
    DropWithRecords(ctx, StackEnd(ctx));
    return sp;
}

uint8_t* DoCall(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* CallNative(int32_t id, int n, uint8_t* sp, SVMContext* ctx);
// Whether a function id is a script's (script_execute is not one).
constexpr bool VM_IsScriptId(int32_t id) { return id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_SCRIPT_EXECUTE; }
// What a call gives: the stack pointer, and the callee's first entry when
// it was entered (or, for a builtin's call, the entry to go on at); null
// otherwise.
struct SVMEntered {
    uint8_t* sp;
    const VMOp* first;
};
inline SVMEntered EnterScript(SVMContext* ctx, uint8_t* sp, int32_t id, int n, VMOp* call = nullptr,
                              const VMOp* callerOps = nullptr);
// What a call entry gives (EnterCall, after EnterScript): a script is
// entered; a builtin or an extension function runs at once on the arguments
// where they lie (CallBuiltin), and the entry after the call is given as
// `first` when the caller may go on there without finding its place again.
inline SVMEntered EnterCall(SVMContext* ctx, uint8_t* sp, VMOp* call, const VMOp* callerOps);
// A step's stack and the entry to go on at.
struct SVMStepped {
    uint8_t* sp;
    const VMOp* e;
};
inline SVMStepped EnterInline(SVMContext* ctx, uint8_t* sp, const VMOp* call, const VMOp* callerOps);
SVMStepped EnterEventInline(SVMContext* ctx, uint8_t* sp, const VMOp* call, const VMOp* callerOps);
inline SVMStepped LeaveInline(SVMContext* ctx, uint8_t* sp, bool ret);
uint8_t* CompleteInline(SVMContext* ctx, uint8_t* sp, const VMOp* at);
SVMStepped InlineBuiltin(SVMContext* ctx, uint8_t* sp, const VMOp* call);
SVMStepped CallBuiltinStep(SVMContext* ctx, uint8_t* sp, const VMOp* call);

// The argument slots in use: up to the last one that is not real 0 (all
// bytes zero). Events run with every slot clear: one pass over the slots'
// bytes tells so before any slot is looked at on its own.
inline int32_t ArgumentSlotsInUse(const SValue* slots) {
    static_assert(sizeof(SValue) == 16 && VALUE_REAL == 0 && offsetof(SValue, kind) == 8);
    // A slot is its 8 value bytes, its 4 kind bytes and 4 bytes of padding;
    // the padding is masked off after all slots are or-ed together.
    typedef uint64_t Slot __attribute__((vector_size(16)));
    constexpr Slot kCounted = {~uint64_t{0}, 0xffffffffu};
    auto slot = [slots](int k) {
        Slot v;
        std::memcpy(&v, &slots[k], sizeof v);
        return v;
    };
    // Or-ed in a tree, written out: a loop of fifteen steps costs its
    // counting on each run.
    const Slot a = (slot(0) | slot(1)) | (slot(2) | slot(3));
    const Slot b = (slot(4) | slot(5)) | (slot(6) | slot(7));
    const Slot c = (slot(8) | slot(9)) | (slot(10) | slot(11));
    const Slot d = (slot(12) | slot(13)) | (slot(14) | slot(15));
    Slot any = (a | b) | (c | d);
    any &= kCounted;
    if ((any[0] | any[1]) == 0) [[likely]]
        return 0;
    int32_t n = 16;
    while (n > 0) {
        const Slot v = slot(n - 1) & kCounted;
        if ((v[0] | v[1]) != 0) break;
        --n;
    }
    return n;
}

// Makes the machine's table of the builtin-variable ids of argument0 to
// argument15 again ...
[[gnu::noinline]] void MakeArgumentIds(CVirtualMachine& vm) {
    vm.argumentIdsFor = Variable_BuiltIn_GetCount();
    std::memset(vm.argumentSlotOf, -1, sizeof vm.argumentSlotOf);
    char name[16];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "argument%d", i);
        const int id = Variable_BuiltIn_Find(name);
        if (id >= 0 && id < kBuiltinVariableMax) vm.argumentSlotOf[id] = static_cast<int8_t>(i);
    }
}
// ... when the builtin-variable table changed.
inline void RefreshArgumentIds(CVirtualMachine& vm) {
    if (g_BuiltinVariables.count != vm.argumentIdsFor) [[unlikely]]
        MakeArgumentIds(vm);
}

// The slot of a plain local or self user variable named with its scope in
// the instruction and no index; null sends the access down the general path.
// A variable is most often in its home slot: that one is tried first.
VM_HOT inline SVariableSlot* FindSlot(const CVariableList* list, int32_t id) {
    SVariableSlot* home = list->HomeOf(id);
    if (home->id == id) [[likely]]
        return home;
    return list->Find(id);
}

// The instance a variable reference reaches through a scope that names
// one (an instance id, an object index), as the general read and write find
// it; null sends the access down the general path. An id finds its instance
// unless it is marked for removal (a deactivated one is found). An object
// index is read from its first instance (IWorldAccess::FirstOfObject) but
// written into every one, which only the general path does: `reading` says
// which the access is.
[[gnu::noinline]] CInstance* InstanceOfScope(int32_t scope, bool reading) {
    if (scope >= SCOPE_INSTANCE_ID_BASE) return Instance_FindUnmarked(scope);
    return reading && scope >= 0 ? g_WorldAccess->FirstOfObject(scope) : nullptr;
}

// A user variable of other (other.name), of an instance reached by id or
// (`reading`) by object index, and a global (global.name, or a name a
// globalvar declares) are found in their lists as one of self is, as the
// general read and write reach them.
VM_HOT inline SVariableSlot* FastSlot(SVMContext* ctx, int32_t scope, int32_t id, bool reading = false) {
    if (scope == SCOPE_LOCAL) return VM_LocalSlot(ctx, id);
    if (id < VARIABLE_INSTANCE_BUILTIN_LIMIT) return nullptr;
    const CInstance* inst;
    switch (scope) {
        case SCOPE_NOT_SPECIFIED:
            if (Variable_Global_IsDeclared(id))
                return g_Variables.globals ? FindSlot(g_Variables.globals, id) : nullptr;
            [[fallthrough]];
        case SCOPE_SELF: inst = ctx->self; break;
        case SCOPE_OTHER: inst = ctx->other; break;
        case SCOPE_GLOBAL: return g_Variables.globals ? FindSlot(g_Variables.globals, id) : nullptr;
        default:
            if (scope < 0) return nullptr;
            inst = InstanceOfScope(scope, reading);
            break;
    }
    return inst != nullptr ? FindSlot(inst->i_variables.Any(), id) : nullptr;
}

// An element of a local or self array variable, or null for the general
// path. For reading it must exist. For writing, the variable must own its
// block (it writes in place without copying), and a missing element is made
// (real 0), growing the block as the general store would.
// ElementAt takes the variable's slot (null: none) and the index as a row
// and a column, both of them valid (no more than a packed index reaches),
// ElementOf the packed index (an index of the first row is not divided).
VM_HOT inline SValue* ElementAt(SVariableSlot* slot, int32_t row, int32_t column, bool write) {
    if (slot == nullptr || slot->value.Kind() != VALUE_ARRAY) return nullptr;
    SValueArray* arr = slot->value.arr;
    if (arr == nullptr || arr->owner == nullptr || (write && arr->owner != &slot->value)) return nullptr;
    if (row >= arr->rowCount || column >= arr->rows[row].length) [[unlikely]] {
        if (!write) return nullptr;
        SValueArray_EnsureRow(arr, row, column + 1);
    }
    return &arr->rows[row].elements[column];
}
VM_HOT inline SValue* ElementOf(SVariableSlot* slot, int32_t index, bool write) {
    if (index < 0) return nullptr;
    if (index < kArrayRowStride) [[likely]]
        return ElementAt(slot, 0, index, write);
    return ElementAt(slot, index / kArrayRowStride, index % kArrayRowStride, write);
}
inline SValue* FastElement(SVMContext* ctx, int32_t scope, int32_t id, int32_t index, bool write = false) {
    if (index < 0) return nullptr;
    return ElementOf(FastSlot(ctx, scope, id, !write), index, write);
}

// The value a pop.v.t takes from the stack top (t .d .i .b or .v: a text
// moves over; a boolean is real 1 or 0), and its size; false for an array,
// which takes the general path.
VM_HOT inline bool PoppedValue(const uint8_t* sp, uint32_t type, SValue* v, int* size) {
    if (type == VMT_VAR) {
        *v = VM_Load<SValue>(sp);
        *size = 16;
        return v->Kind() != VALUE_ARRAY;
    }
    if (type == VMT_DOUBLE) {
        v->real = VM_Load<double>(sp);
        *size = 8;
    } else {
        const int32_t i = VM_Load<int32_t>(sp);
        v->real = type == VMT_BOOL ? static_cast<double>(i != 0) : i;
        *size = 4;
    }
    v->kind = VALUE_REAL;
    return true;
}

// A number of a fast operand: .d, .i, or a .v real.
inline bool FastNumber(uint32_t type, const uint8_t* p, double* d) {
    switch (type) {
        case VMT_DOUBLE: *d = VM_Load<double>(p); return true;
        case VMT_INT: *d = VM_Load<int32_t>(p); return true;
        case VMT_VAR: {
            uint32_t kind;
            std::memcpy(&kind, p + 8, 4);
            if ((kind & kValueKindMask) != VALUE_REAL) return false;
            *d = VM_Load<double>(p);
            return true;
        }
        default: return false;
    }
}

// A real as a variable item, written in one 16-byte store: calls and
// returns move items as whole 16-byte blocks, and such a read waits until
// two 8-byte writes of the same item have drained.
inline void StoreRealItem(uint8_t* p, double d) {
    static_assert(sizeof(SValue) == 16 && VALUE_REAL == 0 && offsetof(SValue, kind) == 8);
    typedef double VMReal2 __attribute__((vector_size(16)));
    const VMReal2 v = {d, 0.0};  // kind real, padding zero
    std::memcpy(p, &v, 16);
}

inline uint8_t* PushReal(uint8_t* base, bool asVar, double d) {
    if (asVar) {
        base -= 16;
        StoreRealItem(base, d);
    } else {
        base -= 8;
        VM_Store(base, d);
    }
    return base;
}

// The value of a plain variable for the fast paths: an argument slot, or a
// local or self variable that exists; null sends the access down the
// general path.
VM_HOT inline const SValue* ArgumentSlot(const SVMContext* ctx, int32_t id) {
    if (static_cast<uint32_t>(id) < static_cast<uint32_t>(kBuiltinVariableMax)) {
        const CVirtualMachine* vm = ctx->vm;
        const int slot = vm->argumentSlotOf[id];
        if (slot >= 0) return &vm->argumentBase[slot];
    }
    return nullptr;
}
VM_HOT inline const SValue* FastValue(SVMContext* ctx, int32_t scope, int32_t id) {
    if (const SValue* arg = ArgumentSlot(ctx, id)) return arg;
    SVariableSlot* slot = FastSlot(ctx, scope, id, true);
    return slot ? &slot->value : nullptr;
}

// A builtin variable of self kept in one float field of the record (x, y,
// image_index...) that may be reached in place for at least the access
// asked; null sends the access through the routines. Not-specified scope
// means self, as for the fused updates below.
VM_HOT inline float* SelfField(SVMContext* ctx, int32_t scope, int32_t id, EBuiltinFieldAccess least) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kBuiltinVariableMax)) return nullptr;
    const SBuiltinField& f = g_BuiltinVariables.fields[id];
    if (f.access < least || ctx->self == nullptr || (scope != SCOPE_SELF && scope != SCOPE_NOT_SPECIFIED))
        return nullptr;
    return &(ctx->self->*f.field);
}

// Stores a real into a field builtin of self (its field found) as its
// setter would.
VM_HOT inline void StoreField(SVMContext* ctx, int32_t id, float* field, double r) {
    const float v = static_cast<float>(r);
    if (g_BuiltinVariables.fields[id].access != BUILTIN_FIELD_MOVE) {
        *field = v;
    } else if (!(v == *field)) {
        *field = v;
        ctx->self->i_bboxdirty = true;
    }
}
// The same for a field builtin named by scope and id; false sends the store
// through the routines.
VM_HOT inline bool StoreSelfField(SVMContext* ctx, int32_t scope, int32_t id, double r) {
    float* field = SelfField(ctx, scope, id, BUILTIN_FIELD_STORE);
    if (field == nullptr) return false;
    StoreField(ctx, id, field, r);
    return true;
}

// The text of a string operand: a string item, or a .v item that holds a
// string; false for any other item.
inline bool FastText(uint32_t type, const uint8_t* p, char** text) {
    if (type == VMT_STRING) {
        *text = VM_Load<char*>(p);
        return true;
    }
    if (type != VMT_VAR) return false;
    uint32_t kind;
    std::memcpy(&kind, p + 8, 4);
    if ((kind & kValueKindMask) != VALUE_STRING) return false;
    *text = VM_Load<char*>(p);
    return true;
}

// add of two texts: their join in place of the operands (a .v item when
// either was one). A left text that only its item holds grows in place.
inline bool FastJoin(uint32_t t1, uint32_t t2, uint8_t*& sp) {
    char *right, *left;
    const int sR = VM_GetStackSize(t1);
    if (!FastText(t1, sp, &right) || !FastText(t2, sp + sR, &left)) return false;
    uint8_t* base = sp + sR + VM_GetStackSize(t2);
    // Each item holds its own holder of its text (two may name one text).
    char* held = left;
    char* joined = Text_Join(&held, right, true);
    Text_Release(held);
    Text_Release(right);
    if (t1 == VMT_VAR || t2 == VMT_VAR) {
        SValue v;
        v.str = joined;
        v.kind = VALUE_STRING;
        base -= 16;
        VM_Store(base, v);
    } else {
        base -= kVMStringItem;
        VM_Store(base, joined);
    }
    sp = base;
    return true;
}

// pop.v.s into a plain variable that holds no array: the item's text moves
// over. False for anything else (the general path).
inline bool FastPopText(VMInstruction w, uint8_t*& sp, const uint8_t* operand, SVMContext* ctx) {
    if (VM_Type1(w) != VMT_VAR) return false;
    const uint32_t ref = VM_Load<uint32_t>(operand);
    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) != (kVarRefScopeInWord | kVarRefNoIndex))
        return false;
    SVariableSlot* slot = FastSlot(ctx, VM_Imm16(w), static_cast<int32_t>(ref & kVarRefIdMask));
    if (slot == nullptr || slot->value.Kind() == VALUE_ARRAY) return false;
    SValue v;
    v.str = VM_Load<char*>(sp);
    v.kind = VALUE_STRING;
    if (slot->value.Kind() == VALUE_STRING) Text_ReleaseKeepingSpare(slot->value.str);
    slot->value = v;
    sp += kVMStringItem;
    return true;
}

// Pushes a copy of a plain variable's value as a variable item (a text is
// shared); false for an array, which takes the general path.
VM_HOT inline bool PushPlainValue(uint8_t*& sp, const SValue* value) {
    const uint32_t k = value->Kind();
    if (k == VALUE_ARRAY) return false;
    sp -= 16;
    if (k == VALUE_STRING) {
        SValue v = *value;
        v.str = Text_Share(v.str);
        VM_Store(sp, v);
    } else {
        VM_Store(sp, *value);
    }
    return true;
}

// push.v and pop of the references the fast cases in line leave (a scope
// from the stack or an instance id, a field builtin of an instance other
// than self), out of line: the stack past the instruction, or null for the
// general path.
[[gnu::noinline]] uint8_t* PushScoped(VMInstruction w, uint32_t ref, uint8_t* sp, SVMContext* ctx);
[[gnu::noinline]] uint8_t* PopScoped(VMInstruction w, uint32_t ref, uint8_t* sp, SVMContext* ctx);
// A field builtin (x, speed ...) of the instance a scope reaches (self,
// other, an id, an object index), read in place; and a real stored into
// one as its setter would. Null and false send the access through the
// routines.
[[gnu::noinline]] const float* ScopedField(SVMContext* ctx, int32_t scope, int32_t id);
[[gnu::noinline]] bool StoreScopedField(SVMContext* ctx, int32_t scope, int32_t id, double r);
VM_HOT inline bool PushScopedAt(VMInstruction w, uint32_t ref, uint8_t*& sp, SVMContext* ctx) {
    uint8_t* const to = PushScoped(w, ref, sp, ctx);
    if (to == nullptr) return false;
    sp = to;
    return true;
}
VM_HOT inline bool PopScopedAt(VMInstruction w, uint32_t ref, uint8_t*& sp, SVMContext* ctx) {
    uint8_t* const to = PopScoped(w, ref, sp, ctx);
    if (to == nullptr) return false;
    sp = to;
    return true;
}

// and, or or xor (VM_AND, VM_OR, VM_XOR) of two booleans a and b (a the
// one below), as the general handler combines them.
VM_HOT inline bool VM_Logic(uint32_t logic, int32_t a, int32_t b) {
    return logic == VM_AND ? a == 1 && b == 1 : logic == VM_OR ? a == 1 || b == 1 : (a != 0) != (b != 0);
}
// The same of two comparisons' outcomes (a and b 0 or 1), read from the
// operators' truth tables: four bits each (bit 2a + b), in the order of the
// opcodes.
VM_HOT inline bool VM_LogicOfOutcomes(uint32_t logic, uint32_t a, uint32_t b) {
    static_assert(VM_OR == VM_AND + 1 && VM_XOR == VM_AND + 2);
    constexpr uint32_t kTables = 0b1000 | 0b1110 << 4 | 0b0110 << 8;  // and, or, xor
    return (kTables >> ((logic - VM_AND) * 4 + a * 2 + b)) & 1;
}

// popz of an item that holds nothing to release (a .v that owns no text or
// array, a .i or .b): sp moves past it; false leaves it to the general
// handler.
VM_HOT inline bool PopzFast(VMInstruction w, uint8_t*& sp) {
    const uint32_t t1 = VM_Type1(w);
    if (t1 == VMT_VAR) {
        uint32_t kind;
        std::memcpy(&kind, sp + 8, 4);
        if (Owns(kind)) return false;
        sp += 16;
        return true;
    }
    if (t1 != VMT_INT && t1 != VMT_BOOL) return false;
    sp += 4;
    return true;
}

// The common plain cases of values, variables and operators, done in line;
// false leaves the instruction to its general handler (which also reports
// every error).
VM_HOT inline bool FastStep(VMInstruction w, uint32_t op, uint8_t*& sp, const uint8_t* operand, SVMContext* ctx) {
    const uint32_t t1 = (w >> 16) & 0xf, t2 = (w >> 20) & 0xf;
    switch (op) {
        case VM_PUSH:
            switch (t1) {
                case VMT_ERROR:
                    sp -= 4;
                    VM_Store(sp, VM_Imm16(w));
                    return true;
                case VMT_INT:
                case VMT_BOOL:
                case VMT_FLOAT:
                    sp -= 4;
                    std::memcpy(sp, operand, 4);
                    return true;
                case VMT_DOUBLE:
                case VMT_LONG:
                    sp -= 8;
                    std::memcpy(sp, operand, 8);
                    return true;
                case VMT_STRING: {
                    // A constant text: the item holds the table's own block.
                    const char* text = VM_StringAt(VM_Load<int32_t>(operand));
                    if (text == nullptr) return false;
                    sp -= kVMStringItem;
                    VM_Store(sp, Text_Share(text));
                    return true;
                }
                case VMT_VAR: {
                    const uint32_t ref = VM_Load<uint32_t>(operand);
                    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) == 0) {
                        // An element of a local or self array: index on top, scope below.
                        SValue* e = FastElement(ctx, VM_Load<int32_t>(sp + 4),
                                                static_cast<int32_t>(ref & kVarRefIdMask), VM_Load<int32_t>(sp));
                        if (e == nullptr || e->Kind() == VALUE_ARRAY) return false;
                        sp += 8 - 16;
                        if (e->Kind() == VALUE_STRING) {
                            SValue v = *e;
                            v.str = Text_Share(v.str);
                            VM_Store(sp, v);
                        } else {
                            VM_Store(sp, *e);
                        }
                        return true;
                    }
                    if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) !=
                        (kVarRefScopeInWord | kVarRefNoIndex))
                        return PushScopedAt(w, ref, sp, ctx);
                    const int32_t id = static_cast<int32_t>(ref & kVarRefIdMask);
                    if (const float* field = SelfField(ctx, VM_Imm16(w), id, BUILTIN_FIELD_READ)) {
                        sp = PushReal(sp, true, *field);
                        return true;
                    }
                    const SValue* value = FastValue(ctx, VM_Imm16(w), id);
                    if (value != nullptr) return PushPlainValue(sp, value);
                    return id < VARIABLE_INSTANCE_BUILTIN_LIMIT && PushScopedAt(w, ref, sp, ctx);
                }
                default: return false;
            }
        case VM_POP: {
            if (t2 == VMT_STRING) return FastPopText(w, sp, operand, ctx);
            if ((t1 != VMT_VAR && t1 != VMT_INT) ||
                (t2 != VMT_DOUBLE && t2 != VMT_INT && t2 != VMT_VAR && t2 != VMT_BOOL))
                return false;
            const uint32_t ref = VM_Load<uint32_t>(operand);
            if ((ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) == 0) {
                // An element of a local or self array that its owner writes in
                // place (growing it when needed): no copy, no array values involved.
                const int size = VM_GetStackSize(t2);
                uint8_t* valueAt = t1 == VMT_VAR ? sp + 8 : sp;
                uint8_t* refAt = t1 == VMT_VAR ? sp : sp + size;
                SValue v;
                int valueSize;
                if (!PoppedValue(valueAt, t2, &v, &valueSize)) return false;
                SValue* e = FastElement(ctx, VM_Load<int32_t>(refAt + 4), static_cast<int32_t>(ref & kVarRefIdMask),
                                        VM_Load<int32_t>(refAt), true);
                if (e == nullptr || e->Kind() == VALUE_ARRAY) return false;
                if (e->Kind() == VALUE_STRING) VM_Free(e->str);
                *e = v;
                sp += 8 + size;
                return true;
            }
            if (t1 != VMT_VAR || (ref & (kVarRefScopeInWord | kVarRefNoIndex | kVarRefInstanceId)) !=
                                     (kVarRefScopeInWord | kVarRefNoIndex))
                return PopScopedAt(w, ref, sp, ctx);
            SVariableSlot* slot = FastSlot(ctx, VM_Imm16(w), static_cast<int32_t>(ref & kVarRefIdMask));
            if (slot == nullptr) {
                // A field builtin of self takes a real, and one of another
                // instance (other.x) out of line.
                double d;
                if (!FastNumber(t2, sp, &d)) return false;
                if (!StoreSelfField(ctx, VM_Imm16(w), static_cast<int32_t>(ref & kVarRefIdMask), d))
                    return PopScopedAt(w, ref, sp, ctx);
                sp += VM_GetStackSize(t2);
                return true;
            }
            if (slot->value.Kind() == VALUE_ARRAY) return false;
            SValue v;
            int size;
            if (!PoppedValue(sp, t2, &v, &size)) return false;
            if (slot->value.Kind() == VALUE_STRING) Text_ReleaseKeepingSpare(slot->value.str);
            slot->value = v;  // a string moves over from the stack
            sp += size;
            return true;
        }
        case VM_ADD:
        case VM_SUB:
        case VM_MUL:
        case VM_DIV:
        case VM_REM:
        case VM_MOD:
        case VM_SLT:
        case VM_SLE:
        case VM_SEQ:
        case VM_SNE:
        case VM_SGE:
        case VM_SGT: {
            const int sR = VM_GetStackSize(t1), sL = VM_GetStackSize(t2);
            if (t1 == VMT_INT && t2 == VMT_INT && op != VM_DIV && op != VM_REM && op != VM_MOD) {
                const int32_t b = VM_Load<int32_t>(sp), a = VM_Load<int32_t>(sp + 4);
                uint8_t* base = sp + 8;
                int32_t r;
                switch (op) {
                    case VM_ADD: r = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); break;
                    case VM_SUB: r = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); break;
                    case VM_MUL: r = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); break;
                    default: r = VM_RealCompare(op, static_cast<double>(a) - b); break;
                }
                sp = base - 4;
                VM_Store(sp, r);
                return true;
            }
            if (t1 == VMT_INT && t2 == VMT_INT) return false;  // integer division rules
            if (op == VM_ADD && FastJoin(t1, t2, sp)) return true;
            double b, a;
            if (!FastNumber(t1, sp, &b) || !FastNumber(t2, sp + sR, &a)) return false;
            uint8_t* base = sp + sR + sL;
            const bool asVar = t1 == VMT_VAR || t2 == VMT_VAR;
            switch (op) {
                case VM_ADD: sp = PushReal(base, asVar, a + b); return true;
                case VM_SUB: sp = PushReal(base, asVar, a - b); return true;
                case VM_MUL: sp = PushReal(base, asVar, a * b); return true;
                case VM_DIV:
                    if (std::fabs(b) < 1e-10) return false;
                    sp = PushReal(base, asVar, a / b);
                    return true;
                case VM_MOD:
                    if (std::fabs(b) < 1e-10) return false;
                    sp = PushReal(base, asVar, VM_RealMod(a, b));
                    return true;
                case VM_REM: {
                    if (t2 == VMT_INT) return false;  // 32-bit rules
                    const int64_t x = VM_TruncI64(a), y = VM_TruncI64(b);
                    if (y == 0 || y == -1) return false;
                    sp = PushReal(base, asVar, static_cast<double>(x / y));
                    return true;
                }
                default:
                    sp = base - 4;
                    VM_Store(sp, static_cast<int32_t>(VM_RealCompare(op, a - b)));
                    return true;
            }
        }
        case VM_CONV: {
            double d = 0;
            if (t2 == VMT_VAR && (t1 == VMT_INT || t1 == VMT_DOUBLE)) {
                FastNumber(t1, sp, &d);
                sp = PushReal(sp + VM_GetStackSize(t1), true, d);
                return true;
            }
            if (t2 == VMT_BOOL && (t1 == VMT_VAR || t1 == VMT_DOUBLE)) {
                if (!FastNumber(t1, sp, &d)) return false;
                sp += VM_GetStackSize(t1) - 4;
                VM_Store(sp, static_cast<int32_t>(d > 0.5));
                return true;
            }
            if (t2 == VMT_INT && (t1 == VMT_VAR || t1 == VMT_DOUBLE)) {
                if (!FastNumber(t1, sp, &d)) return false;
                sp += VM_GetStackSize(t1) - 4;
                VM_Store(sp, VM_TruncI32(d));
                return true;
            }
            if (t1 == VMT_INT && t2 == VMT_BOOL) {
                VM_Store(sp, static_cast<int32_t>(VM_Load<int32_t>(sp) > 0));
                return true;
            }
            return false;
        }
        case VM_AND:
        case VM_OR:
        case VM_XOR: {
            // Two booleans (the results of comparisons, as in a || b), as
            // the general handler combines them. The three share one entry
            // of the run loop (VM_AND's): the word tells which it is.
            if (t1 != VMT_BOOL || t2 != VMT_BOOL) return false;
            const int32_t b = VM_Load<int32_t>(sp), a = VM_Load<int32_t>(sp + 4);
            sp += 4;
            VM_Store(sp, static_cast<int32_t>(VM_Logic(VM_Opcode(w), a, b)));
            return true;
        }
        case VM_POPZ: return PopzFast(w, sp);
        case VM_NEG:
            // A real negated in place: a .d, or a .v that holds a real.
            if (t1 == VMT_DOUBLE) {
                VM_Store(sp, -VM_Load<double>(sp));
                return true;
            }
            if (t1 == VMT_VAR) {
                SValue v = VM_Load<SValue>(sp);
                if (v.Kind() != VALUE_REAL) return false;
                v.real = -v.real;
                VM_Store(sp, v);
                return true;
            }
            return false;
        case VM_DUP:
            if (t1 == VMT_INT && (w & 0xffff) == 0) {
                sp -= 4;
                std::memcpy(sp, sp + 4, 4);
                return true;
            }
            return false;
        default: return false;
    }
}

// FastStep of one opcode out of line, for the opcodes the run form rarely
// leaves to the general path: the stack pointer after the instruction, or
// null when the general handler takes it. Their fast cases in the run loop
// would only take registers from its hot entries.
template <uint32_t opcode>
[[gnu::noinline]] uint8_t* FastStepOutOfLine(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    return FastStep(w, opcode, sp, operand, ctx) ? sp : nullptr;
}

// A plain variable that holds a real, or a field builtin of self.
// An argument slot is tried first (the reads of a script's arguments), then
// the field builtins, then the variable lists.
VM_HOT inline bool FastReal(SVMContext* ctx, int32_t scope, int32_t id, double* d) {
    const SValue* v;
    if (const SValue* slot = ArgumentSlot(ctx, id)) {
        v = slot;
    } else if (const float* field = SelfField(ctx, scope, id, BUILTIN_FIELD_READ)) {
        *d = *field;
        return true;
    } else {
        SVariableSlot* s = FastSlot(ctx, scope, id, true);
        if (s == nullptr) {
            // A field builtin of another instance (other.x).
            const float* field = id < VARIABLE_INSTANCE_BUILTIN_LIMIT ? ScopedField(ctx, scope, id) : nullptr;
            if (field == nullptr) return false;
            *d = *field;
            return true;
        }
        v = &s->value;
    }
    if (v->Kind() != VALUE_REAL) return false;
    *d = v->real;
    return true;
}

// An arithmetic operator on two reals; false where the operator's general
// handler decides (a divisor near zero, rem by -1). In line everywhere: the
// run loop's entries for one operator get it without the choice. Where the
// operator is only known when the code runs, the three that take one
// instruction are tried before the table of all (HitArith, which the steps
// below try alone).
VM_HOT inline bool HitArith(uint32_t op, double a, double b, double* r) {
    if (op == VM_ADD) [[likely]]
        *r = a + b;
    else if (op == VM_SUB)
        *r = a - b;
    else if (op == VM_MUL)
        *r = a * b;
    else
        return false;
    return true;
}
VM_HOT inline bool RealArith(uint32_t op, double a, double b, double* r) {
    if (HitArith(op, a, b, r)) [[likely]]
        return true;
    switch (op) {
        case VM_DIV:
            if (std::fabs(b) < 1e-10) return false;
            *r = a / b;
            return true;
        case VM_MOD:
            if (std::fabs(b) < 1e-10) return false;
            *r = VM_RealMod(a, b);
            return true;
        case VM_REM: {
            const int64_t x = VM_TruncI64(a), y = VM_TruncI64(b);
            if (y == 0 || y == -1) return false;
            *r = static_cast<double>(x / y);
            return true;
        }
        default: return false;
    }
}

// Stores a real into an existing variable that holds no array.
VM_HOT inline bool StoreReal(SVariableSlot* slot, double r) {
    const uint32_t k = slot->value.Kind();
    if (k == VALUE_ARRAY) return false;
    if (k == VALUE_STRING) VM_Free(slot->value.str);
    slot->value.real = r;
    slot->value.kind = VALUE_REAL;
    return true;
}

// Stores a real into a plain variable that exists and holds no array, or
// into a field builtin of self; false for the general path.
VM_HOT inline bool FastStoreReal(SVMContext* ctx, int32_t scope, int32_t id, double r) {
    if (SVariableSlot* slot = FastSlot(ctx, scope, id)) return StoreReal(slot, r);
    return StoreSelfField(ctx, scope, id, r) ||
           (id < VARIABLE_INSTANCE_BUILTIN_LIMIT && StoreScopedField(ctx, scope, id, r));
}

// The slot of a plain local or self variable that holds a text, for
// appending in place; null sends the access down the general path (an
// argument slot, a missing variable, another kind).
inline SVariableSlot* TextSlot(SVMContext* ctx, int32_t scope, int32_t id) {
    if (id < kBuiltinVariableMax && ctx->vm->argumentSlotOf[id] >= 0) return nullptr;
    SVariableSlot* slot = FastSlot(ctx, scope, id);
    return slot != nullptr && slot->value.Kind() == VALUE_STRING ? slot : nullptr;
}

// A plain variable of a run-form entry (A or B) with its class: the
// entries reach a variable of a known class at its place, and one of the
// general class through the searches above.
struct VMOperand {
    uint8_t cls;      // EVMVarClass
    uint16_t* place;  // the entry's VMOp::placeA or placeB
    int32_t scope, id;
};
// The entries of the machine's run forms are its own: the slot hints in
// them change as the code runs.
VM_HOT inline VMOperand OperandA(const VMOp* e) {
    return {e->classA, const_cast<uint16_t*>(&e->placeA), e->scopeA, e->idA};
}
VM_HOT inline VMOperand OperandB(const VMOp* e) {
    return {e->classB, const_cast<uint16_t*>(&e->placeB), e->scopeB, e->idB};
}
VM_HOT inline VMOperand OperandD(const VMOp* e) {
    return {e->classD, const_cast<uint16_t*>(&e->placeD), e->scopeD, e->idD};
}

VM_HOT inline float* FieldOf(CInstance* self, uint16_t offset) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(self) + offset);
}

// A stored float field of self given the value f, as OperandStoreField
// writes it: a field that moves the bounding box (`moves`) marks it stale
// only when the value changes.
VM_HOT inline void StoreFieldOf(CInstance* self, float* field, float f, bool moves) {
    if (!moves) [[unlikely]] {
        *field = f;
    } else if (!(f == *field)) [[likely]] {
        *field = f;
        self->i_bboxdirty = true;
    }
}

// The instance a builtin variable of a scope is read from (`reading`) or
// written to, as the general path finds it: self for self and a scope not
// specified, other, or one an id or object index names (InstanceOfScope).
inline CInstance* FieldInstance(SVMContext* ctx, int32_t scope, bool reading) {
    switch (scope) {
        case SCOPE_SELF:
        case SCOPE_NOT_SPECIFIED: return ctx->self;
        case SCOPE_OTHER: return ctx->other;
        default: return scope >= 0 ? InstanceOfScope(scope, reading) : nullptr;
    }
}
// A float field builtin of an instance (or null) that may be reached in
// place for at least the access asked, as SelfField gives self's; null
// sends the access through the routines.
inline float* InstanceField(CInstance* inst, int32_t id, EBuiltinFieldAccess least) {
    if (inst == nullptr || static_cast<uint32_t>(id) >= static_cast<uint32_t>(kBuiltinVariableMax)) return nullptr;
    const SBuiltinField& f = g_BuiltinVariables.fields[id];
    return f.access >= least ? &(inst->*f.field) : nullptr;
}
const float* ScopedField(SVMContext* ctx, int32_t scope, int32_t id) {
    return InstanceField(FieldInstance(ctx, scope, true), id, BUILTIN_FIELD_READ);
}
bool StoreScopedField(SVMContext* ctx, int32_t scope, int32_t id, double r) {
    CInstance* const inst = FieldInstance(ctx, scope, false);
    float* const field = InstanceField(inst, id, BUILTIN_FIELD_STORE);
    if (field == nullptr) return false;
    StoreFieldOf(inst, field, static_cast<float>(r), g_BuiltinVariables.fields[id].access == BUILTIN_FIELD_MOVE);
    return true;
}

uint8_t* PushScoped(VMInstruction w, uint32_t ref, uint8_t* sp, SVMContext* ctx) {
    int32_t scope, index;
    uint8_t* to = VM_DecodeRef(w, ref, sp, &scope, &index);
    const int32_t id = static_cast<int32_t>(ref & kVarRefIdMask);
    if (id < VARIABLE_INSTANCE_BUILTIN_LIMIT) {
        const float* field = index == kArrayNoIndex ? ScopedField(ctx, scope, id) : nullptr;
        return field != nullptr ? PushReal(to, true, *field) : nullptr;
    }
    SVariableSlot* const slot = FastSlot(ctx, scope, id, true);
    const SValue* value = index != kArrayNoIndex ? ElementOf(slot, index, false) : slot ? &slot->value : nullptr;
    return value != nullptr && PushPlainValue(to, value) ? to : nullptr;
}

uint8_t* PopScoped(VMInstruction w, uint32_t ref, uint8_t* sp, SVMContext* ctx) {
    const uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
    const int size = VM_GetStackSize(t2);
    int32_t scope, index;
    const uint8_t* valueAt;
    uint8_t* end;
    if (t1 == VMT_VAR) {
        // The reference on top, the value below it.
        valueAt = VM_DecodeRef(w, ref, sp, &scope, &index);
        end = const_cast<uint8_t*>(valueAt) + size;
    } else {
        // The value on top of the reference (a compound assignment's).
        valueAt = sp;
        end = VM_DecodeRef(w, ref, sp + size, &scope, &index);
    }
    SValue v;
    int valueSize;
    if (!PoppedValue(valueAt, t2, &v, &valueSize)) return nullptr;
    const int32_t id = static_cast<int32_t>(ref & kVarRefIdMask);
    if (id < VARIABLE_INSTANCE_BUILTIN_LIMIT) {
        const bool stored =
            index == kArrayNoIndex && v.Kind() == VALUE_REAL && StoreScopedField(ctx, scope, id, v.real);
        return stored ? end : nullptr;
    }
    SVariableSlot* const slot = FastSlot(ctx, scope, id);
    SValue* const into = index != kArrayNoIndex ? ElementOf(slot, index, true) : slot ? &slot->value : nullptr;
    if (into == nullptr || into->Kind() == VALUE_ARRAY) return nullptr;
    if (into->Kind() == VALUE_STRING) VM_Free(into->str);
    *into = v;  // a text moves over from the stack
    return end;
}

// The slot of a variable at the place given, or null when it is not there:
// the fused steps hand a miss to an entry of their own.
VM_HOT inline SVariableSlot* SlotAtHint(const CVariableList* list, int32_t id, uint32_t at) {
    if (at < list->m_capacity) [[likely]] {
        SVariableSlot* slot = list->m_slots + at;
        if (slot->id == id) [[likely]]
            return slot;
    }
    return nullptr;
}

// A variable of self searched for, its slot kept as the entry's hint (the
// miss of HintedSlot, out of line: in line, the entries' usual runs made
// the hint's address ready for it before they tried the hint).
[[gnu::noinline, gnu::cold]] SVariableSlot* FindSlotAndHint(const CVariableList* list, int32_t id, uint16_t* place) {
    SVariableSlot* slot = FindSlot(list, id);
    if (slot != nullptr) *place = static_cast<uint16_t>(slot - list->m_slots);
    return slot;
}
// The slot of a variable of self, tried first where this entry last found
// it: the instances one code runs for mostly have their variables in the
// same slots, and a variable that is not in its home slot (a full table of
// three has no home for its third slot) is then found at once as well.
VM_HOT inline SVariableSlot* HintedSlot(const CVariableList* list, int32_t id, uint16_t* place) {
    if (SVariableSlot* slot = SlotAtHint(list, id, *place)) [[likely]]
        return slot;
    return FindSlotAndHint(list, id, place);
}

// The slot of a user variable of other or a global (other.name,
// global.name: of the general class) at the entry's hint (its place, which
// the general class has no other use for), looked for in its list when not
// there, the hint then kept: the instances a with visits run one code with
// the same other, an event's code runs for many instances of one object,
// which mostly have their variables in the same slots, and there is one
// global list. Null for any other variable, and for one not there.
VM_HOT inline SVariableSlot* GeneralSlot(SVMContext* ctx, int32_t scope, int32_t id, uint16_t* place) {
    if (id < VARIABLE_INSTANCE_BUILTIN_LIMIT) return nullptr;
    const CVariableList* list;
    if (scope == SCOPE_OTHER) {
        const CInstance* const other = ctx->other;
        if (other == nullptr) return nullptr;
        list = other->i_variables.Any();
    } else if (scope == SCOPE_GLOBAL && g_Variables.globals != nullptr) {
        list = g_Variables.globals;
    } else {
        return nullptr;
    }
    return HintedSlot(list, id, place);
}

// The frame slot of a local of the local class (its place is its slot's
// byte offset in the running code's frame, which a framed code's every run
// has), declared or absent: a store there declares it, a read that wants a
// real or a text finds neither in an absent one.
VM_HOT inline SVariableSlot* LocalAt(SVMContext* ctx, uint32_t place) {
    return reinterpret_cast<SVariableSlot*>(reinterpret_cast<char*>(ctx->frame) + place);
}
// The same slot when its local is declared; null sends the access down the
// general path, as a local missing from a list does.
VM_HOT inline SVariableSlot* DeclaredLocalAt(SVMContext* ctx, uint32_t place) {
    SVariableSlot* const slot = LocalAt(ctx, place);
    return slot->value.kind != kVMLocalAbsent ? slot : nullptr;
}

// The slot of a user variable that exists (any class but the fields).
VM_HOT inline SVariableSlot* OperandSlot(SVMContext* ctx, const VMOperand& v) {
    switch (v.cls) {
        case VMV_SELF: {
            CInstance* self = ctx->self;
            return self != nullptr ? HintedSlot(self->i_variables.Any(), v.id, v.place) : nullptr;
        }
        case VMV_LOCAL: return DeclaredLocalAt(ctx, *v.place);
        case VMV_GENERAL: return FastSlot(ctx, v.scope, v.id);
        default: return nullptr;
    }
}

// The argument slot at a place of the argument class (the slot's byte
// offset, kept inside the slots).
VM_HOT inline const SValue* ArgumentAt(const CVirtualMachine* vm, uint16_t place) {
    static_assert(sizeof(SValue) == 16 && sizeof vm->arguments == 16 * sizeof(SValue));
    return reinterpret_cast<const SValue*>(reinterpret_cast<const char*>(vm->argumentBase) + (place & 0xf0));
}

// The value of a variable as FastValue gives it.
VM_HOT inline const SValue* OperandValue(SVMContext* ctx, const VMOperand& v) {
    if (v.cls == VMV_GENERAL) {
        if (const SVariableSlot* slot = GeneralSlot(ctx, v.scope, v.id, v.place)) return &slot->value;
        return FastValue(ctx, v.scope, v.id);
    }
    if (v.cls == VMV_ARGUMENT) return ArgumentAt(ctx->vm, *v.place);
    SVariableSlot* slot = OperandSlot(ctx, v);
    return slot != nullptr ? &slot->value : nullptr;
}

// A field of self of a field class that allows at least the access asked,
// as SelfField gives it.
VM_HOT inline float* OperandField(SVMContext* ctx, const VMOperand& v, EBuiltinFieldAccess least) {
    if (v.cls == VMV_GENERAL) return SelfField(ctx, v.scope, v.id, least);
    // The field classes are in the order of the accesses they allow.
    constexpr int kFieldClass = int{VMV_FIELD_READ} - int{BUILTIN_FIELD_READ};
    static_assert(int{VMV_FIELD} - int{BUILTIN_FIELD_STORE} == kFieldClass &&
                  int{VMV_FIELD_MOVE} - int{BUILTIN_FIELD_MOVE} == kFieldClass);
    if (v.cls < VMV_FIELD_READ || v.cls < int{least} + kFieldClass || ctx->self == nullptr) return nullptr;
    return FieldOf(ctx->self, *v.place);
}

// Stores a real into a field found by OperandField for a store, as
// StoreField does.
VM_HOT inline void OperandStoreField(SVMContext* ctx, const VMOperand& v, float* field, double r) {
    if (v.cls == VMV_GENERAL) {
        StoreField(ctx, v.id, field, r);
        return;
    }
    const float f = static_cast<float>(r);
    if (v.cls != VMV_FIELD_MOVE) {
        *field = f;
    } else if (!(f == *field)) {
        *field = f;
        ctx->self->i_bboxdirty = true;
    }
}

// A variable that holds a real, or a field of self, as FastReal reads it.
VM_HOT inline bool OperandReal(SVMContext* ctx, const VMOperand& v, double* d) {
    const SValue* value;
    if (v.cls == VMV_ARGUMENT) {
        // The slot is always there.
        value = ArgumentAt(ctx->vm, *v.place);
    } else if (v.cls >= VMV_FIELD_READ) {
        if (ctx->self == nullptr) return false;
        *d = *FieldOf(ctx->self, *v.place);
        return true;
    } else if (v.cls == VMV_GENERAL) {
        return FastReal(ctx, v.scope, v.id, d);
    } else {
        SVariableSlot* slot = OperandSlot(ctx, v);
        if (slot == nullptr) return false;
        value = &slot->value;
    }
    if (value->Kind() != VALUE_REAL) return false;
    *d = value->real;
    return true;
}

// Stores a real as FastStoreReal does.
VM_HOT inline bool OperandStoreReal(SVMContext* ctx, const VMOperand& v, double r) {
    if (v.cls >= VMV_FIELD) {
        if (ctx->self == nullptr) return false;
        OperandStoreField(ctx, v, FieldOf(ctx->self, *v.place), r);
        return true;
    }
    if (v.cls == VMV_GENERAL) return FastStoreReal(ctx, v.scope, v.id, r);
    if (v.cls == VMV_FIELD_READ || v.cls == VMV_ARGUMENT) return false;
    if (v.cls == VMV_LOCAL) return StoreReal(LocalAt(ctx, *v.place), r);
    SVariableSlot* slot = OperandSlot(ctx, v);
    return slot != nullptr && StoreReal(slot, r);
}

// The slot of a variable that holds a text, as TextSlot finds it.
VM_HOT inline SVariableSlot* OperandTextSlot(SVMContext* ctx, const VMOperand& v) {
    if (v.cls == VMV_GENERAL) return TextSlot(ctx, v.scope, v.id);
    SVariableSlot* slot = OperandSlot(ctx, v);
    return slot != nullptr && slot->value.Kind() == VALUE_STRING ? slot : nullptr;
}

// ---- An instance named by an id that a variable holds.

// The instance of an id given as a real, truncated as conv.v.i truncates it
// and found as the general path finds it (Instance_FindUnmarked); below the
// first instance id (noone, all, self, an object index) and NaN, null for
// the general path.
VM_HOT inline CInstance* InstanceOfId(double d) {
    // NaN and reals outside int32's range truncate to INT32_MIN, below the
    // base with the ids that name no instance.
    const int32_t id = VM_TruncI32(d);
    if (id < SCOPE_INSTANCE_ID_BASE) return nullptr;
    CInstance* const instance = g_WorldAccess->Ids().FindNamed(id);
    return instance != nullptr && !instance->i_marked ? instance : nullptr;
}
// The instance whose id a plain variable of another class than the local
// one holds; null for the general path. Out of line, so that the steps of
// the usual holder, a local, save no registers.
[[gnu::noinline]] CInstance* InstanceHeldOutside(SVMContext* ctx, uint8_t cls, uint16_t* place, int32_t scope,
                                                 int32_t id) {
    double d;
    return OperandReal(ctx, {cls, place, scope, id}, &d) ? InstanceOfId(d) : nullptr;
}
// The instance whose id a plain variable holds (the usual holder, a local,
// read in its frame slot); null for the general path.
VM_HOT inline CInstance* InstanceHeldIn(SVMContext* ctx, const VMOperand& holder) {
    if (holder.cls != VMV_LOCAL) [[unlikely]]
        return InstanceHeldOutside(ctx, holder.cls, holder.place, holder.scope, holder.id);
    const SValue& held = LocalAt(ctx, *holder.place)->value;
    return held.Kind() == VALUE_REAL ? InstanceOfId(held.real) : nullptr;
}
// The slot of a user variable (class VMV_SELF, as classed for self) of an
// instance, tried at the entry's hint first and, with Search, looked for
// when not there; null for any other class.
template <bool Search = true>
VM_HOT inline SVariableSlot* InstanceSlot(CInstance* inst, uint8_t cls, int32_t id, const uint16_t* place) {
    if (cls != VMV_SELF) return nullptr;
    if constexpr (!Search) return SlotAtHint(inst->i_variables.Any(), id, *place);
    return HintedSlot(inst->i_variables.Any(), id, const_cast<uint16_t*>(place));
}

// ---- The element entries (VMK_ELEM_PUSH, VMK_ELEM_POP, VMK_ELEM_UPDATE,
// VMK_ELEM_ARITH_STORE).

// The array variable B of an element entry whose scope is the instance
// whose id a variable holds (VMElementRef::heldScope), out of line.
[[gnu::noinline]] SVariableSlot* HeldArraySlot(SVMContext* ctx, const VMOp* e, const VMElementRef* ref) {
    const VMIndexPart& h = ref->holder;
    CInstance* const inst = InstanceHeldIn(ctx, {h.cls, const_cast<uint16_t*>(&h.place), h.scope, h.id});
    return inst != nullptr ? InstanceSlot(inst, e->classB, e->idB, &e->placeB) : nullptr;
}

// The real in an element entry's variable (an index part's, the value's),
// as OperandReal reads it: a local, the usual one, in its frame slot first.
VM_HOT inline bool PartReal(SVMContext* ctx, const VMIndexPart& part, double* d) {
    if (part.cls == VMV_LOCAL) {
        const SValue& value = LocalAt(ctx, part.place)->value;
        if (value.Kind() != VALUE_REAL) return false;
        *d = value.real;
        return true;
    }
    return OperandReal(ctx, {part.cls, const_cast<uint16_t*>(&part.place), part.scope, part.id}, d);
}

// A part of an element entry's index: its constant, or its variable's real
// truncated as conv.v.i truncates it; false for the general path.
VM_HOT inline bool IndexPartOf(SVMContext* ctx, const VMIndexPart& part, int32_t* index) {
    if (part.constant) {
        *index = part.k;
        return true;
    }
    double d;
    if (!PartReal(ctx, part, &d)) return false;
    *index = VM_TruncI32(d);
    return true;
}

// How an element entry uses its element: read it, store into it (a missing
// one is made, as ElementOf makes it), or update it (read, then written in
// place: it must exist, and the variable must own its block).
enum EVMElementUse { VM_ELEMENT_READ, VM_ELEMENT_STORE, VM_ELEMENT_UPDATE };

// The element an element entry names, or null for the general path. Both
// parts of a 2D index are found before the element is looked up once.
VM_HOT inline SValue* EntryElement(SVMContext* ctx, const VMOp* e, EVMElementUse use) {
    const auto* const ref = reinterpret_cast<const VMElementRef*>(e->raw);
    int32_t row, column;
    if (!IndexPartOf(ctx, ref->row, &row)) return nullptr;
    SVariableSlot* const slot = ref->heldScope ? HeldArraySlot(ctx, e, ref) : OperandSlot(ctx, OperandB(e));
    SValue* element;
    if (!ref->twoParts) {
        element = ElementOf(slot, row, use == VM_ELEMENT_STORE);
    } else {
        if (!IndexPartOf(ctx, ref->column, &column)) return nullptr;
        // A row and a column that a packed index holds as they are; any
        // other pair is packed with int32 arithmetic, as the code packs it.
        if (static_cast<uint32_t>(column) < uint32_t{kArrayRowStride} &&
            static_cast<uint32_t>(row) < uint32_t{INT32_MAX / kArrayRowStride})
            element = ElementAt(slot, row, column, use == VM_ELEMENT_STORE);
        else
            element = ElementOf(slot,
                                static_cast<int32_t>(static_cast<uint32_t>(row) * uint32_t{kArrayRowStride} +
                                                     static_cast<uint32_t>(column)),
                                use == VM_ELEMENT_STORE);
    }
    if (use == VM_ELEMENT_UPDATE && element != nullptr && slot->value.arr->owner != &slot->value) return nullptr;
    return element;
}

// VMK_ELEM_PUSH: the element pushed as a variable item (a text shared); the
// new stack top, or null for the general path.
VM_HOT inline uint8_t* PushElement(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    const SValue* const element = EntryElement(ctx, e, VM_ELEMENT_READ);
    return element != nullptr && PushPlainValue(sp, element) ? sp : nullptr;
}

// VMK_ELEM_POP: the value below stored into the element (made when
// missing, only once the value is known to be one the entry stores).
VM_HOT inline uint8_t* PopElement(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    SValue v;
    int size;
    if (!PoppedValue(sp, e->op, &v, &size)) return nullptr;
    SValue* const element = EntryElement(ctx, e, VM_ELEMENT_STORE);
    if (element == nullptr || element->Kind() == VALUE_ARRAY) return nullptr;
    if (element->Kind() == VALUE_STRING) VM_Free(element->str);
    *element = v;
    return sp + size;
}

// VMK_ELEM_ARITH_STORE: the real item below (or, fromVariable, the real in
// variable V) and a real element combined by the entry's operator, the
// result stored into A as pop.v stores a real; the new stack top, or null
// for the general path, with nothing changed. Out of line: its store of any
// class in line took the run loop's registers (its dispatch table reloaded
// at every entry).
[[gnu::noinline]] uint8_t* ArithStoreElement(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    const auto* const ref = reinterpret_cast<const VMElementRef*>(e->raw);
    double below;
    uint8_t* to = sp;
    if (ref->fromVariable) {
        if (!PartReal(ctx, ref->source, &below)) return nullptr;
    } else {
        const SValue value = VM_Load<SValue>(sp);
        if (value.Kind() != VALUE_REAL) return nullptr;
        below = value.real;
        to += 16;
    }
    const SValue* const element = EntryElement(ctx, e, VM_ELEMENT_READ);
    double r;
    if (element == nullptr || element->Kind() != VALUE_REAL || !RealArith(e->op, below, element->real, &r) ||
        !(e->classA == VMV_LOCAL ? StoreReal(LocalAt(ctx, e->placeA), r) : OperandStoreReal(ctx, OperandA(e), r)))
        return nullptr;
    return to;
}

// VMK_ELEM_UPDATE: a real element and a real value (the constant, or A)
// combined by the entry's operator, the result written where the element
// is; false for the general path, with nothing changed.
VM_HOT inline bool UpdateElement(SVMContext* ctx, const VMOp* e) {
    SValue* const element = EntryElement(ctx, e, VM_ELEMENT_UPDATE);
    if (element == nullptr || element->Kind() != VALUE_REAL) return false;
    double b = reinterpret_cast<const VMElementRef*>(e->raw)->k, r;
    if (e->jumpIf != 0 && !OperandReal(ctx, OperandA(e), &b)) return false;
    if (!RealArith(e->op, element->real, b, &r)) return false;
    element->real = r;
    return true;
}

// ---- The entries of a variable of the instance an id names (VMK_ID_PUSH ..
// VMK_ID_CMP).
//
// The id, held in variable A or the .v on the stack top, is converted as
// conv.v.i converts it and finds its instance by one probe of the id table,
// as the general path finds it (Instance_FindUnmarked); the variable X (B)
// is then read or written there as one of self is: a float field at its
// place, a user variable at the entry's hint. Anything else (an id that is
// no real, noone, all, an object index, an instance marked or missing, a
// missing variable, a builtin that is no field, a value the entry does not
// store) leaves the whole entry to the general path with nothing changed.
// Out of line, as the steps below.

// The instance of an ID entry's id (at sp when it is on the stack); null for
// the general path.
VM_HOT inline CInstance* IdInstance(SVMContext* ctx, const VMOp* e, const uint8_t* sp) {
    if ((e->jumpIf & kVMIdOnStack) == 0) return InstanceHeldIn(ctx, OperandA(e));
    double d;
    return FastNumber(VMT_VAR, sp, &d) ? InstanceOfId(d) : nullptr;
}

// A variable of an instance (a float field of any field class, or a user
// variable, looked for as InstanceSlot<Search> does) read as a real; false
// for anything else.
template <bool Search = true>
VM_HOT inline bool InstanceReal(CInstance* inst, uint8_t cls, int32_t id, const uint16_t* place, double* d) {
    if (cls >= VMV_FIELD_READ) {
        *d = *FieldOf(inst, *place);
        return true;
    }
    const SVariableSlot* const slot = InstanceSlot<Search>(inst, cls, id, place);
    if (slot == nullptr || slot->value.Kind() != VALUE_REAL) return false;
    *d = slot->value.real;
    return true;
}

// A real stored into a variable of an instance (a stored float field, or a
// user variable that exists and holds no array); false with nothing changed.
VM_HOT inline bool InstanceStoreReal(CInstance* inst, uint8_t cls, int32_t id, const uint16_t* place, double r) {
    if (cls >= VMV_FIELD) {
        StoreFieldOf(inst, FieldOf(inst, *place), static_cast<float>(r), cls == VMV_FIELD_MOVE);
        return true;
    }
    SVariableSlot* const slot = InstanceSlot(inst, cls, id, place);
    return slot != nullptr && StoreReal(slot, r);
}

// The stack past an ID entry's id: an id on the stack is a real, which
// holds nothing to release.
inline uint8_t* PastId(const VMOp* e, uint8_t* sp) { return (e->jumpIf & kVMIdOnStack) != 0 ? sp + 16 : sp; }

// VMK_ID_PUSH: X pushed as a variable item (a text shared).
[[gnu::noinline]] uint8_t* IdPush(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    CInstance* const inst = IdInstance(ctx, e, sp);
    if (inst == nullptr) return nullptr;
    uint8_t* to = PastId(e, sp);
    if (e->classB >= VMV_FIELD_READ) return PushReal(to, true, *FieldOf(inst, e->placeB));
    const SVariableSlot* const slot = InstanceSlot(inst, e->classB, e->idB, &e->placeB);
    return slot != nullptr && PushPlainValue(to, &slot->value) ? to : nullptr;
}

// VMK_ID_POP: the value below the id stored into X (a text moves over), as
// pop.v.t stores it.
[[gnu::noinline]] uint8_t* IdPop(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    CInstance* const inst = IdInstance(ctx, e, sp);
    if (inst == nullptr) return nullptr;
    uint8_t* const valueAt = PastId(e, sp);
    SValue v;
    int size;
    if (!PoppedValue(valueAt, e->op, &v, &size)) return nullptr;
    if (e->classB >= VMV_FIELD_READ) {
        if (v.Kind() != VALUE_REAL || !InstanceStoreReal(inst, e->classB, e->idB, &e->placeB, v.real)) return nullptr;
        return valueAt + size;
    }
    SVariableSlot* const slot = InstanceSlot(inst, e->classB, e->idB, &e->placeB);
    if (slot == nullptr || slot->value.Kind() == VALUE_ARRAY) return nullptr;
    if (slot->value.Kind() == VALUE_STRING) VM_Free(slot->value.str);
    slot->value = v;
    return valueAt + size;
}

// VMK_ID_UPDATE: X and the value (K, variable D, or D of the same instance),
// both reals, combined by the entry's operator and stored into X.
[[gnu::noinline]] uint8_t* IdUpdate(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    CInstance* const inst = IdInstance(ctx, e, sp);
    double a, b = e->k, r;
    if (inst == nullptr || !InstanceReal(inst, e->classB, e->idB, &e->placeB, &a)) return nullptr;
    if ((e->jumpIf & kVMIdValueOfInstance) != 0) {
        if (!InstanceReal(inst, e->classD, e->idD, &e->placeD, &b)) return nullptr;
    } else if ((e->jumpIf & kVMIdValueVariable) != 0 && !OperandReal(ctx, OperandD(e), &b)) {
        return nullptr;
    }
    if (!RealArith(e->op, a, b, &r) || !InstanceStoreReal(inst, e->classB, e->idB, &e->placeB, r)) return nullptr;
    return PastId(e, sp);
}

// Whether real a compared with K by an ID entry's operator holds, as
// VM_RealCompare decides it.
VM_HOT inline bool IdHolds(const VMOp* e, double a) { return VM_KnownCompare(e->op, a - e->k); }

// VMK_ID_CMP: X, a real, compared with K; the boolean pushed.
[[gnu::noinline]] uint8_t* IdCompare(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    CInstance* const inst = IdInstance(ctx, e, sp);
    double a;
    if (inst == nullptr || !InstanceReal(inst, e->classB, e->idB, &e->placeB, &a)) return nullptr;
    uint8_t* const to = PastId(e, sp) - 4;
    VM_Store(to, static_cast<int32_t>(IdHolds(e, a)));
    return to;
}

// The ID entries' steps, by kind (from VMK_ID_PUSH): the stack past the
// entry's sequence, or null for the general path.
using VMStackStep = uint8_t* (*)(SVMContext*, const VMOp*, uint8_t*);
constexpr VMStackStep kIdSteps[] = {IdPush, IdPop, IdUpdate, IdCompare};
static_assert(VMK_ID_POP == VMK_ID_PUSH + 1 && VMK_ID_UPDATE == VMK_ID_PUSH + 2 && VMK_ID_CMP == VMK_ID_PUSH + 3);

// ---- The steps of reals in variables of any class (see VM_StoreStep).
//
// Out of line: in the run loop, their reads and stores of every class took
// the registers of its hot entries. Each is made for the classes of its
// variables, so the operand routines above, given a class known when they
// are compiled, reduce to the one place they read or write.

// An operand read or written as a variable of class C.
template <uint8_t C>
VM_HOT inline VMOperand As(VMOperand v) {
    v.cls = C;
    return v;
}

using VMStep = int (*)(SVMContext*, const VMOp*);
using VMStoreStep = const VMOp* (*)(SVMContext*, const VMOp*);

// Each step first tries its variables where the entry last found them (a
// local in its frame slot, a user variable of self at the entry's hint), the
// reads before the one store, which comes last. A miss (a variable not
// there, one of the general class, an operator other than add, sub or mul)
// hands the whole step to its full form, out of line, which looks the
// variables up as the general reads do: the steps' usual runs then need no
// registers of their own to save. A variable found holding anything but a
// real goes to the general path at once: the full form would find the same
// slot.

// What a step's read found where the entry last found its variable.
enum EVMHit : int { VM_HIT_MISS = -1, VM_HIT_OTHER = 0, VM_HIT_REAL = 1 };

// The slot of a user variable of class C (a local or a variable of self)
// where the entry last found it: a local's frame slot or the entry's hint;
// null on a miss or for any other class. A variable of other (other.name)
// or a global has the general class: it is tried at its hint too
// (GeneralSlot).
template <uint8_t C>
VM_HOT inline SVariableSlot* HitSlot(SVMContext* ctx, int32_t scope, int32_t id, const uint16_t* place) {
    if constexpr (C == VMV_GENERAL) {
        return GeneralSlot(ctx, scope, id, const_cast<uint16_t*>(place));
    } else if constexpr (C == VMV_LOCAL) {
        // Its slot in the frame, declared or not (absent is neither a real
        // nor a value to release).
        return LocalAt(ctx, *place);
    } else if constexpr (C == VMV_SELF) {
        CInstance* const self = ctx->self;
        if (self == nullptr) return nullptr;
        return SlotAtHint(self->i_variables.Any(), id, *place);
    } else {
        return nullptr;
    }
}

// A real read where the entry last found a variable of class C (a field of
// self always), into *d; nothing changes.
template <uint8_t C>
VM_HOT inline EVMHit HitReal(SVMContext* ctx, int32_t scope, int32_t id, const uint16_t* place, double* d) {
    if constexpr (C >= VMV_FIELD_READ) {
        CInstance* const self = ctx->self;
        if (self == nullptr) return VM_HIT_MISS;
        *d = *FieldOf(self, *place);
        return VM_HIT_REAL;
    } else {
        const SValue* value;
        if constexpr (C == VMV_ARGUMENT) {
            value = ArgumentAt(ctx->vm, *place);
        } else {
            const SVariableSlot* const slot = HitSlot<C>(ctx, scope, id, place);
            // A local's frame slot is always there.
            if (C != VMV_LOCAL && slot == nullptr) return VM_HIT_MISS;
            value = &slot->value;
        }
        if (value->Kind() != VALUE_REAL) return VM_HIT_OTHER;
        *d = value->real;
        return VM_HIT_REAL;
    }
}

// A real stored where the entry last found a variable of class C (a stored
// field of self always), as OperandStoreReal stores it: false on a miss or a
// variable that holds a text or an array, with nothing changed.
template <uint8_t C>
VM_HOT inline bool HitStore(SVMContext* ctx, int32_t scope, int32_t id, const uint16_t* place, double r) {
    if constexpr (C >= VMV_FIELD) {
        CInstance* const self = ctx->self;
        if (self == nullptr) return false;
        StoreFieldOf(self, FieldOf(self, *place), static_cast<float>(r), C == VMV_FIELD_MOVE);
        return true;
    } else {
        SVariableSlot* const slot = HitSlot<C>(ctx, scope, id, place);
        // A text to free or an array goes to the full form (a real, the
        // usual value there, is told apart first, by one test).
        if ((C != VMV_LOCAL && slot == nullptr) || (slot->value.kind != VALUE_REAL && Owns(slot->value.kind)))
            return false;
        slot->value.real = r;
        slot->value.kind = VALUE_REAL;
        return true;
    }
}

// A kept comparison's boolean stored as the real 1 or 0 into its variable
// (B after a constant, D after a variable: jumpIf 1), as OperandStoreReal
// stores it: a local, the usual place of a kept boolean, at its frame slot.
VM_HOT inline bool StoreComparison(SVMContext* ctx, const VMOp* e, int holds) {
    if ((e->jumpIf ? e->classD : e->classB) == VMV_LOCAL) [[likely]]
        return HitStore<VMV_LOCAL>(ctx, 0, 0, e->jumpIf ? &e->placeD : &e->placeB, holds);
    return OperandStoreReal(ctx, e->jumpIf ? OperandD(e) : OperandB(e), holds);
}

// The element of an element entry's array B of class B (a local or a
// variable of self, found where the entry last found it) at index `part`,
// a constant or a local, when it is in the array's first row, as
// ElementOf reads it (false for anything else). Nothing here calls out.
template <uint8_t B>
VM_HOT inline bool FirstRowElement(SVMContext* ctx, const VMOp* e, const VMIndexPart& part, const SValue** element) {
    const SVariableSlot* const slot = HitSlot<B>(ctx, e->scopeB, e->idB, &e->placeB);
    int32_t index = part.k;
    if (!part.constant) {
        double r;
        if (part.cls != VMV_LOCAL || HitReal<VMV_LOCAL>(ctx, part.scope, part.id, &part.place, &r) != VM_HIT_REAL)
            return false;
        index = VM_TruncI32(r);
    }
    if ((B == VMV_LOCAL || slot != nullptr) && slot->value.Kind() == VALUE_ARRAY) [[likely]] {
        const SValueArray* const arr = slot->value.arr;
        if (arr != nullptr && arr->owner != nullptr && static_cast<uint32_t>(index) < uint32_t{kArrayRowStride} &&
            arr->rowCount > 0 && index < arr->rows[0].length) [[likely]] {
            *element = &arr->rows[0].elements[index];
            return true;
        }
    }
    return false;
}

// The same for array B of class B (a local or a variable of self) at an
// index of one part and A of class D (VM_ElemArithStep), each found where
// the entry last found it, an element of the array's first row, the
// operator add, sub or mul; anything else takes the general form.
// The index is a constant or a local (any other variable takes the general
// form), so that nothing here calls out but the general form.
template <uint8_t B, uint8_t D>
uint8_t* ArithStoreElementOf(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    const auto* const ref = reinterpret_cast<const VMElementRef*>(e->raw);
    // The value combined: the item below, or the variable pushed just before
    // the element (fromVariable), read where it is.
    double left;
    if (ref->fromVariable) {
        // Mostly the variable stored into (x += vel[0]): read where D's
        // class finds it.
        const bool into = ref->source.id == e->idA && ref->source.scope == e->scopeA;
        if (into ? HitReal<D>(ctx, e->scopeA, e->idA, &e->placeA, &left) != VM_HIT_REAL
                 : !PartReal(ctx, ref->source, &left))
            return ArithStoreElement(ctx, e, sp);
    } else {
        const SValue below = VM_Load<SValue>(sp);
        if (below.Kind() != VALUE_REAL) return ArithStoreElement(ctx, e, sp);
        left = below.real;
    }
    const SValue* element;
    double r;
    if (FirstRowElement<B>(ctx, e, ref->row, &element) && element->Kind() == VALUE_REAL &&
        HitArith(e->op, left, element->real, &r) && HitStore<D>(ctx, e->scopeA, e->idA, &e->placeA, r)) [[likely]]
        return ref->fromVariable ? sp : sp + 16;
    return ArithStoreElement(ctx, e, sp);
}
template <size_t... I>
constexpr std::array<VMStackStep, sizeof...(I)> ElemArithSteps(std::index_sequence<I...>) {
    constexpr auto step = []<size_t N>() -> VMStackStep {
        if constexpr (N == 0)
            return &ArithStoreElement;
        else
            return &ArithStoreElementOf < (N - 1) / kVMStoreClasses == 0 ? VMV_LOCAL : VMV_SELF,
                   (N - 1) % kVMStoreClasses >
                ;
    };
    return {step.template operator()<I>()...};
}
constexpr std::array<VMStackStep, kVMElemArithSteps> kElemArithSteps =
    ElemArithSteps(std::make_index_sequence<kVMElemArithSteps>());
VM_HOT inline uint8_t* ArithStoreElementStep(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    return kElemArithSteps[e->step](ctx, e, sp);
}

// A store step's answer that sends its entry down the general path: an
// entry of a kind of its own (VMK_STEP_MISS), which the run loop dispatches
// as it dispatches the entry after a step, to go on at the step's own entry
// (kept in the context) by the general path. The run loop so holds nothing
// of its own across the step's call, and tests nothing after it.
const VMOp kStepMissEntry = [] {
    VMOp o{};
    o.kind = VMK_STEP_MISS;
    return o;
}();
inline const VMOp* StepMiss(SVMContext* ctx, const VMOp* e) {
    ctx->stepMissed = e;
    return &kStepMissEntry;
}

// push.v A; OP [; pop.v.v D] (VMK_XV_ARITH): the number below, of any
// stack type, combined with A (of read class A) and pushed as a real in its
// place (D kVMStoreClasses) or stored into D (of class D). Gives the stack,
// or null for the general path (A or the item not a real, an operation with
// no real result, D holding what a real may not replace).
template <uint8_t A, int D>
[[gnu::noinline]] uint8_t* StackArithStepFull(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    const uint32_t type = VM_Type2(e[1].w);
    double a, b, r;
    if (!FastNumber(type, sp, &a) || !OperandReal(ctx, As<A>(OperandA(e)), &b) || !RealArith(e->op, a, b, &r))
        return nullptr;
    uint8_t* const past = sp + VM_GetStackSize(type);
    if constexpr (D == kVMStoreClasses)
        return PushReal(past, true, r);
    else
        return OperandStoreReal(ctx, As<D>(OperandB(e)), r) ? past : nullptr;
}
template <uint8_t A, int D>
uint8_t* StackArithStep(SVMContext* ctx, const VMOp* e, uint8_t* sp) {
    const uint32_t type = VM_Type2(e[1].w);
    double a, b, r;
    if (!FastNumber(type, sp, &a)) return nullptr;
    const EVMHit hit = HitReal<A>(ctx, e->scopeA, e->idA, &e->placeA, &b);
    if (hit == VM_HIT_REAL && HitArith(e->op, a, b, &r)) [[likely]] {
        uint8_t* const past = sp + VM_GetStackSize(type);
        if constexpr (D == kVMStoreClasses)
            return PushReal(past, true, r);
        else if (HitStore<D>(ctx, e->scopeB, e->idB, &e->placeB, r))
            return past;
    }
    return hit == VM_HIT_OTHER ? nullptr : StackArithStepFull<A, D>(ctx, e, sp);
}
template <size_t... I>
constexpr std::array<VMStackStep, sizeof...(I)> StackArithSteps(std::index_sequence<I...>) {
    return {&StackArithStep<static_cast<uint8_t>(I / (kVMStoreClasses + 1)),
                            static_cast<int>(I % (kVMStoreClasses + 1))>...};
}
constexpr std::array<VMStackStep, kVMXvSteps> kStackArithSteps =
    StackArithSteps(std::make_index_sequence<kVMXvSteps>());

// D = A op B (VMK_VV_STORE) and D = A (VMK_MOVE): the entry after them, or
// StepMiss's for the general path (nothing changed).
template <uint8_t A, uint8_t B, uint8_t D>
[[gnu::noinline]] const VMOp* StoreStepFull(SVMContext* ctx, const VMOp* e) {
    double a, b, r;
    return OperandReal(ctx, As<A>(OperandA(e)), &a) && OperandReal(ctx, As<B>(OperandB(e)), &b) &&
                   RealArith(e->op, a, b, &r) && OperandStoreReal(ctx, As<D>(OperandD(e)), r)
               ? e + 4
               : StepMiss(ctx, e);
}
template <uint8_t A, uint8_t B, uint8_t D>
const VMOp* StoreStep(SVMContext* ctx, const VMOp* e) {
    double a, b, r;
    EVMHit hit = HitReal<A>(ctx, e->scopeA, e->idA, &e->placeA, &a);
    if (hit == VM_HIT_REAL) hit = HitReal<B>(ctx, e->scopeB, e->idB, &e->placeB, &b);
    if (hit == VM_HIT_REAL && HitArith(e->op, a, b, &r) && HitStore<D>(ctx, e->scopeD, e->idD, &e->placeD, r))
        [[likely]]
        return e + 4;
    return hit == VM_HIT_OTHER ? StepMiss(ctx, e) : StoreStepFull<A, B, D>(ctx, e);
}
template <uint8_t A, uint8_t D>
[[gnu::noinline]] const VMOp* MoveStepFull(SVMContext* ctx, const VMOp* e) {
    double a;
    return OperandReal(ctx, As<A>(OperandA(e)), &a) && OperandStoreReal(ctx, As<D>(OperandB(e)), a) ? e + 2
                                                                                                    : StepMiss(ctx, e);
}
template <uint8_t A, uint8_t D>
const VMOp* MoveStep(SVMContext* ctx, const VMOp* e) {
    double a;
    const EVMHit hit = HitReal<A>(ctx, e->scopeA, e->idA, &e->placeA, &a);
    if (hit == VM_HIT_REAL && HitStore<D>(ctx, e->scopeB, e->idB, &e->placeB, a)) [[likely]]
        return e + 2;
    return hit == VM_HIT_OTHER ? StepMiss(ctx, e) : MoveStepFull<A, D>(ctx, e);
}
// D = K (VMK_CONST_STORE, D in B): the real K stored as pop.v stores one.
template <uint8_t D>
const VMOp* ConstantStep(SVMContext* ctx, const VMOp* e) {
    return OperandStoreReal(ctx, As<D>(OperandB(e)), e->k) ? e + 2 : StepMiss(ctx, e);
}
// The steps of a variable of the instance whose id a variable holds
// (VMK_ID_CMP_BRANCH, VMK_ID_HELD_UPDATE) run in two forms. The usual one
// (Full false) takes a holder that is a local, user variables at the
// entry's hints and the operators add, sub and mul; it hands anything else
// to the full form (Full), out of line, which finds the holder and the
// variables as the general reads do and goes to the general path for what
// it cannot do: the usual run then calls nothing and saves no registers.

// The instance whose id the entry's holder A holds; null for the general
// path (or, in the usual form, for the full form).
template <bool Full>
VM_HOT inline CInstance* HeldInstance(SVMContext* ctx, const VMOp* e) {
    if constexpr (Full) return InstanceHeldIn(ctx, OperandA(e));
    if (e->classA != VMV_LOCAL) return nullptr;
    const SValue& held = LocalAt(ctx, e->placeA)->value;
    return held.Kind() == VALUE_REAL ? InstanceOfId(held.real) : nullptr;
}

// VMK_ID_CMP_BRANCH: X (of read class X), a real, compared with K and the
// branch taken as the bt or bf after it takes it, counted as a branch; the
// entry's comparison, or the one that pumps, goes to the general path. Where
// the branch leads straight to a comparison of the same variable of the same
// holder's instance (a range check: if (b.x > 768) ... else if (b.x < 0)),
// nothing runs between the two, so that one is decided on the same value.
template <uint8_t X, bool Full = false>
[[gnu::noinline]] const VMOp* IdBranchStep(SVMContext* ctx, const VMOp* e) {
    CInstance* const inst = HeldInstance<Full>(ctx, e);
    double a;
    uint32_t pump = ctx->vm->branchesToPump;
    if (inst == nullptr || !InstanceReal<Full>(inst, X, e->idB, &e->placeB, &a) || pump <= 1) {
        if constexpr (Full) return StepMiss(ctx, e);
        return IdBranchStep<X, true>(ctx, e);
    }
    const VMOp* at = e;
    for (;;) {
        --pump;
        const bool holds = IdHolds(at, a);
        const bool same = ((at->idComparesSame >> (holds ? 0 : 1)) & 1) != 0;
        at = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(at) + (holds ? at->onHold : at->onFail));
        if (!same || pump <= 1) break;
    }
    ctx->vm->branchesToPump = pump;
    return at;
}

// VMK_ID_HELD_UPDATE: X (stored as class X) and the value of form V (see
// VM_IdUpdateStep), both reals, combined by the entry's operator and stored
// into X, as IdUpdate does for an id held in a variable, X found once for
// both; the entry after the sequence, or the general path with nothing
// changed.
template <uint8_t X, int V, bool Full = false>
[[gnu::noinline]] const VMOp* IdUpdateStep(SVMContext* ctx, const VMOp* e) {
    // A value of a variable of any class may need a call to be read.
    if constexpr (!Full && V == kVMIdFormVariable) return IdUpdateStep<X, V, true>(ctx, e);
    const auto miss = [ctx, e] {
        if constexpr (Full) return StepMiss(ctx, e);
        return IdUpdateStep<X, V, true>(ctx, e);
    };
    CInstance* const inst = HeldInstance<Full>(ctx, e);
    double b, r;
    if (inst == nullptr) return miss();
    if constexpr (V == kVMIdFormConstant) {
        b = e->k;
    } else if constexpr (V == kVMIdFormVariable) {
        if (!OperandReal(ctx, OperandD(e), &b)) return miss();
    } else {
        constexpr uint8_t kD = V == kVMIdFormOfInstance ? VMV_SELF : VMV_FIELD_READ;
        if (!InstanceReal<Full>(inst, kD, e->idD, &e->placeD, &b)) return miss();
    }
    const auto arith = [e](double a, double v, double* result) {
        return Full ? RealArith(e->op, a, v, result) : HitArith(e->op, a, v, result);
    };
    if constexpr (X == VMV_SELF) {
        SVariableSlot* const slot = InstanceSlot<Full>(inst, X, e->idB, &e->placeB);
        if (slot == nullptr || slot->value.Kind() != VALUE_REAL || !arith(slot->value.real, b, &r)) return miss();
        slot->value.real = r;
        slot->value.kind = VALUE_REAL;
    } else {
        float* const field = FieldOf(inst, e->placeB);
        if (!arith(*field, b, &r)) return miss();
        StoreFieldOf(inst, field, static_cast<float>(r), X == VMV_FIELD_MOVE);
    }
    return reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + e->onHold);
}

// VMK_ELEM_MOVE: the element stored into A as pop.v.v stores what push.v
// pushes: a real into a variable of any class, a text shared into a user
// variable or a declared local that holds no array; the entry after the
// sequence, or the general path with nothing changed for anything else (no
// such element, an array or a value of another kind, a variable that
// refuses the value).
[[gnu::noinline]] const VMOp* MoveElement(SVMContext* ctx, const VMOp* e) {
    const SValue* const element = EntryElement(ctx, e, VM_ELEMENT_READ);
    if (element == nullptr) return StepMiss(ctx, e);
    if (element->Kind() == VALUE_REAL) {
        if (!OperandStoreReal(ctx, OperandA(e), element->real)) return StepMiss(ctx, e);
    } else {
        SVariableSlot* const slot = element->Kind() == VALUE_STRING ? OperandSlot(ctx, OperandA(e)) : nullptr;
        if (slot == nullptr || slot->value.Kind() == VALUE_ARRAY) return StepMiss(ctx, e);
        SValue v = *element;
        v.str = Text_Share(v.str);
        if (slot->value.Kind() == VALUE_STRING) Text_ReleaseKeepingSpare(slot->value.str);
        slot->value = v;
    }
    return reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + e->onHold);
}
// The same for array B of class B and A of class D, as ArithStoreElementOf
// finds them (VM_ElemMoveStep), a real element; anything else takes the
// general form.
template <uint8_t B, uint8_t D>
const VMOp* MoveElementOf(SVMContext* ctx, const VMOp* e) {
    const SValue* element;
    if (FirstRowElement<B>(ctx, e, reinterpret_cast<const VMElementRef*>(e->raw)->row, &element) &&
        element->Kind() == VALUE_REAL && HitStore<D>(ctx, e->scopeA, e->idA, &e->placeA, element->real)) [[likely]]
        return reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + e->onHold);
    return MoveElement(ctx, e);
}

// Takes the instance a with-loop visits next out of its record: null when
// none is left.
VM_HOT inline CInstance* TakeNextVisit(SVMWithRecord* rec) {
    if (rec->array != nullptr && rec->remaining > 0) return rec->array[--rec->remaining];
    CInstance* const next = rec->second;
    rec->second = nullptr;
    return next;
}
// VMK_WITH_NEXT: a with's loop end with an instance left (its record is the
// innermost, at the stack top): that instance becomes self and the body runs
// again. After the last visit the general path pops the record and gives
// self and other back.
const VMOp* WithNextStep(SVMContext* ctx, const VMOp* e) {
    if (ctx->withChain == 0) return StepMiss(ctx, e);
    uint8_t* const at = StackEnd(ctx) - ctx->withChain;
    SVMWithRecord rec = VM_Load<SVMWithRecord>(at);
    CInstance* const next = TakeNextVisit(&rec);
    if (next == nullptr) return StepMiss(ctx, e);
    VM_Store(at, rec);
    ctx->self = next;
    return reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + e->onHold);
}

template <size_t... I>
constexpr std::array<VMStoreStep, sizeof...(I)> StoreSteps(std::index_sequence<I...>) {
    constexpr int kStores = kVMReadClasses * kVMReadClasses * kVMStoreClasses;
    constexpr int kMoves = kStores + kVMReadClasses * kVMStoreClasses;
    constexpr auto step = []<size_t N>() -> VMStoreStep {
        if constexpr (N < kStores)
            return &StoreStep<N / (kVMReadClasses * kVMStoreClasses), N / kVMStoreClasses % kVMReadClasses,
                              N % kVMStoreClasses>;
        else if constexpr (N < kMoves)
            return &MoveStep<(N - kStores) / kVMStoreClasses, (N - kStores) % kVMStoreClasses>;
        else if constexpr (N < kVMIdBranchStep)
            return &ConstantStep<N - kMoves>;
        else if constexpr (N < kVMIdUpdateStep)
            return &IdBranchStep<N - kVMIdBranchStep>;
        else if constexpr (N < kVMIdUpdateMiss)
            return &IdUpdateStep<VM_IdStoreClass((N - kVMIdUpdateStep) / kVMIdForms),
                                 (N - kVMIdUpdateStep) % kVMIdForms>;
        else if constexpr (N == kVMIdUpdateMiss)
            return &StepMiss;
        else if constexpr (N == kVMWithNextStep)
            return &WithNextStep;
        else if constexpr (N == kVMElemMoveStep)
            return &MoveElement;
        else
            return &MoveElementOf < (N - kVMElemMoveStep - 1) / kVMStoreClasses == 0 ? VMV_LOCAL : VMV_SELF,
                   (N - kVMElemMoveStep - 1) % kVMStoreClasses >
                ;
    };
    return {step.template operator()<I>()...};
}
constexpr std::array<VMStoreStep, kVMAllStoreSteps> kStoreSteps =
    StoreSteps(std::make_index_sequence<kVMAllStoreSteps>());

// A comparison of A with B where either holds no real: two texts compared
// where they are, as the general path compares them; whether it holds, -1
// for the general path (anything else, and any comparison with K).
template <uint8_t A, int B, uint32_t OP>
[[gnu::noinline]] int CompareTextsStep(SVMContext* ctx, const VMOp* e) {
    if constexpr (B == kVMCompareConstant) {
        return -1;
    } else {
        const SValue* const va = OperandValue(ctx, As<A>(OperandA(e)));
        const SValue* const vb = OperandValue(ctx, As<B>(OperandB(e)));
        if (va == nullptr || vb == nullptr || va->Kind() != VALUE_STRING || vb->Kind() != VALUE_STRING) return -1;
        return VM_OrderCompare(OP, VM_CompareTexts(va->str, vb->str, VM_IsEqualityOp(OP))) ? 1 : 0;
    }
}
// Whether the comparison OP of two reals holds (1) or not (0); the truth of
// a (kVMTruth) as conv.v.b takes it, b aside.
template <uint32_t OP>
VM_HOT inline int RealsHold(double a, double b) {
    if constexpr (OP == kVMTruth)
        return a > 0.5 ? 1 : 0;
    else
        return VM_RealHolds<OP>(a - b) ? 1 : 0;
}
// A comparison of A with B or with the constant K (kVMCompareConstant):
// whether it holds, -1 for the general path.
template <uint8_t A, int B, uint32_t OP>
[[gnu::noinline]] int CompareStepFull(SVMContext* ctx, const VMOp* e) {
    double a, b = e->k;
    if (!OperandReal(ctx, As<A>(OperandA(e)), &a)) return CompareTextsStep<A, B, OP>(ctx, e);
    if constexpr (B != kVMCompareConstant)
        if (!OperandReal(ctx, As<B>(OperandB(e)), &b)) return CompareTextsStep<A, B, OP>(ctx, e);
    return RealsHold<OP>(a, b);
}
template <uint8_t A, int B, uint32_t OP>
int CompareStep(SVMContext* ctx, const VMOp* e) {
    double a, b = e->k;
    EVMHit hit = HitReal<A>(ctx, e->scopeA, e->idA, &e->placeA, &a);
    if constexpr (B != kVMCompareConstant)
        if (hit == VM_HIT_REAL) hit = HitReal<B>(ctx, e->scopeB, e->idB, &e->placeB, &b);
    if (hit != VM_HIT_REAL) [[unlikely]]
        return hit == VM_HIT_OTHER ? CompareTextsStep<A, B, OP>(ctx, e) : CompareStepFull<A, B, OP>(ctx, e);
    return RealsHold<OP>(a, b);
}
template <size_t... I>
constexpr std::array<VMStep, sizeof...(I)> CompareSteps(std::index_sequence<I...>) {
    constexpr size_t kN = kVMComparisons;
    return {&CompareStep<I / (kN * (kVMReadClasses + 1)), I / kN % (kVMReadClasses + 1), VM_SLT + I % kN>...};
}
constexpr std::array<VMStep, kVMCompareSteps> kCompareSteps = CompareSteps(std::make_index_sequence<kVMCompareSteps>());

// The entry of a builtin variable that a fused update (x += k) reads and
// writes on self with both of its routines; null sends the update through
// the general reads and writes. Not-specified scope means self here: the
// globalvar flags cover user variables only.
inline const SBuiltinVariable* SelfBuiltin(const SVMContext* ctx, const VMOp* e) {
    if (e->idA != e->idB || e->scopeA != e->scopeB || ctx->self == nullptr ||
        (e->scopeA != SCOPE_SELF && e->scopeA != SCOPE_NOT_SPECIFIED))
        return nullptr;
    const SBuiltinVariable* entry = Variable_BuiltIn_Get(e->idA);
    return entry != nullptr && entry->getter != nullptr && entry->setter != nullptr ? entry : nullptr;
}

// Verifies a code before its first run; reports malformed code.
bool EnsureVerified(SVMContext* ctx, VMBuffer* buffer, const char* name) {
    if (buffer->m_maxStack >= 0) return true;
    char err[256];
    if (VM_Verify(buffer, err, sizeof err)) return true;
    VM_Fail(ctx, "Malformed code %s: %s", name ? name : "", err);
    return false;
}

uint8_t* DoPushEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx);
uint8_t* DoPopEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx);

}  // namespace

void VM_SetHost(IVMHost* host) {
    s_scripts.host = host;
    VM_ScriptsChanged();
}

void VM_ScriptsChanged() { VM_FormsChanged(); }

int32_t VM_InheritedFunctionId() { return s_scripts.inheritedId; }

bool VM_EventFunctionId(int32_t id) { return static_cast<uint32_t>(id) - s_scripts.eventLow <= s_scripts.eventSpan; }

namespace {

// An event builtin's id and routine as named (-1 and null for an unknown
// id), and the range of the named ids made anew.
void NameEventBuiltin(int32_t id, int32_t* named, BuiltinFn* routine) {
    const SBuiltinFunction* f = Code_Function_Get(id);
    *named = f != nullptr ? id : -1;
    *routine = f != nullptr ? f->routine : nullptr;
    s_scripts.errorPending = &Code_ErrorState().pending;
    uint32_t low = ~0u, high = 0;
    for (const int32_t named : {s_scripts.inheritedId, s_scripts.performId, s_scripts.userId}) {
        if (named < 0) continue;
        low = std::min(low, static_cast<uint32_t>(named));
        high = std::max(high, static_cast<uint32_t>(named));
    }
    s_scripts.eventLow = low;
    s_scripts.eventSpan = low <= high ? high - low : 0;
    VM_FormsChanged();  // call entries keep what they checked against them
}

}  // namespace

int32_t VM_SetInheritedFunction(int32_t id) {
    const int32_t was = s_scripts.inheritedId;
    NameEventBuiltin(id, &s_scripts.inheritedId, &s_scripts.inheritedRoutine);
    return was;
}

void VM_SetPerformFunctions(int32_t performId, int32_t userId, int32_t userType, int32_t userBase) {
    s_scripts.userType = userType;
    s_scripts.userBase = userBase;
    NameEventBuiltin(performId, &s_scripts.performId, &s_scripts.performRoutine);
    NameEventBuiltin(userId, &s_scripts.userId, &s_scripts.userRoutine);
}

void VM_PumpMessages() {
    if (s_scripts.host != nullptr) s_scripts.host->PumpMessages();
}

CVirtualMachine::CVirtualMachine() {
    for (SValue& a : arguments) {
        a.i64 = 0;
        a.kind = VALUE_REAL;
    }
    std::memset(argumentSlotOf, -1, sizeof argumentSlotOf);
    withList.reserve(32);
}

CVirtualMachine::~CVirtualMachine() {
    for (SVMStackBlock& b : stacks) std::free(b.block);
    for (CVariableList* l : localsPool) delete l;
    for (const SPooledFrame& f : framePool) {
        VM_ClearFrame(f.slots);
        delete[] f.slots;
    }
    for (SValue& a : arguments) SValue_Free(&a);
    WithArray_Free(withSpare);
}

void VM_Init() {
    delete g_pVM;
    g_pVM = new CVirtualMachine();
}

void VM_Shutdown() {
    delete g_pVM;
    g_pVM = nullptr;
    VM_Strings_Clear();
}

SVMContext* VM_CurrentContext() { return g_pVM != nullptr ? g_pVM->current : nullptr; }

void VM_SetTrace(bool on) {
    if (g_pVM == nullptr) return;
    g_pVM->trace = on;
    ++g_pVM->runs;  // event passes look at it again
    // Traced calls ask the host every time: calls forget their scripts.
    VM_FormsChanged();
}
void VM_PassListsMoved() {
    if (g_pVM != nullptr) ++g_pVM->runs;
}
void VM_ProfilerSwitched() {
    if (g_pVM != nullptr) ++g_pVM->runs;
}
void VM_SetDebugChecks(bool on) {
    if (g_pVM == nullptr) return;
    g_pVM->debugChecks = on;
    ++g_pVM->runs;  // event passes look at them again
}

void VM_Fail(SVMContext* ctx, const char* format, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    if (ctx && ctx->stopped) return;  // one report per run
    VM_ExecutionError(ctx, "%s", msg);
    // The reporter came back: stop this run.
    if (ctx) {
        ctx->stopped = true;
        ctx->pc = ctx->codeSize;
    }
}

namespace {

// The parts of a run's context that stay the same for every run of one code
// at one nesting level: the code and its names, the machine, the level.
inline void SetRunCode(SVMContext& ctx, CVirtualMachine& vm, const char* name, VMBuffer* code, VMBuffer* debug,
                       const char* source) {
    ctx.vm = &vm;
    ctx.level = vm.nesting;
    ctx.code = code->m_pBuffer;
    ctx.codeSize = code->m_size;
    ctx.codeBuffer = code;
    ctx.name = name;
    ctx.debug = debug;
    ctx.source = source;
    ctx.walking = false;
    ctx.zero = 0;
    ctx.pass = nullptr;
    ctx.inlineKeeps = 0;
}

// The parts each run starts afresh: the level's operand-stack block (a run
// in between may have grown and moved it), self and other, the position.
inline void SetRunStart(SVMContext& ctx, const SVMStackBlock& sb, CInstance* self, CInstance* other) {
    ctx.stackBlock = sb.block;
    ctx.stackSize = sb.size;
    ctx.framePointer = StackEnd(&ctx) - 16;
    ctx.self = self;
    ctx.other = other;
    ctx.operandSize = 0;
    ctx.pc = 0;
    ctx.callDepth = 0;
    ctx.instructionOffset = 0;
    ctx.withChain = 0;
    ctx.stopped = false;
    ctx.inlineCall = nullptr;
}

// The operand-stack block of the machine's current level, made at its first use.
inline SVMStackBlock& LevelStack(CVirtualMachine& vm) {
    SVMStackBlock& sb = vm.stacks[vm.nesting];
    if (sb.block == nullptr) [[unlikely]] {
        sb.size = kVMStackBlock;
        sb.block = static_cast<uint8_t*>(std::malloc(sb.size));
        if (!sb.block) MemoryManager::OutOfMemory();
    }
    return sb;
}

// The run loop for a prepared context, between the machine's marks of a
// run: the current context, the nesting, the profiler's marker.
[[gnu::always_inline]] inline void RunMarked(CVirtualMachine& vm, SVMContext& ctx, SValue* result) {
    SVMContext* outer = vm.current;
    vm.current = &ctx;
    ++vm.nesting;
    const bool profiled = g_ProfilerActive;
    if (profiled) [[unlikely]]
        g_ProfilerMarkers->Begin(PROFILE_CODE, Profile_NamedCodeId(ctx.name));
    VM_Run(&ctx, result);
    if (profiled) [[unlikely]]
        g_ProfilerMarkers->End();
    --vm.nesting;
    vm.current = outer;
}

// In line in each entry: the event entry, which runs for every instance of
// an event pass, then saves a call and the passing of what it leaves out.
// countSlots: whether the argument slots in use are counted again (see below).
[[gnu::always_inline]] inline void Execute(CVirtualMachine& vm, const char* name, CInstance* self, CInstance* other,
                                           CVariableList* locals, VMBuffer* code, SValue* result, VMBuffer* debug,
                                           const char* source, bool countSlots = true) {
    if (vm.trace && DebugConsole) DebugConsole->Output("script = %s\n", name ? name : "");
    if (code->m_maxStack < 0) {
        char err[256];
        if (!VM_Verify(code, err, sizeof err)) {
            VM_ExecutionError(nullptr, "Malformed code %s: %s", name ? name : "", err);
            return;
        }
    }
    RefreshArgumentIds(vm);
    // Nested runs (builtins that run code) are bounded by their number and
    // by the machine stack they have used since the outermost run.
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (vm.nesting == 0) {
        vm.machineStackBase = here;
        // Script calls ask the host again in each outermost run.
        VM_ScriptsChanged();
    }
    if (vm.nesting >= kVMMaxNesting || vm.machineStackBase - here > static_cast<uintptr_t>(kVMMachineStackBudget)) {
        ShowStackOverflow(name);
        return;
    }
    ++vm.runs;
    // Every field is set here: a zeroing initialiser costs a string store on
    // each run, which small events feel.
    SVMContext ctx;
    SetRunCode(ctx, vm, name, code, debug, source);
    SetRunStart(ctx, LevelStack(vm), self, other);
    uint8_t* sp = ctx.framePointer;
    int32_t savedCount = vm.argumentCount;
    if (EnsureStack(&ctx, sp, code->m_maxStack) == nullptr) {
        ShowStackOverflow(name);
        return;
    }
    // Whoever runs this code may have set any slot: count them again.
    const int32_t savedUsed = vm.argumentsUsed;
    if (countSlots) vm.argumentsUsed = ArgumentSlotsInUse(vm.arguments);
    // A code that names no local runs without a local list or a frame; a
    // framed code keeps its locals in its frame, those it shares with the
    // list it is given copied in and, as it left them, back.
    const VMDecoded* const decoded = VM_Decoded(code);
    const bool framed = decoded->framed;
    const bool ownLocals = locals == nullptr && decoded->usesLocals && !framed;
    ctx.locals = locals != nullptr ? locals : ownLocals ? vm.PushLocals() : nullptr;
    ctx.frame = framed ? vm.PushFrame(decoded->frameIds, decoded->frameKey) : nullptr;
    if (framed && locals != nullptr) VM_FrameTakeFrom(locals, ctx.frame);
    RunMarked(vm, ctx, result);
    vm.argumentCount = savedCount;
    // Slots the run wrote stay counted (a nested run's writes are the
    // running script's slots from now on).
    vm.argumentsUsed = std::max(savedUsed, vm.argumentsUsed);
    if (framed) {
        if (locals != nullptr) VM_FrameGiveTo(ctx.frame, locals);
        vm.PopFrame();
    }
    if (ownLocals) vm.PopLocals();
}

}  // namespace

bool CVMEventPass::Begin(const char* name, VMBuffer* code, VMBuffer* debug, const char* source) {
    m_open = false;
    CVirtualMachine* vm = g_pVM;
    if (vm == nullptr || code == nullptr || code->m_size <= 0) return false;
    // A code that fails its check, and a run that would overflow, take the
    // single entry, which reports them for every instance as ever.
    if (code->m_maxStack < 0 && !VM_Verify(code, nullptr, 0)) return false;
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t base = vm->nesting == 0 ? here : vm->machineStackBase;
    if (vm->nesting >= kVMMaxNesting || base - here > static_cast<uintptr_t>(kVMMachineStackBudget)) return false;
    SetRunCode(m_ctx, *vm, name, code, debug, source);
    SetRunStart(m_ctx, LevelStack(*vm), nullptr, nullptr);
    uint8_t* sp = m_ctx.framePointer;
    if (EnsureStack(&m_ctx, sp, code->m_maxStack) == nullptr) return false;
    m_vm = vm;
    m_savedUsed = vm->argumentsUsed;
    const VMDecoded* const decoded = VM_Decoded(code);
    m_ownLocals = decoded->usesLocals && !decoded->framed;
    m_framed = decoded->framed;
    m_hasLocals = m_framed || m_ownLocals;
    m_ctx.locals = nullptr;
    m_ctx.frame = nullptr;
    m_localsStayUnder = 0;
    m_leavesNothing = !decoded->leavesAtEnd;
    m_runs = vm->runs - 1;  // the first run counts the argument slots
    m_errorPending = &Code_ErrorState().pending;
    m_open = true;
    return true;
}

[[gnu::always_inline]] inline void CVMEventPass::StartRun(CVirtualMachine& vm, CInstance* self, CInstance* other) {
    *m_errorPending = false;  // as Code_ClearErrorPending
    if (vm.trace && DebugConsole) [[unlikely]]
        DebugConsole->Output("script = %s\n", m_ctx.name ? m_ctx.name : "");
    // The slots are as the last run of the pass left them, and the count
    // it raised still covers them, unless another run came in between: one
    // that the last run started (a builtin running code) or the world did
    // between two instances. Such a run restores the count it found, which
    // no longer covers a slot it set at its top level: count them again.
    // The builtin-variable table and the host's scripts change only while
    // code runs (registration, a code freed) and tell so themselves; the
    // pass looks at them again after any other run.
    if (vm.runs != m_runs) [[unlikely]] {
        RefreshArgumentIds(vm);
        if (m_ctx.level == 0) VM_ScriptsChanged();
        vm.argumentsUsed = ArgumentSlotsInUse(vm.arguments);
    }
    m_runs = ++vm.runs;
    // The code's part of the context is as Begin set it: a run leaves
    // every script frame it entered, which gives the caller's part back.
    SetRunStart(m_ctx, vm.stacks[m_ctx.level], self, other);
    m_ctx.locals = m_ownLocals ? vm.PushLocals() : nullptr;
    const VMDecoded* const decoded = m_ctx.codeBuffer->m_decoded;
    m_ctx.frame = m_framed ? vm.PushFrame(decoded->frameIds, decoded->frameKey) : nullptr;
}

void CVMEventPass::Run(CInstance* self, CInstance* other, IVMPassWalk* walk) {
    CVirtualMachine& vm = *m_vm;
    // A pass is left as it was entered; a machine made anew or a level not
    // left since take the single entry.
    if (g_pVM != &vm || vm.nesting != m_ctx.level) [[unlikely]] {
        VM_ExecuteEvent(m_ctx.name, self, other, m_ctx.codeBuffer, m_ctx.debug, m_ctx.source);
        return;
    }
    // Nested runs measure the machine stack from here, as from the single
    // entry (a run in between may have moved the base).
    if (vm.nesting == 0) vm.machineStackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    StartRun(vm, self, other);
    m_walk = walk;
    m_list = walk != nullptr ? walk->list : nullptr;
    m_ctx.pass = walk != nullptr ? this : nullptr;
    m_profiled = g_ProfilerActive;  // as RunMarked finds it
    m_ctx.walking = WalksOn(vm);
    // The run puts the argument count back itself.
    SValue result = SValue_Undefined();
    RunMarked(vm, m_ctx, &result);
    m_ctx.walking = false;
    m_ctx.pass = nullptr;
    if (m_framed) vm.PopFrame();
    if (m_ownLocals) vm.PopLocals();
    if (result.Kind() != VALUE_UNDEFINED) SValue_Release(&result);
}

namespace {

// The instance `ahead` places after `place` of a pass's list: the world's
// records hold their script part at their start, so the list's pointers are
// read as they are (by bytes, as their type is the world's).
[[gnu::always_inline]] inline CInstance* ListedAt(const char* place, int ahead) {
    CInstance* instance;
    std::memcpy(&instance, place + ahead * sizeof instance, sizeof instance);
    return instance;
}

}  // namespace

[[gnu::always_inline]] inline CInstance* CVMEventPass::NextListed(SVMPassList& list) {
    for (;;) {
        const int at = list.at;
        int count;
        std::memcpy(&count, static_cast<const char*>(list.items) + kVMPassListCountAt, sizeof count);
        if (at >= count) return nullptr;
        const char* block;
        std::memcpy(&block, list.items, sizeof block);
        CInstance* const instance = ListedAt(block + static_cast<uint32_t>(at) * sizeof(CInstance*), 0);
        list.at = at + 1;
        if (instance->Inactive() || instance->i_stamp > list.stamp) [[unlikely]]
            continue;
        *list.clearedEachRun = false;
        return instance;
    }
}

[[gnu::always_inline]] inline bool CVMEventPass::WalksOn(const CVirtualMachine& vm) const {
    // A run of its own for each instance: with the debugger's checks (it
    // sees each run begin from the world's loop), the trace (each run is
    // named), in full (the profiler's marks), a code that leaves a value, a
    // walk the machine asks. A code with locals walks on: each run's local
    // list is the pass's, emptied (StartPosition).
    return m_list != nullptr && !m_profiled && m_leavesNothing && !vm.trace && !vm.debugChecks;
}

[[gnu::always_inline]] inline bool CVMEventPass::NextWalked(CVirtualMachine& vm, SValue* result) {
    // Anything but a plain run of the pass since the last one began moved
    // the machine's count of runs on (a run the last run started, or one
    // the world ran; the trace, the debugger's checks or the profiler
    // switched; the lists moved): NextChecked looks at everything.
    if (vm.runs != m_runs) [[unlikely]]
        return NextChecked(result, false);
    CInstance* const next = NextListed(*m_list);
    if (next == nullptr) return false;
    // The error state's pending flag, cleared when the run began, is set
    // only by a watch the debugger evaluates, a run of its own.
    StartPosition(next);
    return true;
}

[[gnu::always_inline]] inline CVMEventPass* CVMEventPass::OfWalking(SVMContext* ctx) {
    static_assert(std::is_standard_layout_v<CVMEventPass> && offsetof(CVMEventPass, m_ctx) == 0);
    return reinterpret_cast<CVMEventPass*>(ctx);
}

[[gnu::always_inline]] inline bool CVMEventPass::Next(SValue* result, bool resultTaken) {
    // A run that is not walking, or that took a value: NextChecked looks
    // at everything.
    if (!m_ctx.walking || resultTaken) [[unlikely]]
        return NextChecked(result, resultTaken);
    return NextWalked(*m_vm, result);
}

// The last run ends as Run ends it (the run loop has put the argument count
// back), and the next begins as Run begins it; the machine's current run and
// nesting stay. The usual case: nothing to mark, trace, count again or
// release, no local list; the run count stays, as nothing else ran.
[[gnu::always_inline]] inline void CVMEventPass::Restart(CInstance* next) {
    *m_errorPending = false;
    StartPosition(next);
}

[[gnu::always_inline]] inline void CVMEventPass::StartPosition(CInstance* next) {
    // The run that finished left the level's stack as it found it, every
    // script frame and with-loop (the run loop asks only then, unstopped):
    // the frame pointer is the stack's top (a growth keeps it so), there
    // are no frames and no with-loops, and the local list is the pass's
    // (every frame gave its caller's back). The rest starts afresh: the
    // local list emptied (it keeps its table, so the next run declares its
    // locals in the same slots), self, other and the position (pc to
    // instructionOffset; the frames' count is 0). A code that stores each
    // local before it reads it never sees what the last run left there: its
    // list stays as it is (each run stores into the same slots again).
    // A code without locals, or one that keeps them, starts each run on one
    // test until something the machine remembers of codes may have changed;
    // any other code asks its run form again as each run begins, when it
    // empties its locals anyway.
    if (m_localsStayUnder != g_VMForms) [[unlikely]]
        StartLocals();
    m_ctx.self = next;
    m_ctx.other = next;
    static_assert(offsetof(SVMContext, instructionOffset) - offsetof(SVMContext, pc) == 8);
    std::memset(&m_ctx.pc, 0, 12);
}

// The locals of a run about to start, for StartPosition: emptied, unless the
// code has none or keeps its frame (then nothing is done until the forms'
// value moves, but for the locals it stores on only some paths, which each
// run empties so that a view shows only what the run stored).
void CVMEventPass::StartLocals() {
    const VMDecoded* const d = m_ctx.codeBuffer->m_decoded;
    if (!m_hasLocals) {
        m_localsStayUnder = g_VMForms;
        return;
    }
    if (m_framed && VM_MadeFrom(d, m_ctx.codeBuffer) && d->storesLocalsFirst) {
        VM_KeepFrame(m_ctx.frame, d->localsStoredOnSomePaths);
        if (d->localsStoredOnSomePaths == 0) m_localsStayUnder = g_VMForms;
        return;
    }
    if (m_framed) VM_ClearFrame(m_ctx.frame);
    if (m_ownLocals && m_ctx.locals->Count() > 0) m_ctx.locals->Clear();
}

bool CVMEventPass::NextChecked(SValue* result, bool resultTaken) {
    CVirtualMachine& vm = *m_vm;
    // The debugger sees each run begin from the world's loop, and the
    // profiler's marks must pair with RunMarked's.
    if (g_pVM != &vm || vm.debugChecks || g_ProfilerActive != m_profiled) return false;
    // The walk looks at its list afresh (VM_PassListsMoved).
    CInstance* const next = m_walk->Next();
    // The walk may have withdrawn its list (a change it must look at).
    m_list = m_walk->list;
    if (next == nullptr) return false;
    if (m_profiled || vm.trace || vm.runs != m_runs || resultTaken)
        NextInFull(next, result);
    else
        Restart(next);
    // The trace switched on or off since the pass's run began.
    m_ctx.walking = WalksOn(vm);
    return true;
}

void CVMEventPass::NextInFull(CInstance* next, SValue* result) {
    CVirtualMachine& vm = *m_vm;
    if (m_profiled) [[unlikely]]
        g_ProfilerMarkers->End();
    if (m_framed) vm.PopFrame();
    if (m_ownLocals) vm.PopLocals();
    if (result->Kind() != VALUE_UNDEFINED) {
        SValue_Release(result);
        *result = SValue_Undefined();
    }
    StartRun(vm, next, next);
    if (m_profiled) [[unlikely]]
        g_ProfilerMarkers->Begin(PROFILE_CODE, Profile_NamedCodeId(m_ctx.name));
}

void CVMEventPass::End() {
    if (!m_open) return;
    m_open = false;
    if (g_pVM == m_vm) m_vm->argumentsUsed = m_savedUsed;
}

void VM_Execute(const char* name, CInstance* self, CInstance* other, VMBuffer* code, SValue* result, VMBuffer* debug,
                const char* source) {
    VM_ExecuteWithLocals(name, self, other, nullptr, code, result, debug, source);
}

void VM_ExecuteWithLocals(const char* name, CInstance* self, CInstance* other, CVariableList* locals, VMBuffer* code,
                          SValue* result, VMBuffer* debug, const char* source) {
    if (code == nullptr || code->m_size <= 0) return;
    CVMScope machine;
    Execute(*machine, name, self, other, locals, code, result, debug, source);
}

void VM_ExecuteEvent(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMBuffer* debug,
                     const char* source) {
    Code_ClearErrorPending();
    if (code == nullptr || code->m_size <= 0) return;
    SValue result = SValue_Undefined();
    if (g_pVM != nullptr) [[likely]] {
        // An event that code performs (a builtin the running code called)
        // finds the slots as that code keeps them, their count raised by
        // every write past it: no one sets a slot for an event. Between
        // runs (the world's performs) a slot may hold what the last run
        // left: the slots are counted.
        Execute(*g_pVM, name, self, other, nullptr, code, &result, debug, source, g_pVM->nesting == 0);
    } else {
        CVMScope machine;
        Execute(*machine, name, self, other, nullptr, code, &result, debug, source);
    }
    if (result.Kind() != VALUE_UNDEFINED) SValue_Release(&result);
}

namespace {

// A run that walks its pass's list, is not stopped and runs no script: the
// word from stopped to callDepth read as one.
[[gnu::always_inline]] inline bool WalkingAtTop(const SVMContext* ctx) {
    constexpr size_t at = offsetof(SVMContext, stopped);
    static_assert(offsetof(SVMContext, walking) == at + 1 && offsetof(SVMContext, zero) == at + 2 &&
                  offsetof(SVMContext, callDepth) == at + 4);
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(ctx) + at, sizeof word);
    uint64_t walkingOnly = 0;
    const bool on = true;
    std::memcpy(reinterpret_cast<char*>(&walkingOnly) + 1, &on, 1);
    return word == walkingOnly;
}

}  // namespace

// A builtin variable updated with a constant (x += 1; VMK_VK_ARITH_STORE
// and the updates that fall back to it), as the general path does it but
// without decoding the four instructions one by one: read and written
// through the variable's routines, one variable of self straight through
// its own. A read that fails, or a value that is not a real, goes on the
// stack as push.v alone leaves it, and the run goes on with the next
// instruction. Gives the stack and the entry to go on at, null when the run
// stopped.
[[gnu::noinline]] SVMStepped UpdateByRoutines(SVMContext* ctx, uint8_t* sp, const VMOp* e, const VMOp* ops) {
    ctx->instructionOffset = e->at;
    ctx->pc = e[1].at;
    ctx->operandSize = 4;
    SValue v;
    const SBuiltinVariable* own = SelfBuiltin(ctx, e);
    if (own != nullptr) {
        v.i64 = 0;
        v.kind = VALUE_REAL;
        g_ValueState.indexError.failed = false;
        g_Variables.instanceNotFound = false;
        if (!own->getter(ctx->self, kArrayNoIndex, &v))
            VM_ReportReadFailure(ctx, e->scopeA, e->idA, kArrayNoIndex, false);
    } else {
        VM_ReadVariable(ctx, e->scopeA, e->idA, kArrayNoIndex, &v);
    }
    double r;
    if (ctx->stopped || v.Kind() != VALUE_REAL || !RealArith(e->op, v.real, e->k, &r)) {
        sp -= 16;
        VM_Store(sp, v);
        return {sp, ctx->stopped ? nullptr : e + 1};
    }
    ctx->instructionOffset = e[3].at;
    ctx->pc = e[4].at;
    SValue out = SValue_Real(r);
    if (own != nullptr) {
        g_ValueState.indexError.failed = false;
        const bool stored = own->setter(ctx->self, kArrayNoIndex, &out);
        if (!stored || g_ValueState.indexError.failed) [[unlikely]]
            VM_ReportWriteFailure(ctx, e->scopeB, e->idB, kArrayNoIndex, stored);
    } else {
        VM_WriteVariable(ctx, e->scopeB, e->idB, kArrayNoIndex, &out);
    }
    ctx->vm->current = ctx;
    VM_Rebind(ctx->codeBuffer);  // the routines may have changed the bindings
    return {sp, ctx->stopped ? nullptr : ops + e->next};
}

// Makes the frame of a script running inline before what may need it (the
// run loop's own values: the stack, the entry and the dispatch table).
#define VM_OWN_FRAME()                                 \
    do {                                               \
        if (ctx->inlineCall != nullptr) [[unlikely]] { \
            sp = CompleteInline(ctx, sp, e);           \
            dispatch = kinds;                          \
        }                                              \
    } while (0)

// Runs the code a call entry enters inline (ENTER: EnterInline,
// EnterEventInline), from its first entry through the inline table;
// when it is not entered so, the run goes on after this.
#define VM_ENTER_INLINE(ENTER)                                             \
    if (const SVMStepped in_ = ENTER(ctx, sp, e, ops); in_.e != nullptr) { \
        sp = in_.sp;                                                       \
        ops = e = in_.e;                                                   \
        dispatch = inlineKinds;                                            \
        VM_NEXT();                                                         \
    }

// Leaves a script running inline at its end (RET false) or its ret (true),
// back to the caller's entries (LeaveInline).
#define VM_LEAVE_INLINE(RET)                                \
    do {                                                    \
        ops = ctx->inlineOps;                               \
        const SVMStepped back_ = LeaveInline(ctx, sp, RET); \
        sp = back_.sp;                                      \
        e = back_.e;                                        \
        dispatch = kinds;                                   \
        VM_NEXT();                                          \
    } while (0)

// Goes on after a builtin's call made by a step (STEP, an SVMStepped): at
// the entry it gives, or the run finds its place (null).
#define VM_AFTER_BUILTIN(STEP)                        \
    do {                                              \
        const SVMStepped after_ = (STEP);             \
        sp = after_.sp;                               \
        if ((e = after_.e) == nullptr) goto k_resume; \
        VM_NEXT();                                    \
    } while (0)

// The run loop's entries that work on the stack through a step: an element
// of an array variable (see VMElementRef), pushed, stored into, or combined
// with the value below and stored into a variable, and a variable of the
// instance an id names (kIdSteps), read, stored into or updated, as the
// plain instructions do it; anything else (no such array, element, instance
// or variable, an index out of range, an array value, a block only another
// value may write) takes the plain path from the sequence's first
// instruction on, which reports the errors. A step that misses may go on
// at an entry other than the general path (MISS): the chained arithmetic
// step at the push of its variable alone (texts joined, say), which takes
// any value faster than the general path.
#define VM_STACK_STEP_ENTRY_OR(label, step, MISS) \
    label:                                        \
    if (uint8_t* const to_ = step(ctx, e, sp)) {  \
        sp = to_;                                 \
        e = ops + e->next;                        \
        VM_NEXT();                                \
    }                                             \
    goto MISS;
#define VM_STACK_STEP_ENTRY(label, step) VM_STACK_STEP_ENTRY_OR(label, step, k_generic)
// The slot S of a plain local at PLACE in the frame, which holds a real:
// anything else (the local not declared, or not a real) takes the general
// path, as the general entry of the kind would (it finds no more).
#define VM_LOCAL_SLOT(S, PLACE)                     \
    SVariableSlot* const S = LocalAt(ctx, PLACE);   \
    if (S->value.Kind() != VALUE_REAL) [[unlikely]] \
        goto k_generic;
// The reads of a compared variable A into x_ (VM_COMPARE_BRANCH_ENTRY,
// VM_RANGE_ENTRY): a float field of self; a local that holds a real; a float
// field of self and the argument slot B it is compared with, a real (into
// b_). Anything else takes the general path.
#define VM_READ_FIELD                  \
    CInstance* self_ = ctx->self;      \
    if (self_ == nullptr) [[unlikely]] \
        goto k_generic;                \
    const float x_ = *FieldOf(self_, e->placeA)
#define VM_READ_LOCAL            \
    VM_LOCAL_SLOT(l_, e->placeA) \
    const double x_ = l_->value.real
#define VM_READ_FIELD_ARGUMENT                                           \
    const SValue* const arg_ = ArgumentAt(vm, e->placeB);                \
    if (ctx->self == nullptr || arg_->Kind() != VALUE_REAL) [[unlikely]] \
        goto k_generic;                                                  \
    const double b_ = arg_->real;                                        \
    const float x_ = *FieldOf(ctx->self, e->placeA)

// The entries of the run loop's tables by kind (VM_Run), one macro for each
// table's column of the kinds' list and for each value the column takes.
#define VM_RUN_ENTRY(NAME, RUN, CHECKED, DEBUG, INLINE) &&RUN,
#define VM_CHECKED_ENTRY(NAME, RUN, CHECKED, DEBUG, INLINE) &&CHECKED,
#define VM_DEBUG_ENTRY(NAME, RUN, CHECKED, DEBUG, INLINE) VM_DEBUG_##DEBUG(RUN),
#define VM_DEBUG_CHECK(RUN) &&k_debug
#define VM_DEBUG_OWN(RUN) &&RUN
#define VM_INLINE_ENTRY(NAME, RUN, CHECKED, DEBUG, INLINE) VM_INLINE_##INLINE(RUN),
#define VM_INLINE_OWN(RUN) &&RUN
#define VM_INLINE_FRAME(RUN) &&k_inline_out
#define VM_INLINE_END(RUN) &&k_inline_end
#define VM_INLINE_RET(RUN) &&k_inline_ret
#define VM_INLINE_PUSHVAR(RUN) &&k_pushvar
#define VM_INLINE_BUILTIN(RUN) &&k_inline_builtin
void VM_Run(SVMContext* ctx, SValue* result) {
    CVirtualMachine* const vm = ctx->vm;
    const int32_t savedCount = vm->argumentCount;
    // The stack top of the run: 16 bytes below the block's end (the block
    // may move when it grows).
    auto top = [ctx]() { return StackEnd(ctx) - 16; };
    uint8_t* sp = ctx->framePointer;
    bool takeResult = true;
    bool returned = false;  // a ret of the outermost code
    if (ctx->codeBuffer == nullptr || !EnsureVerified(ctx, ctx->codeBuffer, ctx->name)) return;

    // Entry points by run-form kind, made from its list (VM_OP_KINDS in
    // VM_Decode.h): the plain table; the table while the debugger checks
    // instructions (every entry but the end's goes through k_debug first,
    // then on at its CHECKED entry: fused sequences run one instruction at a
    // time); and a script's table while it runs inline (EnterInline: an
    // entry that may need the script's frame has it made, the end and ret go
    // back to the caller, a return fused with what it returns runs as that
    // alone, its ret entry following). The general path has entries by
    // opcode: the common opcodes have their own (their fast paths are
    // specialised by the constant opcode). The tables are constant: label
    // addresses are fixed once the program is loaded.
    static void* const kinds[] = {VM_OP_KINDS(VM_RUN_ENTRY)};
    static void* const debugKinds[] = {VM_OP_KINDS(VM_DEBUG_ENTRY)};
    static void* const afterDebug[] = {VM_OP_KINDS(VM_CHECKED_ENTRY)};
    static void* const inlineKinds[] = {VM_OP_KINDS(VM_INLINE_ENTRY)};
    static_assert(sizeof kinds == VMK_COUNT * sizeof(void*) && sizeof debugKinds == sizeof kinds &&
                  sizeof afterDebug == sizeof kinds && sizeof inlineKinds == sizeof kinds);
    // The second comparison of a range check (k_range), by its operator
    // (each entry's own comparison).
    static void* const rangeSecond[6] = {&&k_range_lt, &&k_range_le, &&k_range_eq,
                                         &&k_range_ne, &&k_range_ge, &&k_range_gt};
    // The general path by opcode: the common opcodes have their own entries
    // (their fast paths are specialised by the constant opcode), every other
    // opcode goes to op_general.
    static_assert(VM_CONV == 0x03 && VM_MUL == 0x04 && VM_DIV == 0x05 && VM_REM == 0x06 && VM_MOD == 0x07 &&
                      VM_ADD == 0x08 && VM_SUB == 0x09 && VM_AND == 0x0a && VM_XOR == 0x0c && VM_NEG == 0x0d &&
                      VM_SLT == 0x11 && VM_SGT == 0x16 && VM_POP == 0x41 && VM_DUP == 0x82 && VM_POPZ == 0x9f &&
                      VM_PUSH == 0xc0,
                  "the opcode table below lists the opcodes in order");
#define VM_G1 &&op_general
#define VM_G2 VM_G1, VM_G1
#define VM_G4 VM_G2, VM_G2
#define VM_G8 VM_G4, VM_G4
#define VM_G16 VM_G8, VM_G8
#define VM_G32 VM_G16, VM_G16
#define VM_G64 VM_G32, VM_G32
    static void* const byOpcode[] = {
        VM_G2,      VM_G1,                                                           // 0x00-0x02
        &&op_conv,  &&op_mul,   &&op_div,   &&op_rem, &&op_mod, &&op_add, &&op_sub,  // 0x03-0x09
        &&op_logic, &&op_logic, &&op_logic, &&op_neg, VM_G2,    VM_G1,               // 0x0a-0x10
        &&op_slt,   &&op_sle,   &&op_seq,   &&op_sne, &&op_sge, &&op_sgt,            // 0x11-0x16
        VM_G32,     VM_G8,      VM_G2,                                               // 0x17-0x40
        &&op_pop,                                                                    // 0x41
        VM_G64,                                                                      // 0x42-0x81
        &&op_dup,                                                                    // 0x82
        VM_G16,     VM_G8,      VM_G4,                                               // 0x83-0x9e
        &&op_popz,                                                                   // 0x9f
        VM_G32,                                                                      // 0xa0-0xbf
        &&op_push,                                                                   // 0xc0
        VM_G32,     VM_G16,     VM_G8,      VM_G4,    VM_G2,    VM_G1,               // 0xc1-0xff
    };
    static_assert(sizeof byOpcode / sizeof byOpcode[0] == 256);
#undef VM_G1
#undef VM_G2
#undef VM_G4
#undef VM_G8
#undef VM_G16
#undef VM_G32
#undef VM_G64

    // The running code's bytes, its run form and the entry to run. The
    // context's program counter and instruction offset are brought up to
    // date only before anything out of line runs; afterwards the position
    // is picked up from the context again (a call, a return, a with-loop or
    // a stop may have moved it).
    const VMOp* ops;
    const VMOp* e;
    void* const* dispatch = kinds;
    // Set by each dispatch before use; initialised for the compiler's sake.
    VMInstruction w = 0;
    uint32_t op = 0;
    const uint8_t* operand = nullptr;
    double a = 0, b, r;            // a also carries a variable's value into k_range
    const VMOp* pumpAt = nullptr;  // the branch that pumps (k_pump)
    bool pumpBranch = false;       // k_pump goes on from a compare-and-branch entry at e ...
    bool pumpHolds = false;        // ... whose comparison held or not
    SVariableSlot* slot;           // the variable of the push and pop entries
    // Scratch of the arithmetic entries, shared so that their many copies
    // do not each take stack room in unoptimised builds.
    uint32_t tR, tL;
    int sR;
#define VM_SYNC()                                          \
    do {                                                   \
        const VMDecoded* d_ = VM_Decoded(ctx->codeBuffer); \
        ops = d_->ops.data();                              \
        e = ops + d_->IndexAt(ctx->pc);                    \
        dispatch = vm->debugChecks ? debugKinds : kinds;   \
    } while (0)
#define VM_NEXT() goto* dispatch[e->kind]
// Goes on from a compare-and-branch entry as its comparison decided.
#define VM_BRANCH_ON(truth) \
    e = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + ((truth) ? e->onHold : e->onFail))
// Counts a branch (the one at entry `br`) and goes on at entry e, where the
// branch led; every 4096th branch pumps the window messages first (k_pump).
// The count runs down to the next pump: one decrement in memory and its
// flags, where counting up took a load, an add, a store and a test. Nothing
// the entry computed lives on into the pump, so the entries keep their
// values in registers.
#define VM_COUNT_BRANCH_AND_NEXT(br)              \
    if (--vm->branchesToPump == 0) [[unlikely]] { \
        pumpAt = (br);                            \
        goto k_pump;                              \
    }                                             \
    VM_NEXT();
// The same for a compare-and-branch entry (its branch the entry's fourth
// instruction, or `at` entries on) whose comparison decided `holds`: counted
// before the entry moves on, so that the pump (k_pump_branch) finds the
// entry where it was.
#define VM_COUNT_BRANCH_THEN(holds) VM_COUNT_BRANCH_AT(3, holds)
#define VM_COUNT_BRANCH_AT(at, holds)             \
    if (--vm->branchesToPump == 0) [[unlikely]] { \
        pumpAt = e + (at);                        \
        pumpHolds = (holds);                      \
        goto k_pump_branch;                       \
    }                                             \
    VM_BRANCH_ON(holds);                          \
    VM_NEXT();
// Leaves a script frame whose result is the item at sp, for a return that
// leaves nothing else on its stack and runs no with-loop. The caller goes on
// at the entry its frame kept when no run form has changed since the call
// (g_VMForms); otherwise its run form is found again. The frame's return
// entry is read after the frame is left (its bytes stay: the result goes to
// the frame's last slot), so that it is not held across the local list's
// release. Each return entry has its own copy.
#define VM_RETURN()                                                                   \
    do {                                                                              \
        const uint8_t* const left_ = ctx->framePointer;                               \
        sp = LeaveFrame(ctx, sp);                                                     \
        if (VM_FRAME_GET(left_, forms) == g_VMForms && !vm->debugChecks) [[likely]] { \
            ops = VM_FRAME_GET(left_, returnOps);                                     \
            e = VM_FRAME_GET(left_, returnAt);                                        \
            VM_NEXT();                                                                \
        }                                                                             \
        VM_SYNC();                                                                    \
        VM_NEXT();                                                                    \
    } while (0)

    VM_SYNC();
    VM_NEXT();

k_end : {
    // The end of the code, or a stop. The usual end of an event pass's run:
    // off the end of the event's own code, unstopped, leaving nothing; it
    // goes straight on with the pass's next instance, as done: below would go
    // on, or ends as done: ends. A walking run's code leaves nothing at its
    // end (nor does a with-loop: it is left before), so at the top level (no
    // script frames) the stack there is empty (sp at the frame pointer, then
    // the stack's top), without a with-loop, and not after a ret (which
    // leaves its value); every other way to the end stops or takes done:
    // below. The debugger's checks are off (switching them moves the run
    // count on, and NextWalked goes on only while it stands), so the entries
    // are those of the plain table already; the argument count is the run's
    // own (every frame and inline call left gave its caller's back).
    // A script's usual end is off its end with nothing left on its stack either (nothing to
    // release, no with-loop: those lie below the frame pointer), unstopped: it returns real 0 at once.
    if (sp == ctx->framePointer) [[likely]] {
        if (WalkingAtTop(ctx)) [[likely]] {
            if (!CVMEventPass::OfWalking(ctx)->NextWalked(*vm, result)) {
                Text_DropSpare();
                ctx->pc = ctx->codeSize;
                return;
            }
            takeResult = true;
            e = ops;
            VM_NEXT();
        }
        if (ctx->callDepth != 0 && !ctx->stopped) {
            sp -= 16;
            StoreRealItem(sp, 0);
            VM_RETURN();
        }
    }
    ctx->pc = ctx->codeSize;
    if (ctx->stopped) {
        sp = UnwindStopped(ctx, sp);
        if (!ctx->stopped) goto k_resume;  // an event frame's stop ends it alone
        takeResult = false;
        goto done;
    }
    if (ctx->callDepth == 0) {
        // Off the end, not through ret (which leaves its .v alone on the
        // stack): the item on top is the result only when it is a .v, and
        // whatever else is left is released.
        // A stack that is not what the check recorded (a run an error cut
        // short) gives no result and is left as it is.
        if (!returned && !e->jumpIf && sp == top()) {
            // Nothing was left (a statement list's usual end).
            if (ctx->withChain != 0) DropWithRecords(ctx, StackEnd(ctx));
            takeResult = false;
        } else if (!returned) {
            int64_t bytes = 0;
            const bool value = EndRecord(ctx, &bytes) == VMT_VAR;
            const bool asRecorded = bytes == static_cast<int64_t>(top() - sp);
            if (asRecorded) ReleaseLeftovers(ctx, ctx->codeSize, sp, value ? 1 : 0);
            DropWithRecords(ctx, StackEnd(ctx));
            if (!value || !asRecorded) takeResult = false;
        }
        goto done;
    }
    // A script that runs off its end returns real 0 (what it leaves there,
    // and its with-loops, released first).
    if (e->jumpIf || ctx->withChain != 0) {
        ReleaseLeftovers(ctx, ctx->codeSize, sp);
        DropWithRecords(ctx, ctx->framePointer);
    }
    sp -= 16;
    StoreRealItem(sp, 0);
    VM_RETURN();
}

k_debug:
    VM_COLD_LABEL
    // Before an instruction while the debugger checks them: it may hold the
    // game here, change the checks or stop the run.
    ctx->instructionOffset = e->at;
    ctx->pc = e->at;
    g_VMDebugger->BeforeInstruction(ctx, e->at);
    vm->current = ctx;
    VM_SYNC();
    goto* afterDebug[e->kind];

k_pump:
    VM_COLD_LABEL
    // The branch at pumpAt was the 4096th since the last pump: the window
    // messages are pumped, which may stop the run, and the run ends quietly
    // once the process was asked to stop (the run loop then ends the game).
    // Otherwise the run goes on at e, where the branch led.
    // From a compare-and-branch entry (k_pump_branch), e is still that
    // entry, and the run goes on as its comparison decided.
    {
        const bool fromCompare = pumpBranch;
        pumpBranch = false;
        if (fromCompare) VM_BRANCH_ON(pumpHolds);
    }
    vm->branchesToPump = kVMBranchesPerPump;
    vm->branchesPumped += kVMBranchesPerPump;
    if (ctx->inlineCall != nullptr) sp = CompleteInline(ctx, sp, pumpAt);
    ctx->pc = pumpAt[1].at;
    ctx->instructionOffset = pumpAt->at;
    VM_PumpMessages();
    g_VMDebugger->LongRunTick();
    vm->current = ctx;
    VM_Rebind(ctx->codeBuffer);
    dispatch = vm->debugChecks ? debugKinds : kinds;
    if (OS_StopRequested()) {
        ctx->stopped = true;
        ctx->pc = ctx->codeSize;
    }
    if (ctx->stopped) {
        VM_SYNC();
        VM_NEXT();
    }
    VM_NEXT();

k_pump_branch:
    VM_COLD_LABEL
    // The same for a compare-and-branch entry at e.
    pumpBranch = true;
    goto k_pump;

k_b : {
    const VMOp* const br = e;
    e = ops + e->target;
    VM_COUNT_BRANCH_AND_NEXT(br);
}

k_bt_bf : {
    const VMOp* const br = e;
    const int32_t v = VM_Load<int32_t>(sp);
    sp += 4;
    e = ((v != 0) == (e->kind == VMK_BT)) ? ops + e->target : e + 1;
    VM_COUNT_BRANCH_AND_NEXT(br);
}

k_push4:
    sp -= 4;
    std::memcpy(sp, &e->raw, 4);
    ++e;
    VM_NEXT();

k_push8:
    sp -= 8;
    std::memcpy(sp, &e->raw, 8);
    ++e;
    VM_NEXT();

k_push_real : {
    // push K; conv.t.v (the entry after: the decoder's next)
    sp -= 16;
    StoreRealItem(sp, e->k);
    e += 2;
    VM_NEXT();
}

k_pushvar : {
    // An argument slot first (a script reading its arguments), then the
    // field builtins of self, then the variable lists; a variable of a
    // known class at its place.
    const VMOperand va = OperandA(e);
    if (va.cls == VMV_GENERAL || va.cls == VMV_ARGUMENT) {
        if (const SValue* arg = va.cls == VMV_ARGUMENT ? OperandValue(ctx, va) : ArgumentSlot(ctx, e->idA)) {
            if (!PushPlainValue(sp, arg)) goto k_generic;
            ++e;
            VM_NEXT();
        }
    }
    if (const float* field = OperandField(ctx, va, BUILTIN_FIELD_READ)) {
        sp = PushReal(sp, true, *field);
        ++e;
        VM_NEXT();
    }
    const SValue* value = OperandValue(ctx, va);
    if (value == nullptr || !PushPlainValue(sp, value)) goto k_generic;
    ++e;
    VM_NEXT();
}

k_pushlocal:
    // A local that exists and holds no array.
    slot = DeclaredLocalAt(ctx, e->placeA);
    if (slot == nullptr || !PushPlainValue(sp, &slot->value)) goto k_generic;
    ++e;
    VM_NEXT();

k_poplocal:
    // Declared by the store (absent is no value to release).
    slot = LocalAt(ctx, e->placeB);
    goto popvar_store;

k_popvar:
    // A value of type .d, .i or .v into an existing variable that holds no
    // array; a string moves over from the stack.
    slot = OperandSlot(ctx, OperandB(e));
    if (slot == nullptr) {
        // A field builtin of self takes a real.
        const uint32_t t = VM_Type2(e->w);
        if (!FastNumber(t, sp, &r) || !OperandStoreReal(ctx, OperandB(e), r)) goto k_generic;
        sp += VM_GetStackSize(t);
        ++e;
        VM_NEXT();
    }
popvar_store : {
    if (slot->value.Kind() == VALUE_ARRAY) goto k_generic;
    SValue v;
    int size_;
    if (!PoppedValue(sp, VM_Type2(e->w), &v, &size_)) goto k_generic;
    sp += size_;
    if (slot->value.Kind() == VALUE_STRING) Text_ReleaseKeepingSpare(slot->value.str);
    slot->value = v;
    ++e;
    VM_NEXT();
}

// The arithmetic entries, once for any operator (OP e->op) and once for
// each of add, sub and mul (OP a constant). Each goes on past its sequence,
// whose length its kind fixes (the decoder's next).
#define VM_VK_ARITH(OP)                                                                    \
    if (!OperandReal(ctx, OperandA(e), &a) || !RealArith(OP, a, e->k, &r)) goto k_generic; \
    sp = PushReal(sp, true, r);                                                            \
    e += 3;                                                                                \
    VM_NEXT();
#define VM_VV_ARITH(OP)                                                                                       \
    if (!OperandReal(ctx, OperandA(e), &a) || !OperandReal(ctx, OperandB(e), &b) || !RealArith(OP, a, b, &r)) \
        goto k_generic;                                                                                       \
    sp = PushReal(sp, true, r);                                                                               \
    e += 3;                                                                                                   \
    VM_NEXT();
#define VM_VK_ARITH_STORE(OP)                                                    \
    {                                                                            \
        if (!OperandReal(ctx, OperandA(e), &a) || !RealArith(OP, a, e->k, &r) || \
            !OperandStoreReal(ctx, OperandB(e), r))                              \
            goto k_vk_arith_store;                                               \
        e += 4;                                                                  \
        VM_NEXT();                                                               \
    }
// add of two texts joins them (then the entry's own plain form goes on from
// the next entry: a pop that a store entry skipped runs as itself); anything
// else takes the general path.
#define VM_JOIN_OR_GENERIC(OP)                    \
    if ((OP) == VM_ADD && FastJoin(tR, tL, sp)) { \
        ++e;                                      \
        VM_NEXT();                                \
    }                                             \
    goto k_generic;
#define VM_ARITH_STORE(OP)                                                                         \
    {                                                                                              \
        tR = VM_Type1(e->w);                                                                       \
        tL = VM_Type2(e->w);                                                                       \
        sR = VM_GetStackSize(tR);                                                                  \
        if (!FastNumber(tR, sp, &b) || !FastNumber(tL, sp + sR, &a) || !RealArith(OP, a, b, &r) || \
            !OperandStoreReal(ctx, OperandB(e), r)) {                                              \
            VM_JOIN_OR_GENERIC(OP);                                                                \
        }                                                                                          \
        sp += sR + VM_GetStackSize(tL);                                                            \
        e += 2;                                                                                    \
        VM_NEXT();                                                                                 \
    }
#define VM_ARITH(OP)                                                                               \
    {                                                                                              \
        tR = VM_Type1(e->w);                                                                       \
        tL = VM_Type2(e->w);                                                                       \
        sR = VM_GetStackSize(tR);                                                                  \
        if (!FastNumber(tR, sp, &b) || !FastNumber(tL, sp + sR, &a) || !RealArith(OP, a, b, &r)) { \
            VM_JOIN_OR_GENERIC(OP);                                                                \
        }                                                                                          \
        sp = PushReal(sp + sR + VM_GetStackSize(tL), tR == VMT_VAR || tL == VMT_VAR, r);           \
        ++e;                                                                                       \
        VM_NEXT();                                                                                 \
    }
#define VM_ARITH_ENTRIES(NAME, OP)                                                \
    k_vk_##NAME : VM_VK_ARITH(OP) k_vv_##NAME : VM_VV_ARITH(OP) k_vk_store_##NAME \
        : VM_VK_ARITH_STORE(OP) k_store_##NAME : VM_ARITH_STORE(OP) k_##NAME : VM_ARITH(OP)
    VM_ARITH_ENTRIES(add, VM_ADD)
    VM_ARITH_ENTRIES(sub, VM_SUB)
    VM_ARITH_ENTRIES(mul, VM_MUL)

k_vk_arith:
    VM_VK_ARITH(e->op)

k_vv_arith:
    VM_VV_ARITH(e->op)

k_vk_arith_store : {
    // Plain variables and field builtins of self in place.
    if (OperandReal(ctx, OperandA(e), &a) && RealArith(e->op, a, e->k, &r) && OperandStoreReal(ctx, OperandB(e), r)) {
        e = ops + e->next;
        VM_NEXT();
    }
    if (e->idA < VARIABLE_INSTANCE_BUILTIN_LIMIT && e->idB < VARIABLE_INSTANCE_BUILTIN_LIMIT) {
        // Builtin variables (x += 1), through their routines, which may
        // report: a script running inline has its frame made first.
        VM_OWN_FRAME();
        const SVMStepped to_ = UpdateByRoutines(ctx, sp, e, ops);
        sp = to_.sp;
        if (to_.e == nullptr) {
            VM_SYNC();
            VM_NEXT();
        }
        e = to_.e;
        VM_NEXT();
    }
    goto k_generic;
}

// A variable updated with a constant (A += K, A *= K ...): a user
// variable's slot (of other too) or a field of self found once; anything
// else as the store form.
#define VM_VK_UPDATE(OP)                                                                                           \
    {                                                                                                              \
        const VMOperand va = OperandA(e);                                                                          \
        slot = va.cls == VMV_GENERAL ? GeneralSlot(ctx, va.scope, va.id, va.place) : OperandSlot(ctx, va);         \
        if (slot != nullptr || va.cls == VMV_SELF || va.cls == VMV_LOCAL) {                                        \
            if (slot == nullptr || slot->value.Kind() != VALUE_REAL || !RealArith(OP, slot->value.real, e->k, &r)) \
                goto k_generic;                                                                                    \
            slot->value.real = r;                                                                                  \
            slot->value.kind = VALUE_REAL;                                                                         \
        } else if (float* field = OperandField(ctx, va, BUILTIN_FIELD_STORE)) {                                    \
            if (!RealArith(OP, static_cast<double>(*field), e->k, &r)) goto k_vk_arith_store;                      \
            OperandStoreField(ctx, va, field, r);                                                                  \
        } else {                                                                                                   \
            goto k_vk_arith_store;                                                                                 \
        }                                                                                                          \
        e += 4;                                                                                                    \
        VM_NEXT();                                                                                                 \
    }
k_vk_update:
    VM_VK_UPDATE(e->op)

k_vk_update_add:
    VM_VK_UPDATE(VM_ADD)
#undef VM_VK_UPDATE

k_arith_store:
    VM_ARITH_STORE(e->op)

k_arith:
    VM_ARITH(e->op)
#undef VM_ARITH_ENTRIES
#undef VM_VK_ARITH
#undef VM_VV_ARITH
#undef VM_VK_ARITH_STORE
#undef VM_ARITH_STORE
#undef VM_JOIN_OR_GENERIC
#undef VM_ARITH

k_cmp : {
    const uint32_t tR = VM_Type1(e->w), tL = VM_Type2(e->w);
    const int sR = VM_GetStackSize(tR);
    if (!FastNumber(tR, sp, &b) || !FastNumber(tL, sp + sR, &a)) goto k_generic;
    sp += sR + VM_GetStackSize(tL) - 4;
    VM_Store(sp, static_cast<int32_t>(VM_RealCompare(e->op, a - b)));
    ++e;
    VM_NEXT();
}

k_event_inline:
    // event_inherited, event_perform or event_user of a handler that may run inline (EnterEventInline).
    VM_ENTER_INLINE(EnterEventInline);
    goto k_call;
k_call_inline:
    // A call of a script that may run inline (EnterInline).
    VM_ENTER_INLINE(EnterInline);
k_call:
    // A call of anything but script_execute (which takes the general path).
    ctx->instructionOffset = e->at;
    ctx->pc = e[1].at;
    {
        // The run form is the machine's own: the entry may remember the script.
        // The call's own place is the entry after it (also after CALL_STORE).
        const SVMEntered entered = EnterCall(ctx, sp, const_cast<VMOp*>(e), ops);
        sp = entered.sp;
        if (entered.first != nullptr && !vm->debugChecks) [[likely]] {
            // Entered: the script runs from its first entry (an entered
            // call runs no other code on the way, so the run is still the
            // machine's current one); a builtin goes on after the call.
            ops = entered.first->at != 0 ? ops : entered.first;
            e = entered.first;
            dispatch = kinds;
            VM_NEXT();
        }
    }
    // A failed call may have reported an error, which can run code.
k_resume:
    vm->current = ctx;
    VM_SYNC();
    VM_NEXT();

k_ret:
    // A return from a script that leaves nothing else on its stack (no
    // leftovers to release).
    if (ctx->callDepth == 0 || ctx->withChain != 0) goto k_generic;
    VM_RETURN();

// A script's own entries while it runs inline (inlineKinds): any that may need its frame has
// it made, then runs as ever; its end with nothing left and its ret go back after the call.
k_inline_out:
    VM_OWN_FRAME();
    VM_NEXT();
k_inline_builtin:
    // A plain builtin's call, the script kept inline (InlineBuiltin; its frame made first for any other).
    if (const SVMStepped in_ = InlineBuiltin(ctx, sp, e); in_.e != e) VM_AFTER_BUILTIN(in_);
    goto k_inline_out;
k_call_builtin:
    // A builtin's call entry (CallBuiltinStep).
    VM_AFTER_BUILTIN(CallBuiltinStep(ctx, sp, e));
k_inline_end:  // nothing of its own left: the arguments on top, or an event handler's gone
    if (sp != reinterpret_cast<const uint8_t*>(vm->argumentBase) && sp != ctx->inlineTop) goto k_inline_out;
    VM_LEAVE_INLINE(false);
k_inline_ret:
    VM_LEAVE_INLINE(true);

k_pushvar_ret : {
    // push.v A; ret of a variable that is an argument slot, a local or a
    // user variable of self, from a script without a with-loop: the value
    // goes on the stack as the push puts it, and the script returns at once.
    // Anything else takes the push alone, then the return's own entry.
    const SValue* value;
    if (ctx->callDepth == 0 || ctx->withChain != 0 || e->classA == VMV_GENERAL || e->classA >= VMV_FIELD_READ ||
        (value = OperandValue(ctx, OperandA(e))) == nullptr || !PushPlainValue(sp, value))
        goto k_pushvar;
    VM_RETURN();
}

// The compare-and-branch entries of one comparison of reals: the difference
// of the operands against the real epsilon (which is never negative, so
// below and above exclude each other; a NaN difference holds for none).
// Each is written on x - y or y - x, whichever needs no negation: the two
// differences are each other's negation exactly, so y - x > eps holds
// exactly where x - y < -eps does (and neither for NaN).
#define VM_REAL_HOLDS_LT(x, y, eps) ((y) - (x) > (eps))
#define VM_REAL_HOLDS_LE(x, y, eps) ((x) - (y) <= (eps))
#define VM_REAL_HOLDS_EQ(x, y, eps) ((y) - (x) <= (eps) && (x) - (y) <= (eps))
#define VM_REAL_HOLDS_NE(x, y, eps) ((y) - (x) > (eps) || (x) - (y) > (eps))
#define VM_REAL_HOLDS_GE(x, y, eps) ((y) - (x) <= (eps))
#define VM_REAL_HOLDS_GT(x, y, eps) ((x) - (y) > (eps))
// Expands M(name, opcode, test) for each of the six comparisons, in the
// order of the opcodes.
#define VM_EACH_COMPARISON(M)       \
    M(lt, VM_SLT, VM_REAL_HOLDS_LT) \
    M(le, VM_SLE, VM_REAL_HOLDS_LE) \
    M(eq, VM_SEQ, VM_REAL_HOLDS_EQ) \
    M(ne, VM_SNE, VM_REAL_HOLDS_NE) \
    M(ge, VM_SGE, VM_REAL_HOLDS_GE) \
    M(gt, VM_SGT, VM_REAL_HOLDS_GT)
// The end of a compare-and-branch entry of the real x against its constant:
// the branch counted at the sequence's branch (the third entry), then taken
// or not.
#define VM_CONSTANT_CMP_BRANCH(HOLDS, x)                          \
    const bool truth_ = HOLDS(x, e->k, g_ValueState.realEpsilon); \
    VM_COUNT_BRANCH_THEN(truth_)
k_compare : {
    // A variable of reals compared with a constant or with another, or two
    // texts, by the routine for their classes.
    const int holds_ = kCompareSteps[e->step](ctx, e);
    if (holds_ < 0) goto k_generic;
    VM_COUNT_BRANCH_AT(ops + e->next - 1 - e, holds_ != 0)  // the branch ends the sequence
}

k_vs_cmp_branch : {
    // A text variable against a constant text, compared where they are.
    const SValue* va = OperandValue(ctx, OperandA(e));
    const char* text = VM_StringAt(static_cast<int32_t>(e->raw));
    if (va == nullptr || va->Kind() != VALUE_STRING || text == nullptr) goto k_generic;
    const bool truth = VM_OrderCompare(e->op, VM_CompareTexts(va->str, text, VM_IsEqualityOp(e->op)));
    VM_COUNT_BRANCH_THEN(truth)
}

k_vs_join : {
    // A text variable and a constant text joined into a new text (the
    // variable's own text is only read).
    const SValue* va = OperandValue(ctx, OperandA(e));
    const char* text = VM_StringAt(static_cast<int32_t>(e->raw));
    if (va == nullptr || va->Kind() != VALUE_STRING || text == nullptr) goto k_generic;
    char* left = va->str;
    SValue joined;
    joined.str = Text_Join(&left, text, false);
    joined.kind = VALUE_STRING;
    sp -= 16;
    VM_Store(sp, joined);
    e = ops + e->next;
    VM_NEXT();
}

k_sv_join : {
    // A constant text and a text variable joined into a new text.
    const SValue* vb = OperandValue(ctx, OperandB(e));
    const char* text = VM_StringAt(static_cast<int32_t>(e->raw));
    if (vb == nullptr || vb->Kind() != VALUE_STRING || text == nullptr) goto k_generic;
    char* left = const_cast<char*>(text);
    SValue joined;
    joined.str = Text_Join(&left, vb->str, false);
    joined.kind = VALUE_STRING;
    sp -= 16;
    VM_Store(sp, joined);
    e = ops + e->next;
    VM_NEXT();
}

k_append_s : {
    // s = s + "text" (and s += "text"): appended to the variable's own block.
    SVariableSlot* slot = OperandTextSlot(ctx, OperandA(e));
    const char* text = VM_StringAt(static_cast<int32_t>(e->raw));
    if (slot == nullptr || text == nullptr) goto k_generic;
    SValue_AppendString(&slot->value, text, std::strlen(text));
    e = ops + e->next;
    VM_NEXT();
}

k_append_v : {
    // s = s + t: appended in place when both are texts; two reals are added
    // (a field of self moved by a user variable of self has a kind of its
    // own, VMK_FS_ADD, which comes here only when that variable is no real).
    const VMOperand va = OperandA(e);
    const SValue* vb = OperandValue(ctx, OperandB(e));
    if (vb == nullptr) goto k_generic;
    if (vb->Kind() != VALUE_REAL) {
        if (vb->Kind() != VALUE_STRING) goto k_generic;
        SVariableSlot* slot = OperandTextSlot(ctx, va);
        if (slot == nullptr) goto k_generic;
        SValue_AppendString(&slot->value, vb->str, VM_TextLength(vb->str));
    } else if (va.cls == VMV_SELF || va.cls == VMV_LOCAL) {
        // A user variable: found once.
        SVariableSlot* to = OperandSlot(ctx, va);
        if (to == nullptr || to->value.Kind() != VALUE_REAL) goto k_generic;
        to->value.real += vb->real;
        to->value.kind = VALUE_REAL;
    } else if (float* field = OperandField(ctx, va, BUILTIN_FIELD_STORE)) {
        // A field builtin of self (x += hspeed): found once, read and stored.
        OperandStoreField(ctx, va, field, static_cast<double>(*field) + vb->real);
    } else if (!OperandReal(ctx, va, &a) || !OperandStoreReal(ctx, va, a + vb->real)) {
        goto k_generic;
    }
    e = ops + e->next;
    VM_NEXT();
}

k_generic:
    // One instruction by the general path: its fast cases in line, the rest
    // through the handlers.
    w = e->w;
    op = w >> 24;
    operand = ctx->code + e->at + 4;
    goto* byOpcode[op];
// The opcodes that unfused code runs most (pushes and pops of elements,
// conversions of indexes, their arithmetic) have their fast cases in line;
// the others call theirs (FastStepOutOfLine).
#define VM_FAST_CASE_IN_LINE(label, opcode)      \
    label:                                       \
    if (FastStep(w, opcode, sp, operand, ctx)) { \
        ++e;                                     \
        VM_NEXT();                               \
    }                                            \
    goto op_general;
#define VM_FAST_CASE(label, opcode)                                            \
    label:                                                                     \
    if (uint8_t* const to_ = FastStepOutOfLine<opcode>(w, sp, operand, ctx)) { \
        sp = to_;                                                              \
        ++e;                                                                   \
        VM_NEXT();                                                             \
    }                                                                          \
    goto op_general;
    VM_FAST_CASE_IN_LINE(op_push, VM_PUSH)
    VM_FAST_CASE_IN_LINE(op_pop, VM_POP)
    VM_FAST_CASE_IN_LINE(op_add, VM_ADD)
    VM_FAST_CASE_IN_LINE(op_sub, VM_SUB)
    VM_FAST_CASE_IN_LINE(op_mul, VM_MUL)
    VM_FAST_CASE(op_div, VM_DIV)
    VM_FAST_CASE(op_rem, VM_REM)
    VM_FAST_CASE(op_mod, VM_MOD)
    VM_FAST_CASE(op_slt, VM_SLT)
    VM_FAST_CASE(op_sle, VM_SLE)
    VM_FAST_CASE(op_seq, VM_SEQ)
    VM_FAST_CASE(op_sne, VM_SNE)
    VM_FAST_CASE(op_sge, VM_SGE)
    VM_FAST_CASE(op_sgt, VM_SGT)
    VM_FAST_CASE_IN_LINE(op_conv, VM_CONV)
    VM_FAST_CASE(op_popz, VM_POPZ)
    VM_FAST_CASE(op_dup, VM_DUP)
    VM_FAST_CASE(op_neg, VM_NEG)
    VM_FAST_CASE(op_logic, VM_AND)
#undef VM_FAST_CASE
#undef VM_FAST_CASE_IN_LINE

op_general : {
    // The handlers may report or run code (a script running inline has its
    // bytes in the context already, for the fast cases above).
    VM_OWN_FRAME();
    const int32_t at = e->at;
    ctx->instructionOffset = at;
    ctx->pc = e[1].at;
    ctx->operandSize = ctx->pc - at - 4;
    switch (op & kVMOpHandlerMask) {
        case 0: sp = VM_DoPush(w, sp, operand, ctx); break;
        case 1: sp = VM_DoPop(w, sp, operand, ctx); break;
        case 2: sp = VM_DoDup(w, sp, operand, ctx); break;
        case 3: sp = VM_DoConv(w, sp, operand, ctx); break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 15:
        case 16: sp = VM_DoBinary(w, sp, operand, ctx); break;
        case 13: sp = VM_DoNeg(w, sp, operand, ctx); break;
        case 14: sp = VM_DoNot(w, sp, operand, ctx); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22: sp = VM_DoSet(w, sp, operand, ctx); break;
        case 26: sp = DoCall(w, sp, operand, ctx); break;
        case 27: sp = DoPushEnv(w, sp, ctx); break;
        case 28: sp = DoPopEnv(w, sp, ctx); break;
        case 29: {  // ret
            SValue value = VM_Load<SValue>(sp);
            const int size = VM_GetStackSize(VM_Type1(w));
            if (ctx->callDepth == 0) {
                ReleaseLeftovers(ctx, at, sp + size);
                DropWithRecords(ctx, StackEnd(ctx));
                // The value becomes the only item on the stack.
                sp = top() - 16;
                VM_Store(sp, value);
                ctx->pc = ctx->codeSize;
                returned = true;
                break;
            }
            ReleaseLeftovers(ctx, at, sp + size);
            DropWithRecords(ctx, ctx->framePointer);
            sp = LeaveFrame(ctx, &value);
            break;
        }
        case 30: {  // exit
            ReleaseLeftovers(ctx, at, sp);
            if (ctx->callDepth == 0) {
                DropWithRecords(ctx, StackEnd(ctx));
                sp = top();
                ctx->pc = ctx->codeSize;
                takeResult = false;
                break;
            }
            DropWithRecords(ctx, ctx->framePointer);
            SValue zero;
            zero.i64 = 0;
            zero.kind = VALUE_REAL;
            sp = LeaveFrame(ctx, &zero);
            break;
        }
        case 31: sp = VM_DoPopz(w, sp, operand, ctx); break;
        default:
            // Branches have their own entries; nothing else selects these.
            break;
    }
    vm->current = ctx;
    VM_SYNC();
    VM_NEXT();
}

// The compare-and-branch entries of a variable A the decoder chose the kind
// for by its class (READ), compared with B: a failed comparison whose failing
// branch compares the same variable with a constant (failComparesSame) goes
// on at k_range while neither branch pumps. A float field of self against a
// constant (VMK_FK_LT ..) and against an argument slot (VMK_FA_LT ..) come
// after all the others: GCC lays the run loop out in this order, and here
// they leave the others' code where it was.
#define VM_COMPARE_BRANCH_ENTRY(NAME, READ, B, HOLDS)                   \
    k_##NAME : {                                                        \
        READ;                                                           \
        const bool truth_ = HOLDS(x_, B, g_ValueState.realEpsilon);     \
        if (!truth_ && e->failComparesSame && vm->branchesToPump > 2) { \
            a = x_;                                                     \
            goto k_range;                                               \
        }                                                               \
        VM_COUNT_BRANCH_THEN(truth_)                                    \
    }
#define VM_FIELD_CMP_BRANCH_ENTRY(NAME, OP, HOLDS) VM_COMPARE_BRANCH_ENTRY(fk_##NAME, VM_READ_FIELD, e->k, HOLDS)
#define VM_FIELD_ARGUMENT_CMP_BRANCH_ENTRY(NAME, OP, HOLDS) \
    VM_COMPARE_BRANCH_ENTRY(fa_##NAME, VM_READ_FIELD_ARGUMENT, b_, HOLDS)
    VM_EACH_COMPARISON(VM_FIELD_CMP_BRANCH_ENTRY)
    VM_EACH_COMPARISON(VM_FIELD_ARGUMENT_CMP_BRANCH_ENTRY)
#undef VM_FIELD_CMP_BRANCH_ENTRY
#undef VM_FIELD_ARGUMENT_CMP_BRANCH_ENTRY
k_range : {
    // A compare-and-branch of a field or a local (with a constant, or a field
    // with an argument slot) whose comparison failed and whose failing branch
    // leads to a comparison of the same variable with a constant, while
    // neither branch pumps: that comparison is decided at once on the same
    // value (in a: nothing runs between them), by its own operator. The usual
    // second comparison, a bound below, is decided here; the others through
    // the table.
    vm->branchesToPump -= 2;
    e = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(e) + e->onFail);
    if (e->op == VM_SLT) {
        VM_BRANCH_ON(VM_REAL_HOLDS_LT(a, e->k, g_ValueState.realEpsilon));
        VM_NEXT();
    }
    goto* rangeSecond[e->op - VM_SLT];
}
#define VM_RANGE_SECOND_ENTRY(NAME, OP, HOLDS)                               \
    k_range_##NAME : VM_BRANCH_ON(HOLDS(a, e->k, g_ValueState.realEpsilon)); \
    VM_NEXT();
    VM_EACH_COMPARISON(VM_RANGE_SECOND_ENTRY)
#undef VM_RANGE_SECOND_ENTRY
// The entries of an argument slot against a constant: the slot read where it
// is (the decoder chose the kind by A's class); a value that is not a real
// takes the general path.
#define VM_ARGUMENT_REAL(A)                               \
    const SValue* const arg_ = ArgumentAt(vm, e->placeA); \
    if (arg_->Kind() != VALUE_REAL) goto k_generic;       \
    const double A = arg_->real;
#define VM_ARGUMENT_CMP_BRANCH_ENTRY(NAME, OP, HOLDS) \
    k_ak_##NAME : {VM_ARGUMENT_REAL(a_) VM_CONSTANT_CMP_BRANCH(HOLDS, a_)}
    VM_EACH_COMPARISON(VM_ARGUMENT_CMP_BRANCH_ENTRY)
#undef VM_ARGUMENT_CMP_BRANCH_ENTRY
#define VM_ARGUMENT_ARITH_ENTRY(NAME, OPERATOR)    \
    k_ak_##NAME : {                                \
        VM_ARGUMENT_REAL(a_)                       \
        sp = PushReal(sp, true, a_ OPERATOR e->k); \
        e += 3;                                    \
        VM_NEXT();                                 \
    }
    VM_ARGUMENT_ARITH_ENTRY(add, +)
    VM_ARGUMENT_ARITH_ENTRY(sub, -)
    VM_ARGUMENT_ARITH_ENTRY(mul, *)
#undef VM_ARGUMENT_ARITH_ENTRY
    VM_STACK_STEP_ENTRY(k_elem_push, PushElement)
    VM_STACK_STEP_ENTRY(k_elem_pop, PopElement)
    VM_STACK_STEP_ENTRY(k_elem_arith_store, ArithStoreElementStep)
    VM_STACK_STEP_ENTRY(k_id, kIdSteps[e->kind - VMK_ID_PUSH])
    VM_STACK_STEP_ENTRY_OR(k_xv_arith, kStackArithSteps[e->step], k_pushvar)
k_elem_update:
    if (!UpdateElement(ctx, e)) goto k_generic;
    e = ops + e->next;
    VM_NEXT();

// A stored float field of self moved by a real user variable of self (x +=
// hspeed), the kind the decoder chose by the classes: both found at their
// places, the field written as OperandStoreField writes it. Anything else
// (no self, the variable missing or not a real) takes the general entry.
k_fs_add : {
    CInstance* const self_ = ctx->self;
    if (self_ == nullptr) [[unlikely]]
        goto k_append_v;
    const SVariableSlot* const by_ = HintedSlot(self_->i_variables.Any(), e->idB, const_cast<uint16_t*>(&e->placeB));
    if (by_ == nullptr || by_->value.Kind() != VALUE_REAL) [[unlikely]]
        goto k_append_v;
    float* const field_ = FieldOf(self_, e->placeA);
    StoreFieldOf(self_, field_, static_cast<float>(static_cast<double>(*field_) + by_->value.real),
                 e->classA == VMV_FIELD_MOVE);
    e += 4;
    VM_NEXT();
}

// A user variable of self updated with a constant added (vy += 0.5): the
// variable's slot found at its place; anything else takes the general entry.
k_sk_update_add : {
    CInstance* const self_ = ctx->self;
    if (self_ == nullptr) [[unlikely]]
        goto k_vk_update_add;
    slot = HintedSlot(self_->i_variables.Any(), e->idA, const_cast<uint16_t*>(&e->placeA));
    if (slot == nullptr || slot->value.Kind() != VALUE_REAL) [[unlikely]]
        goto k_vk_update_add;
    slot->value.real += e->k;
    slot->value.kind = VALUE_REAL;  // as the general entry writes it
    e += 4;
    VM_NEXT();
}

// The entries of plain locals (the decoder chose the kind by the classes):
// each local in its slot of the frame (VM_LOCAL_SLOT).
#define VM_LOCAL_CMP_BRANCH_ENTRY(NAME, OP, HOLDS) VM_COMPARE_BRANCH_ENTRY(lk_##NAME, VM_READ_LOCAL, e->k, HOLDS)
    VM_EACH_COMPARISON(VM_LOCAL_CMP_BRANCH_ENTRY)
#undef VM_LOCAL_CMP_BRANCH_ENTRY
#undef VM_COMPARE_BRANCH_ENTRY
k_lk_update_add : {
    // A += K.
    VM_LOCAL_SLOT(a_, e->placeA)
    a_->value.real += e->k;
    a_->value.kind = VALUE_REAL;  // as the general entry writes it
    e += 4;
    VM_NEXT();
}
k_ll_add : {
    // A += B (A = A + B) of two reals; texts take the general entry.
    SVariableSlot* const a_ = LocalAt(ctx, e->placeA);
    const SVariableSlot* const b_ = LocalAt(ctx, e->placeB);
    if (a_->value.Kind() != VALUE_REAL || b_->value.Kind() != VALUE_REAL) [[unlikely]]
        goto k_append_v;
    a_->value.real += b_->value.real;
    a_->value.kind = VALUE_REAL;
    e += 4;
    VM_NEXT();
}
k_cmp_push : {
    const int holds_ = kCompareSteps[e->step](ctx, e);
    if (holds_ < 0) goto k_generic;
    sp -= 4;
    VM_Store(sp, static_cast<int32_t>(holds_));
    e = ops + e->next;
    VM_NEXT();
}
k_cmp_store : {
    // A kept comparison stored: the real 1 or 0 (nothing changes on the way to the general path).
    const int holds_ = kCompareSteps[e->step](ctx, e);
    if (holds_ < 0 || !StoreComparison(ctx, e, holds_)) goto k_generic;
    e = ops + e->next;
    VM_NEXT();
}
k_store_reals:
    // The entry after the step, or the one that leaves it to the general path.
    e = kStoreSteps[e->step](ctx, e);
    VM_NEXT();
k_step_miss:
    e = ctx->stepMissed;
    goto k_generic;
// Two kept comparisons (the second at this entry's next, the logic entry at
// the second's), or two booleans, combined; then the branch.
k_compound_branch : {
    const int first_ = kCompareSteps[e->step](ctx, e);
    const int second_ = first_ < 0 ? -1 : kCompareSteps[ops[e->next].step](ctx, ops + e->next);
    if (second_ < 0) goto k_generic;
    e = ops + ops[e->next].next;
    VM_COUNT_BRANCH_AT(1, VM_LogicOfOutcomes(e->op, first_, second_))
}
k_logic_branch : {
    const bool holds_ = VM_Logic(e->op, VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp));
    sp += 8;
    VM_COUNT_BRANCH_AT(1, holds_)
}
k_count_branch : {
    // A repeat loop's counter moved on; its bt taken while it is above zero.
    const int32_t n_ = static_cast<int32_t>(VM_Load<uint32_t>(sp) + static_cast<uint32_t>(e->raw));
    VM_Store(sp, n_);
    const VMOp* const br_ = e + 4;
    e = n_ > 0 ? ops + br_->target : e + 5;
    VM_COUNT_BRANCH_AND_NEXT(br_)
}
k_switch : {
    // The constant cases of a switch: the first whose seq holds is found by
    // a search and its bt taken; none goes on past the last case.
    const SValue v_ = VM_Load<SValue>(sp);
    if (v_.Kind() != VALUE_REAL) goto k_generic;
    const int32_t case_ = VM_SwitchCase(*reinterpret_cast<const VMSwitchTable*>(e->raw), v_.real);
    if (case_ < 0) {
        e = ops + e->next;
        VM_NEXT();
    }
    const VMOp* const br_ = e + 4 * case_ + 3;
    e = ops + br_->target;
    VM_COUNT_BRANCH_AND_NEXT(br_)
}
k_popz:
    // A value dropped (a call's result, most often).
    if (!PopzFast(e->w, sp)) goto k_generic;
    ++e;
    VM_NEXT();
#undef VM_ARGUMENT_REAL
#undef VM_REAL_HOLDS_LT
#undef VM_REAL_HOLDS_LE
#undef VM_REAL_HOLDS_EQ
#undef VM_REAL_HOLDS_NE
#undef VM_REAL_HOLDS_GE
#undef VM_REAL_HOLDS_GT
#undef VM_EACH_COMPARISON
#undef VM_CONSTANT_CMP_BRANCH

done:
    vm->argumentCount = savedCount;
    Text_DropSpare();
    // The result slot holds nothing unless this run takes a value (a pass's
    // next run starts only once the last one's value is released).
    takeResult = takeResult && sp < top() && result;
    if (takeResult) {
        // The value that ret (or an expression) left on top.
        SValue_Release(result);
        *result = VM_Load<SValue>(sp);
        sp += 16;
    }
    // An event pass's run that finished goes on with the pass's next
    // instance, when there is one, in the same run loop.
    // Nothing ran since the run loop last brought its run form up to date,
    // and the code starts with its first entry.
    if (ctx->pass != nullptr && !ctx->stopped && ctx->pass->Next(result, takeResult)) {
        sp = ctx->framePointer;
        takeResult = true;
        returned = false;
        e = ops;
        dispatch = kinds;
        VM_NEXT();
    }
    // Anything else left on the stack of a verified code is released by
    // ReleaseLeftovers; a stopped run may leave plain items, which need none.
}
#undef VM_RUN_ENTRY
#undef VM_CHECKED_ENTRY
#undef VM_DEBUG_ENTRY
#undef VM_DEBUG_CHECK
#undef VM_DEBUG_OWN
#undef VM_INLINE_ENTRY
#undef VM_INLINE_OWN
#undef VM_INLINE_FRAME
#undef VM_INLINE_END
#undef VM_INLINE_RET
#undef VM_INLINE_PUSHVAR
#undef VM_INLINE_BUILTIN
#undef VM_RETURN
#undef VM_LEAVE_INLINE
#undef VM_ENTER_INLINE
#undef VM_AFTER_BUILTIN
#undef VM_STACK_STEP_ENTRY
#undef VM_LOCAL_SLOT
#undef VM_READ_FIELD
#undef VM_READ_LOCAL
#undef VM_READ_FIELD_ARGUMENT
#undef VM_SYNC
#undef VM_NEXT
#undef VM_COUNT_BRANCH_AND_NEXT
#undef VM_COUNT_BRANCH_THEN
#undef VM_COUNT_BRANCH_AT

uint8_t* VM_Step(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    if ((w & 0xffff) == kVMBreakArrayCheck) {
        int32_t index = VM_Load<int32_t>(sp);
        if (index < 0)
            VM_Fail(ctx, "Array index must be +'ve");
        else if (index >= kArrayRowStride)
            VM_Fail(ctx, "Array index must be < %d", kArrayRowStride);
    }
    // A debugger stop (bits 0-15 zero) waits for the debugger link, which
    // this build does not have; any other value does nothing.
    return sp;
}

namespace {

// Runs what RunNative does not run in line: a builtin while the profiler or
// the trace is on (its marker and line around the call), an extension
// function, an unknown id (which stops the run: false).
[[gnu::noinline]] bool RunNativeMarked(int32_t id, int n, SValue* args, SValue* result, SVMContext* ctx) {
    if (id < FUNCTION_ID_SCRIPT_BASE) {
        const SBuiltinFunction* f = Code_Function_Get(id);
        if (f == nullptr) {
            VM_Fail(ctx, "call to non-existent function %d", id);
            return false;
        }
        if (ctx->vm->trace && DebugConsole) DebugConsole->Output("func call = %s\n", f->name);
        const CProfileScope marker(PROFILE_BUILTIN, id);
        Code_Function_Call(f, result, ctx->self, ctx->other, n, args);
    } else if (s_scripts.host == nullptr ||
               !s_scripts.host->CallExtension(id - FUNCTION_ID_EXTENSION_BASE, n, args, result)) {
        VM_Fail(ctx, "call to non-existent extension function %d", id - FUNCTION_ID_EXTENSION_BASE);
    }
    return true;
}

// Runs builtin or extension function id on the n arguments at args (the
// first on top of the stack), then releases them as the routine left them:
// the result takes their place, which ends at the stack's top item (top).
// An unknown id stops the run and leaves the stack as it is. A builtin runs
// in line while the profiler and the trace are off (one test each).
inline uint8_t* RunNative(int32_t id, int n, uint8_t* top, SValue* args, SVMContext* ctx) {
    SValue result;
    result.i64 = 0;
    result.kind = VALUE_REAL;
    const SBuiltinFunction* f = Code_Function_Entry(id);
    if (f != nullptr && !g_ProfilerActive && !ctx->vm->trace) [[likely]]
        Code_Function_Run(f, &result, ctx->self, ctx->other, n, args);
    else if (!RunNativeMarked(id, n, args, &result, ctx)) [[unlikely]]
        return top;
    ctx->vm->current = ctx;
    // The items are left behind: only a text or an array has a block to
    // release (reals alone, the usual arguments, are told by one test).
    if (n > 16 || (SlotKinds(args, n) & kValueKindMask) != VALUE_REAL) [[unlikely]]
        for (int k = 0; k < n; ++k)
            if (Owns(args[k].kind)) SValue_Release(&args[k]);
    top += 16 * n - 16;
    VM_Store(top, result);
    return top;
}

// More than 16 arguments that are not aligned for values: they move into a
// block of their own.
[[gnu::noinline]] uint8_t* CallNativeMoved(int32_t id, int n, uint8_t* sp, SVMContext* ctx) {
    std::vector<SValue> args(static_cast<size_t>(n));
    std::memcpy(static_cast<void*>(args.data()), sp, 16 * static_cast<size_t>(n));
    return RunNative(id, n, sp, args.data(), ctx);
}

// The n (at most 16) arguments on top, as a routine reads them: where they
// lie, or, misaligned (stack items are only 4-byte aligned: below a 4-byte
// item, such as a repeat loop's counter, a value is not 8-byte aligned),
// copied to the aligned block `moved` first.
inline SValue* AlignedArguments(uint8_t* sp, int n, SValue (&moved)[16]) {
    if ((reinterpret_cast<uintptr_t>(sp) & (alignof(SValue) - 1)) == 0) [[likely]]
        return reinterpret_cast<SValue*>(sp);
    CopyItems(moved, sp, n);
    return moved;
}

// Builtins and extension functions, with the n arguments on top: they are
// read where they lie (AlignedArguments).
__attribute__((noinline)) uint8_t* CallNative(int32_t id, int n, uint8_t* sp, SVMContext* ctx) {
    if (n > 16 && (reinterpret_cast<uintptr_t>(sp) & (alignof(SValue) - 1)) != 0) [[unlikely]]
        return CallNativeMoved(id, n, sp, ctx);
    SValue moved[16];
    return RunNative(id, n, sp, AlignedArguments(sp, n, moved), ctx);
}

// script_execute hands a script the first 15 of any more arguments it is
// given and releases the rest (the first argument is on top, so the rest lie
// below the ones kept, which move down over them).
[[gnu::noinline]] uint8_t* DropExtraArguments(uint8_t* sp, int n) {
    constexpr int keep = kScriptExecuteMaxArguments;
    for (int k = keep; k < n; ++k) VM_FreeItem(VMT_VAR, sp + 16 * k);
    uint8_t* const kept = sp + 16 * (n - keep);
    std::memmove(kept, sp, 16 * keep);
    return kept;
}

uint8_t* DoCall(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    if (VM_Type1(w) != VMT_INT) {
        VM_Fail(ctx, "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t id = VM_Load<int32_t>(operand);
    int n = static_cast<int>(w & 0xffff);

    if (id < 100000 || id >= 500000) return CallNative(id, n, sp, ctx);

    // Scripts.
    if (id == 499999) {
        if (n == 0) {
            VM_Fail(ctx, "%s", kCodeWrongArgumentCount);
            return sp;
        }
        SValue first = VM_Load<SValue>(sp);
        const uint32_t kind = first.Kind();
        if (kind != VALUE_REAL && kind != VALUE_INT64 && kind != VALUE_INT32) {
            // A stopped run leaves only plain items: the arguments go now.
            for (int k = 0; k < n; ++k) VM_FreeItem(VMT_VAR, sp + 16 * k);
            VM_Fail(ctx, "%s", kScriptExecuteWrongType);
            return sp;
        }
        const int32_t index = Arg_GetInt32(&first, 0);
        sp += 16;
        --n;
        id = 100000 + index;
        if (n > kScriptExecuteMaxArguments) sp = DropExtraArguments(sp, n), n = kScriptExecuteMaxArguments;
    }
    return EnterScript(ctx, sp, id, n).sp;
}

// A call entry that remembers its script keeps the code in raw and the
// forms' value it was found under in scopeB and idB (unused by calls).
static_assert(offsetof(VMOp, idB) == offsetof(VMOp, scopeB) + 4);
inline uint64_t CallForms(const VMOp* call) {
    return uint64_t{static_cast<uint32_t>(call->scopeB)} | uint64_t{static_cast<uint32_t>(call->idB)} << 32;
}
inline void SetCallForms(VMOp* call, uint64_t forms) {
    call->scopeB = static_cast<int32_t>(static_cast<uint32_t>(forms));
    call->idB = static_cast<int32_t>(static_cast<uint32_t>(forms >> 32));
}

// Ends a script call that finds no room for the callee's frame and stack:
// the run stops.
[[gnu::noinline]] void CallOverflow(SVMContext* ctx) {
    ShowStackOverflow(ctx->name);
    ctx->stopped = true;
    ctx->pc = ctx->codeSize;
}

// The script a call asks the host for, with the n arguments on top: its
// code checked, room made for its frame and stack (sp moves when the stack
// grows), its run form current, and the call entry (when given) made to
// remember it. A call that ends here (no such script, an empty or malformed
// code, no room) gives no code and the stack as it leaves it.
struct SVMCallee {
    CCode* code;
    uint8_t* sp;
};
[[gnu::noinline]] SVMCallee FindCallee(SVMContext* ctx, uint8_t* sp, int32_t id, int n, VMOp* call) {
    CVirtualMachine& vm = *ctx->vm;
    CCode* code = nullptr;
    const char* scriptName = nullptr;
    if (n > 16 || s_scripts.host == nullptr || !s_scripts.host->GetScript(id - 100000, &code, &scriptName)) {
        for (int k = 0; k < n; ++k) VM_FreeItem(VMT_VAR, sp + 16 * k);
        if (n > 16)
            VM_Fail(ctx, "call of a script with %d arguments: a script takes at most 16\n", n);
        else
            VM_Fail(ctx, "call to non-existent script\n");
        return {nullptr, sp};
    }
    VMBuffer* buffer = code ? code->m_pBytecode : nullptr;
    if (buffer == nullptr || buffer->m_size <= 0) {
        for (int k = 0; k < n; ++k) VM_FreeItem(VMT_VAR, sp + 16 * k);
        SValue result;
        result.i64 = 0;
        result.kind = VALUE_REAL;
        sp += 16 * n - 16;
        VM_Store(sp, result);
        return {nullptr, sp};
    }
    if (buffer->m_maxStack < 0) {
        char err[256];
        if (!VM_Verify(buffer, err, sizeof err)) {
            VM_Fail(ctx, "Malformed code %s: %s", code->m_pName ? code->m_pName : "", err);
            return {nullptr, sp};
        }
    }
    uint8_t* const grown = EnsureStack(ctx, sp, kFrameSize + buffer->m_maxStack);
    if (grown == nullptr) {
        CallOverflow(ctx);
        return {nullptr, sp};
    }
    if (vm.trace && DebugConsole) DebugConsole->Output("script call = %s\n", scriptName ? scriptName : "");
    VM_Decoded(buffer);
    // Traced calls ask every time. A call that remembers a script that may
    // run inline becomes a call of that kind: under the forms' value the
    // entry keeps, the script's run form keeps its kinds.
    if (call != nullptr) call->kind = VMK_CALL;
    if (call != nullptr && !vm.trace) {
        call->raw = reinterpret_cast<int64_t>(code);
        SetCallForms(call, g_VMForms);
        // It reads its arguments where the call leaves them, so none past them.
        if (buffer->m_decoded->inlineCalls && buffer->m_decoded->argumentsNamed <= n) call->kind = VMK_CALL_INLINE;
    }
    return {code, grown};
}

// The context's fields of the running code, switched to a script's.
VM_HOT inline void SwitchToCode(SVMContext* ctx, const CCode* code) {
    VMBuffer* const buffer = code->m_pBytecode;
    ctx->code = buffer->m_pBuffer;
    ctx->codeSize = buffer->m_size;
    ctx->codeBuffer = buffer;
    ctx->debug = code->m_pDebug;
    ctx->source = code->m_pVMSource;
    ctx->name = code->m_pName;
}

// The caller's place in a call frame at framePos: the forms' value its run
// form holds under, where its return goes on, its argument count and slots
// in use, its frame, with-chain and locals block.
VM_HOT inline void PutCallerLinks(SVMContext* ctx, uint8_t* framePos, uint64_t forms, const VMOp* callerOps,
                                  const VMOp* returnAt) {
    VM_FRAME_PUT(framePos, forms, forms);
    VM_FRAME_PUT(framePos, returnOps, callerOps);
    VM_FRAME_PUT(framePos, returnAt, returnAt);
    std::memcpy(framePos + offsetof(SVMCallFrame, argumentCount), &ctx->vm->argumentCount, 8);
    VM_FRAME_PUT(framePos, callerFrame, static_cast<int32_t>(ctx->framePointer - framePos));
    VM_FRAME_PUT(framePos, callerWithChain, ctx->withChain);
    std::memcpy(framePos + offsetof(SVMCallFrame, locals),
                reinterpret_cast<const uint8_t*>(ctx) + offsetof(SVMContext, locals), kCallerBlock);
}
// The locals of a code entered as a call: a framed code's in a frame of its
// own, another's in a list of its own, none for a code that names none.
VM_HOT inline void EnterLocals(SVMContext* ctx, const VMDecoded* decoded) {
    if (decoded->usesLocals) [[unlikely]] {
        ctx->frame = decoded->framed ? ctx->vm->PushFrame(decoded->frameIds, decoded->frameKey) : nullptr;
        ctx->locals = decoded->framed ? nullptr : ctx->vm->PushLocals();
    } else {
        ctx->frame = nullptr;
        ctx->locals = nullptr;
    }
}

// The n arguments at args (the first at args) moved into the machine's
// argument slots for a script frame at framePos, which keeps the caller's
// slots in use (their count and slots in use are kept already) and records
// the block it saved, which its leave restores. The arguments may be the
// frame's last n saved slots (a call's, on the stack): when the caller's
// slots would reach them, they are put aside first.
[[gnu::always_inline]] inline void MoveArgumentsIn(CVirtualMachine& vm, uint8_t* framePos, const uint8_t* args, int n) {
    uint8_t* saved = framePos + offsetof(SVMCallFrame, arguments);
    SValue* const slots = vm.arguments;
    const int used = vm.argumentsUsed;
    if (used <= kTwoSlots && n <= kTwoSlots) [[likely]] {
        // The caller's first two slots (real 0 past those in use) stay below
        // the arguments, which the frame overlays only from its last slot
        // back: kTwoSlots + n <= 16.
        CopyTwoItems(saved, slots);
        SetTwoItems(slots, args, n);
        VM_FRAME_PUT(framePos, savedSlots, kTwoSlots);
    } else if (used <= kFewSlots && n <= kFewSlots) {
        // The same with the first few slots: kFewSlots + n <= 16.
        CopyFewItems(saved, slots);
        SetFewItems(slots, args, n);
        VM_FRAME_PUT(framePos, savedSlots, kFewSlots);
    } else if (used + n <= 16) {
        CopyItems(saved, slots, used);
        CopyItems(slots, args, n);
        // The slots past the arguments become real 0 (all bytes zero).
        if (used > n) ClearItems(slots + n, used - n);
        VM_FRAME_PUT(framePos, savedSlots, used);
    } else {
        SValue aside[16];
        std::memcpy(static_cast<void*>(aside), args, 16 * static_cast<size_t>(n));
        CopyItems(saved, slots, used);
        std::memcpy(static_cast<void*>(slots), aside, 16 * static_cast<size_t>(n));
        if (used > n) ClearItems(slots + n, used - n);
        VM_FRAME_PUT(framePos, savedSlots, used);
    }
    vm.argumentsUsed = n;
}

// Calls script id - 100000 with the n arguments on top: the arguments move
// into the argument slots, a frame replaces them, and the context switches
// to the script's code (its program counter 0). A call entry of the run form
// (call, when given) keeps the script the host gave it for the rest of the
// outermost run. callerOps (given with call) is the caller's run form, whose
// entry after the call (never fused) the return goes on with. Gives the
// stack pointer, and the callee's first entry once it is entered (null
// when the call ended without entering it).
VM_HOT inline SVMEntered EnterScript(SVMContext* ctx, uint8_t* sp, int32_t id, int n, VMOp* call,
                                     const VMOp* callerOps) {
    CVirtualMachine& vm = *ctx->vm;
    CCode* code;
    // What the frame keeps of the forms' value: the value under which the
    // caller's run form was current (the run loop found it again after
    // anything out of line), when nothing ran since; 0 when the host was
    // asked (which may run anything).
    uint64_t forms;
    if (call != nullptr && CallForms(call) == g_VMForms) [[likely]] {
        // The entry remembered the script with its code checked and its run
        // form current (never while calls are traced): under the same value
        // they still are.
        code = reinterpret_cast<CCode*>(call->raw);
        uint8_t* const grown = EnsureStack(ctx, sp, kFrameSize + code->m_pBytecode->m_maxStack);
        if (grown == nullptr) [[unlikely]] {
            CallOverflow(ctx);
            return {sp, nullptr};
        }
        sp = grown;
        forms = g_VMForms;
    } else {
        const SVMCallee callee = FindCallee(ctx, sp, id, n, call);
        if (callee.code == nullptr) return {callee.sp, nullptr};
        code = callee.code;
        sp = callee.sp;
        forms = 0;
    }
    VMBuffer* const buffer = code->m_pBytecode;
    uint8_t* framePos = sp + 16 * n - kFrameSize;
    // Read only while the value is trusted, which takes a call entry.
    PutCallerLinks(ctx, framePos, forms, callerOps,
                   reinterpret_cast<const VMOp*>(reinterpret_cast<uintptr_t>(call) + sizeof(VMOp)));
    // The arguments (the first on top) move into the slots; the frame, which
    // overlays them (they are its last n saved slots), keeps the caller's
    // slots in use.
    MoveArgumentsIn(vm, framePos, sp, n);

    ctx->pc = 0;
    SwitchToCode(ctx, code);
    ctx->framePointer = framePos;
    ctx->withChain = 0;
    vm.argumentCount = n;
    ctx->callDepth++;
    if (g_ProfilerActive) [[unlikely]] {
        if (code->m_index < 0 && code->m_profileId < 0) code->m_profileId = Profile_NamedCodeId(code->m_pName);
        g_ProfilerMarkers->Begin(PROFILE_CODE, code->m_index >= 0 ? code->m_index : code->m_profileId);
    }
    // The local list last: little is left to hold across it. The run form
    // is read here, where it is used (nothing above changes it).
    const VMDecoded* const decoded = buffer->m_decoded;
    const VMOp* const entry = decoded->ops.data();
    EnterLocals(ctx, decoded);
    return {framePos, entry};
}

// A builtin or an extension function called by a call entry, on the
// arguments where they lie (CallNative). When the call ran no code that
// changed a run form (g_VMForms) and left the run at the entry after the
// call (it did not stop the run), the caller goes on at that entry as its
// run form stands: that entry is given (a script's first entry, at offset
// 0, is never the one after a call). The running code stays the same: a
// builtin runs code in runs of its own, and a script running inline makes
// only calls of plain builtins so (InlineBuiltin). A call whose result a store
// follows (VMK_CALL_STORE) then stores a real result as the store's entry
// would, and gives the entry after the store; anything else is left to the
// store's entry. Otherwise the caller finds its place again (null).
VM_HOT inline SVMEntered CallBuiltin(SVMContext* ctx, uint8_t* sp, const VMOp* call) {
    const uint64_t forms = g_VMForms;
    sp = CallNative(call->idA, call->scopeA, sp, ctx);
    if (g_VMForms != forms || ctx->pc != call[1].at) [[unlikely]]
        return {sp, nullptr};
    if (call->kind == VMK_CALL_STORE && !ctx->vm->debugChecks) {
        const SValue result = VM_Load<SValue>(sp);
        if (result.kind == VALUE_REAL && OperandStoreReal(ctx, OperandB(call), result.real)) return {sp + 16, call + 2};
    }
    return {sp, call + 1};
}

// Begins a perform as RunHandler and CEvent::Execute begin it: the event
// globals, `before` now, become `now`, the depth grows, the relative flag is
// off, and the code runs as inside the calling builtin (whose name value
// errors give). Gives what the event frame keeps to end it (LeaveEventFrame).
VM_HOT inline SVMEventFrameKeep BeginPerform(int32_t builtin, const SEventGlobals& before, const SEventGlobals& now) {
    const SEventRunView& run = g_WorldAccess->EventRun();
    const SVMEventFrameKeep kept{{before.object, before.type, before.number, *run.relative}, g_CurrentBuiltin};
    ++*run.depth;
    *run.event = now;
    *run.relative = false;
    g_CurrentBuiltin = Code_Function_Entry(builtin);
    *s_scripts.errorPending = false;  // as every run of an event begins (Code_ClearErrorPending)
    return kept;
}
// An event frame at framePos keeps what the perform changed.
inline void PutEventKeep(uint8_t* framePos, const SVMEventFrameKeep& kept) {
    VM_FRAME_PUT(framePos, savedSlots, kVMEventFrame);
    std::memcpy(framePos + offsetof(SVMCallFrame, arguments), &kept, sizeof kept);
}
// Begins the perform of a handler's code (BeginPerform) as a frame of the
// running code (an event frame) at `top` (the caller's stack past the call's
// arguments, with room for the frame and the code's stack). The frame's slot
// block (which saves no slots: the argument slots and count are the
// caller's, as an event that code performs finds them) keeps what the
// perform changed; self and other stay the caller's; the code gets its own
// locals and no with-loop. Gives what EnterCall gives.
VM_HOT inline SVMEntered BeginEventFrame(SVMContext* ctx, uint8_t* top, const VMOp* call, const VMOp* callerOps,
                                         uint64_t forms, const CCode* code, const VMDecoded* decoded,
                                         const SEventGlobals& before, const SEventGlobals& now) {
    const SVMEventFrameKeep kept = BeginPerform(call->idA, before, now);
    uint8_t* const framePos = top - kFrameSize;
    PutCallerLinks(ctx, framePos, forms, callerOps, call + 1);
    PutEventKeep(framePos, kept);
    ctx->pc = 0;
    SwitchToCode(ctx, code);
    ctx->framePointer = framePos;
    ctx->withChain = 0;
    ctx->callDepth++;
    EnterLocals(ctx, decoded);
    return {framePos, decoded->ops.data()};
}

// A call entry of an event builtin keeps the handler the world found last
// (FindInherited, FindHandler): the code in raw, the object it was found in
// in onFail, what it was found for in target, placeA and onHold (see each),
// and in scopeB and idB the forms' value it holds under (0: nothing kept),
// as a script call keeps its script. Fields a call entry has no other use
// for. What was checked when it was kept (the call's argument count, the
// builtin's routine, the trace, the handler's run form) holds under the
// same forms' value; the debugger's checks and the profiler may have come
// on since.
inline uint64_t InheritedForms(const VMOp* call) { return CallForms(call); }
inline void SetInheritedForms(VMOp* call, uint64_t forms) { SetCallForms(call, forms); }
inline void KeepHandler(VMOp* call, const CCode* code, int32_t foundIn, int32_t object, int32_t type, int32_t number) {
    call->raw = reinterpret_cast<int64_t>(code);
    call->onFail = foundIn;
    call->target = object;
    call->onHold = number;
    call->placeA = static_cast<uint16_t>(type);
    SetInheritedForms(call, g_VMForms);
}
// Whether a call entry's kept handler may run now, for the event of
// (object, type, number).
inline bool KeptHandlerHolds(const SVMContext* ctx, const VMOp* call, uint64_t forms, int32_t object, int32_t type,
                             int32_t number) {
    const SEventRunView& run = g_WorldAccess->EventRun();
    return InheritedForms(call) == forms && !(ctx->vm->debugChecks | g_ProfilerActive) && *run.newRoom == -1 &&
           *run.depth < kEventDepthLimit && g_VMEnabled && call->target == object && call->onHold == number &&
           call->placeA == type;
}
// Whether a call of an event builtin (of `routine`) may enter a handler
// found anew: the builtin's routine, without arguments left over, no
// trace, no debugger's checks, no profiler.
inline bool MayEnterHandler(const SVMContext* ctx, const VMOp* call, BuiltinFn routine) {
    const CVirtualMachine& vm = *ctx->vm;
    const SBuiltinFunction* f = Code_Function_Entry(call->idA);
    return f != nullptr && f->routine == routine && call->scopeA == f->argumentCount && !vm.trace && !vm.debugChecks &&
           !g_ProfilerActive;
}

// event_inherited() entered as a call of the parent's handler in an event
// frame (BeginEventFrame), with what a perform of its own would see: the
// event's type and number, the object the handler was found in. Its end,
// exit and return leave the frame with real 0 (the builtin's result), and a
// stop inside it ends it alone (UnwindStopped): as with the run of its own
// that the builtin makes. Anything else (no handler to run so, the trace,
// the debugger's checks, the profiler, a stack that cannot grow) calls the
// builtin. The entry keeps the running event's object, type and number.
// Gives what EnterCall gives.
[[gnu::noinline]] SVMEntered EnterInherited(SVMContext* ctx, uint8_t* sp, VMOp* call, const VMOp* callerOps) {
    // The caller's run form and entry hold under the forms' value of now.
    const uint64_t forms = g_VMForms;
    const SEventGlobals current = *g_WorldAccess->EventRun().event;
    CCode* code;
    int32_t foundIn;
    const VMDecoded* decoded;
    if (KeptHandlerHolds(ctx, call, forms, current.object, current.type, current.number)) [[likely]] {
        code = reinterpret_cast<CCode*>(call->raw);
        foundIn = call->onFail;
        decoded = code->m_pBytecode->m_decoded;
    } else {
        call->kind = VMK_CALL;
        if (!MayEnterHandler(ctx, call, s_scripts.inheritedRoutine)) [[unlikely]]
            return {CallNative(call->idA, call->scopeA, sp, ctx), nullptr};
        code = g_WorldAccess->FindInherited(ctx->self, &foundIn);
        if (code == nullptr) return {CallNative(call->idA, call->scopeA, sp, ctx), nullptr};
        // Kept under the forms' value after the code's run form was taken.
        decoded = VM_Decoded(code->m_pBytecode);
        KeepHandler(call, code, foundIn, current.object, current.type, current.number);
        // The next call of a handler that may run inline enters it so.
        call->kind = decoded->inlineCalls ? VMK_EVENT_INLINE : VMK_CALL;
    }
    uint8_t* const grown = EnsureStack(ctx, sp, kFrameSize + code->m_pBytecode->m_maxStack);
    if (grown == nullptr) return {CallNative(call->idA, call->scopeA, sp, ctx), nullptr};
    return BeginEventFrame(ctx, grown, call, callerOps, forms, code, decoded, current,
                           {foundIn, current.type, current.number});
}

// A whole real that an event builtin's argument gives as it rounds it, in
// a range no event's number leaves; false for anything else (the builtin
// then reads it).
inline bool WholeArgument(const uint8_t* item, int32_t* whole) {
    SValue v;
    std::memcpy(&v, item, sizeof v);
    if (v.Kind() != VALUE_REAL || !(v.real >= -65536.0 && v.real <= 65536.0)) return false;
    *whole = static_cast<int32_t>(v.real);
    return *whole == v.real;
}

// The event event_perform(type, number) or event_user(n) names by its
// arguments at sp, when they are whole reals (WholeArgument) of the
// builtin's count.
inline bool PerformedEvent(const VMOp* call, const uint8_t* sp, int32_t* type, int32_t* number) {
    if (call->idA == s_scripts.userId) {
        *type = s_scripts.userType;
        if (call->scopeA != 1 || !WholeArgument(sp, number)) return false;
        *number += s_scripts.userBase;
        return true;
    }
    return call->scopeA == 2 && WholeArgument(sp, type) && WholeArgument(sp + 16, number);
}

// event_perform(type, number) and event_user(n) entered as a call of the
// handler of self's object for the event, in an event frame
// (BeginEventFrame) as event_inherited's: the arguments (whole reals) go,
// and the event globals are the event's and the object its handler was
// found in. Anything else (other arguments, no self, no handler to run so,
// the trace, the debugger's checks, the profiler, a stack that cannot grow)
// calls the builtin. The entry keeps self's object and the event.
[[gnu::noinline]] SVMEntered EnterPerform(SVMContext* ctx, uint8_t* sp, VMOp* call, const VMOp* callerOps) {
    const bool user = call->idA == s_scripts.userId;
    int32_t type, number;
    if (!PerformedEvent(call, sp, &type, &number)) return CallBuiltin(ctx, sp, call);
    CInstance* const self = ctx->self;
    const uint64_t forms = g_VMForms;
    CCode* code;
    int32_t foundIn;
    const VMDecoded* decoded;
    if (self != nullptr && KeptHandlerHolds(ctx, call, forms, self->i_objindex, type, number)) [[likely]] {
        code = reinterpret_cast<CCode*>(call->raw);
        foundIn = call->onFail;
        decoded = code->m_pBytecode->m_decoded;
    } else {
        call->kind = VMK_CALL;
        if (self == nullptr || type < 0 || type > UINT16_MAX ||
            !MayEnterHandler(ctx, call, user ? s_scripts.userRoutine : s_scripts.performRoutine))
            return CallBuiltin(ctx, sp, call);
        code = g_WorldAccess->FindHandler(self, type, number, &foundIn);
        if (code == nullptr) return CallBuiltin(ctx, sp, call);
        decoded = VM_Decoded(code->m_pBytecode);
        KeepHandler(call, code, foundIn, self->i_objindex, type, number);
        call->kind = decoded->inlineCalls ? VMK_EVENT_INLINE : VMK_CALL;
    }
    // The arguments are reals: they go without a release.
    uint8_t* const grown = EnsureStack(ctx, sp + 16 * call->scopeA, kFrameSize + code->m_pBytecode->m_maxStack);
    if (grown == nullptr) return CallBuiltin(ctx, sp, call);
    return BeginEventFrame(ctx, grown, call, callerOps, forms, code, decoded, *g_WorldAccess->EventRun().event,
                           {foundIn, type, number});
}

// A call of event_inherited, event_perform or event_user whose entry keeps
// a handler whose run form may run inline (VMK_EVENT_INLINE), while what was
// checked when it was kept holds (KeptHandlerHolds, for the running event or
// for self's object and the event the arguments name): the handler's entries
// run in the caller's frame and context through the run loop's inline
// table, as a script called inline runs, with the caller's argument slots
// and count as they stand (the handler's locals in a frame of its own); the
// arguments (whole reals) go. The perform is begun (BeginPerform) and the
// event frame made only when the handler needs its frame (CompleteInline):
// the entries that run inline read no event global, depth or flag, and
// report nothing. Its end and ret leave real 0 (LeaveInlineEvent), as the
// event frame's leave does. Gives the caller's stack and the handler's
// first entry, or a null entry for a call that takes the frame's way
// (EnterEventCall). Room is made for the event frame.
[[gnu::noinline]] SVMStepped EnterEventInline(SVMContext* ctx, uint8_t* sp, const VMOp* call, const VMOp* callerOps) {
    if (call->idA == s_scripts.inheritedId) {
        const SEventGlobals current = *g_WorldAccess->EventRun().event;
        if (!KeptHandlerHolds(ctx, call, g_VMForms, current.object, current.type, current.number)) [[unlikely]]
            return {sp, nullptr};
    } else {
        int32_t type, number;
        if (!PerformedEvent(call, sp, &type, &number) || ctx->self == nullptr ||
            !KeptHandlerHolds(ctx, call, g_VMForms, ctx->self->i_objindex, type, number)) [[unlikely]]
            return {sp, nullptr};
    }
    const VMBuffer* const buffer = reinterpret_cast<const CCode*>(call->raw)->m_pBytecode;
    const VMDecoded* const decoded = buffer->m_decoded;
    const int32_t need = kFrameSize + buffer->m_maxStack;
    if (!StackHasRoom(ctx, sp, need)) [[unlikely]] {
        uint8_t* const grown = GrowStack(ctx, sp, need);
        if (grown == nullptr) return {sp, nullptr};
        sp = grown;
    }
    CVirtualMachine& vm = *ctx->vm;
    ctx->inlineCall = call;
    ctx->inlineOps = callerOps;
    ctx->inlineCode = ctx->code;
    ctx->code = buffer->m_pBuffer;
    // The arguments are reals: they go without a release.
    ctx->inlineTop = sp + 16 * call->scopeA;
    ctx->inlineKeeps = kVMInlineEvent;
    if (decoded->usesLocals) {
        ctx->inlineLocals = ctx->locals;
        ctx->inlineFrame = ctx->frame;
        ctx->locals = nullptr;
        ctx->frame = vm.PushFrame(decoded->frameIds, decoded->frameKey);
        ctx->inlineKeeps = kVMInlineEvent | kVMInlineFramed;
    }
    return {ctx->inlineTop, decoded->ops.data()};
}

// A call entry of an id in the event builtins' range: event_inherited,
// event_perform and event_user are entered; any other builtin is called.
// A call whose result a store follows (VMK_CALL_STORE) is called: its
// entry's fields are the store's. (Each way is a call of its own, which
// this one only chooses.)
[[gnu::noinline]] SVMEntered CallOtherBuiltin(SVMContext* ctx, uint8_t* sp, VMOp* call) {
    return CallBuiltin(ctx, sp, call);
}
inline SVMEntered EnterEventCall(SVMContext* ctx, uint8_t* sp, VMOp* call, const VMOp* callerOps) {
    if (call->kind != VMK_CALL_STORE) {
        if (call->idA == s_scripts.inheritedId) return EnterInherited(ctx, sp, call, callerOps);
        if (call->idA == s_scripts.performId || call->idA == s_scripts.userId)
            return EnterPerform(ctx, sp, call, callerOps);
    }
    return CallOtherBuiltin(ctx, sp, call);
}

// A call entry of a script running inline: a plain builtin's call (one
// plain on reals only with reals: SBuiltinFunction::plain) runs as
// CallBuiltin makes it, the script still inline, and gives the entry after
// it; such a call reports nothing and runs no code, so nothing looks for the
// script's frame meanwhile. Should the call still leave the run to find its place again,
// the frame is made then (null). Any other call (an argument of another
// kind too) is left to the frame's way (the call entry).
[[gnu::noinline]] SVMStepped InlineBuiltin(SVMContext* ctx, uint8_t* sp, const VMOp* call) {
    const SBuiltinFunction* f = Code_Function_Entry(call->idA);
    if (f == nullptr || f->plain == BUILTIN_NOT_PLAIN) [[unlikely]]
        return {sp, call};
    if (f->plain == BUILTIN_PLAIN_ON_REALS)
        for (int k = 0; k < call->scopeA; ++k)
            if (VM_Load<uint32_t>(sp + 16 * k + offsetof(SValue, kind)) != VALUE_REAL) [[unlikely]]
                return {sp, call};
    ctx->instructionOffset = call->at;
    ctx->pc = call[1].at;
    const SVMEntered done = CallBuiltin(ctx, sp, call);
    if (done.first != nullptr) [[likely]]
        return {done.sp, done.first};
    const bool stopped = ctx->stopped;
    sp = CompleteInline(ctx, done.sp, call + 1);
    if (stopped) ctx->pc = ctx->codeSize;
    return {sp, nullptr};
}

// A builtin's call entry (VMK_CALL_BUILTIN, VMK_CALL_STORE) run by
// CallBuiltin, which it gives the position of the call: the entry to go on
// at, or null when the run finds its place again.
[[gnu::noinline]] SVMStepped CallBuiltinAt(SVMContext* ctx, uint8_t* sp, const VMOp* call) {
    ctx->instructionOffset = call->at;
    ctx->pc = call[1].at;
    const SVMEntered done = CallBuiltin(ctx, sp, call);
    return {done.sp, ctx->vm->debugChecks ? nullptr : done.first};
}

// A builtin's call entry (VMK_CALL_BUILTIN, VMK_CALL_STORE) goes on after
// its call with the routine's result in the n arguments' place at sp, their
// blocks released as the routine left them at args (ReleaseArguments: a
// text's or an array's): a stored real result goes into its variable.
inline void ReleaseArguments(SValue* args, int n) {
    for (int k = 0; k < n; ++k)
        if (Owns(args[k].kind)) SValue_Release(&args[k]);
}
VM_HOT inline SVMStepped CalledBuiltin(SVMContext* ctx, uint8_t* sp, const VMOp* call, SValue* args,
                                       const SValue& result, uint32_t kinds) {
    const int n = call->scopeA;
    if (kinds != VALUE_REAL) [[unlikely]]
        ReleaseArguments(args, n);
    uint8_t* const top = sp + 16 * n - 16;
    if (call->kind == VMK_CALL_STORE && result.kind == VALUE_REAL && OperandStoreReal(ctx, OperandB(call), result.real))
        return {top + 16, call + 2};
    VM_Store(top, result);
    return {top, call + 1};
}

// The end of a builtin's call after which the run finds its place again
// (at the context's pc): the arguments go, released as the routine left
// them, and the result takes their place; null.
[[gnu::noinline]] SVMStepped CalledAway(uint8_t* sp, int n, SValue* args, const SValue& result) {
    ReleaseArguments(args, n);
    uint8_t* const top = sp + 16 * n - 16;
    VM_Store(top, result);
    return {top, nullptr};
}

// A builtin's call entry that is not plain run as CallBuiltinAt runs it,
// by CallBuiltinStep, with the builtin's entry f and its arguments (at most
// 16, as AlignedArguments gives them): the builtin is the current one for
// the call. An event builtin's call goes on at its own entry made a call
// entry (VMK_CALL) instead.
[[gnu::noinline]] SVMStepped CallBuiltinFull(SVMContext* ctx, uint8_t* sp, const VMOp* call, const SBuiltinFunction* f,
                                             SValue* args) {
    if (call->kind == VMK_CALL_BUILTIN && VM_EventFunctionId(call->idA)) [[unlikely]] {
        // An event builtin named since the entry was made: the entry becomes
        // a call entry, which may enter the handler, and runs again.
        const_cast<VMOp*>(call)->kind = VMK_CALL;
        return {sp, call};
    }
    const int n = call->scopeA;
    ctx->instructionOffset = call->at;
    ctx->pc = call[1].at;
    SValue result;
    result.i64 = 0;
    result.kind = VALUE_REAL;
    const uint64_t forms = g_VMForms;
    const SBuiltinFunction* const saved = g_CurrentBuiltin;
    g_CurrentBuiltin = f;
    f->routine(&result, ctx->self, ctx->other, n, args);
    g_CurrentBuiltin = saved;
    CVirtualMachine& vm = *ctx->vm;
    vm.current = ctx;
    if (g_VMForms != forms || ctx->pc != call[1].at || vm.debugChecks) [[unlikely]]
        return CalledAway(sp, n, args, result);
    return CalledBuiltin(ctx, sp, call, args, result, SlotKinds(args, n) & kValueKindMask);
}

// A builtin's call entry (VMK_CALL_BUILTIN, VMK_CALL_STORE) run in one step,
// as CallBuiltinAt runs it. A plain builtin (or one plain on reals only,
// given reals) reports nothing and runs no code: it runs on the arguments
// (AlignedArguments) without the call's position kept or the builtin made
// the current one, and its caller goes on after it (such a routine changes
// no code and no builtin, so the run stands where it was); any other
// builtin runs in CallBuiltinFull. An id outside the table, fewer
// arguments than the routine's count or more than 16, the trace, the
// profiler and the debugger's checks go to CallBuiltinAt.
SVMStepped CallBuiltinStep(SVMContext* ctx, uint8_t* sp, const VMOp* call) {
    const SBuiltinFunction* const f = Code_Function_Entry(call->idA);
    const int n = call->scopeA;
    const CVirtualMachine& vm = *ctx->vm;
    if (f == nullptr || n < f->argumentCount || n > 16 || vm.trace || vm.debugChecks || g_ProfilerActive) [[unlikely]]
        return CallBuiltinAt(ctx, sp, call);
    SValue moved[16];
    SValue* const args = AlignedArguments(sp, n, moved);
    if (f->plain != BUILTIN_PLAIN &&
        (f->plain != BUILTIN_PLAIN_ON_REALS || (SlotKinds(args, n) & kValueKindMask) != VALUE_REAL)) [[unlikely]]
        return CallBuiltinFull(ctx, sp, call, f, args);
    SValue result;
    result.i64 = 0;
    result.kind = VALUE_REAL;
    f->routine(&result, ctx->self, ctx->other, n, args);
    return CalledBuiltin(ctx, sp, call, args, result, SlotKinds(args, n) & kValueKindMask);
}

VM_HOT inline SVMEntered EnterCall(SVMContext* ctx, uint8_t* sp, VMOp* call, const VMOp* callerOps) {
    if (!VM_IsScriptId(call->idA)) {
        if (static_cast<uint32_t>(call->idA) - s_scripts.eventLow <= s_scripts.eventSpan) [[unlikely]]
            return EnterEventCall(ctx, sp, call, callerOps);
        return CallBuiltin(ctx, sp, call);
    }
    return EnterScript(ctx, sp, call->idA, call->scopeA, call, callerOps);
}

// The n arguments at sp, left off a value's alignment by a 4-byte item
// below them (a repeat loop's counter), moved down to the next place of
// 16-byte alignment below them: gives that place.
VM_HOT inline uint8_t* AlignArguments(uint8_t* sp, int n) {
    auto* const to =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(sp) - 16 * static_cast<uintptr_t>(n)) & ~uintptr_t{15});
    CopyItems(to, sp, n);
    return to;
}

// A script call run inline: of a script the call entry remembers (its code
// checked and its run form current under the forms' value the entry
// keeps) whose run form may run so (VMDecoded::inlineCalls) and names no
// argument past those the call gives (VMDecoded::argumentsNamed). The
// arguments stay where the caller pushed them (the first on top), where the
// machine's argumentBase points (moved down first when a 4-byte item below
// left them off a value's alignment); the caller's argument slots and
// counts stay as they are, and the script's entries run in the caller's
// frame and context (through the run loop's inline table), its stack
// below its arguments. Anything that needs the script's own frame (the
// general path, the pump, an entry of another kind) first has
// CompleteInline make the frame and the context a full call makes; the
// script's end and ret leave it directly (LeaveInline). Gives the stack
// below the arguments and the script's first entry, or a null entry for a
// call that takes the full way. Room is made for the full call's frame,
// which completion may need, below arguments that may have moved down.
[[gnu::always_inline]] inline SVMStepped EnterInline(SVMContext* ctx, uint8_t* sp, const VMOp* call,
                                                     const VMOp* callerOps) {
    CVirtualMachine& vm = *ctx->vm;
    const int n = call->scopeA;
    if (CallForms(call) != g_VMForms || vm.debugChecks || g_ProfilerActive) [[unlikely]]
        return {sp, nullptr};
    // Read before the stores below, which the compiler cannot tell apart from it.
    const VMBuffer* const callee = reinterpret_cast<const CCode*>(call->raw)->m_pBytecode;
    const VMDecoded* const decoded = callee->m_decoded;
    const VMOp* const first = decoded->ops.data();
    const int32_t need = kFrameSize + callee->m_maxStack + 16 * n + 16;
    if (!StackHasRoom(ctx, sp, need)) [[unlikely]] {
        // The block grown (the stack moves with it), or null when it cannot grow.
        uint8_t* const grown = GrowStack(ctx, sp, need);
        if (grown == nullptr) return {sp, nullptr};
        sp = grown;
    }
    ctx->inlineCall = call;
    ctx->inlineOps = callerOps;
    ctx->inlineCode = ctx->code;
    ctx->code = callee->m_pBuffer;
    ctx->inlineTop = sp + 16 * n;
    if ((reinterpret_cast<uintptr_t>(sp) & (alignof(SValue) - 1)) != 0) [[unlikely]]
        sp = AlignArguments(sp, n);
    vm.argumentBase = reinterpret_cast<SValue*>(sp);
    // The script's locals (a framed code's) in a frame of its own.
    if (decoded->usesLocals) {
        ctx->inlineLocals = ctx->locals;
        ctx->inlineFrame = ctx->frame;
        ctx->locals = nullptr;
        ctx->frame = vm.PushFrame(decoded->frameIds, decoded->frameKey);
        ctx->inlineKeeps = kVMInlineFramed;
    }
    return {sp, first};
}

// The local frame of a script run inline that has locals given back, and
// the caller's local list and frame (kVMInlineFramed): in line, since
// scripts with locals are as common as those without.
VM_HOT inline void LeaveInlineFrame(SVMContext* ctx) {
    ctx->inlineKeeps = 0;
    ctx->vm->PopFrame(ctx->frame);
    ctx->locals = ctx->inlineLocals;
    ctx->frame = ctx->inlineFrame;
}

// Ends an event handler run inline (EnterEventInline) at its end or its
// ret: a returned value is released, and the call's result is real 0, as
// the event frame's leave gives; the argument slots and count are the
// caller's still.
[[gnu::noinline]] SVMStepped LeaveInlineEvent(SVMContext* ctx, uint8_t* sp, bool ret) {
    if (ret) {
        SValue returned;
        std::memcpy(&returned, sp, sizeof returned);
        if (Owns(returned.kind)) SValue_Release(&returned);
    }
    if (ctx->inlineKeeps & kVMInlineFramed) LeaveInlineFrame(ctx);
    ctx->inlineKeeps = 0;
    ctx->code = ctx->inlineCode;
    const VMOp* const after = ctx->inlineCall + 1;
    ctx->inlineCall = nullptr;
    uint8_t* const top = ctx->inlineTop;
    if (after->kind == VMK_POPZ) return {top, after + 1};
    StoreRealItem(top - 16, 0);
    return {top - 16, after};
}

// Ends a script call run inline, at its end (nothing left of the script's on
// the stack) with real 0 or at its ret with the value on top: the arguments
// go, the argument slots are read from the machine's slots again, and the
// value goes on the caller's stack past the arguments. A call whose result
// the caller drops at once (a call as a statement) drops real 0 here. An
// event handler run inline ends by LeaveInlineEvent. Gives the caller's
// stack and the entry to go on at.
VM_HOT inline SVMStepped LeaveInline(SVMContext* ctx, uint8_t* sp, bool ret) {
    if (ctx->inlineKeeps & kVMInlineEvent) [[unlikely]]
        return LeaveInlineEvent(ctx, sp, ret);
    CVirtualMachine& vm = *ctx->vm;
    VMItem16 value = {};  // real 0
    if (ret) std::memcpy(&value, sp, 16);
    const VMOp* const call = ctx->inlineCall;
    // The arguments are as the caller pushed them (a write to a slot takes
    // the general path, which makes the frame first); most are reals.
    SValue* const args = vm.argumentBase;
    const int n = call->scopeA;
    if ((SlotKinds(args, n) & kValueKindMask) != VALUE_REAL) [[unlikely]]
        for (int k = 0; k < n; ++k)
            if (Owns(args[k].kind)) SValue_Free(&args[k]);
    vm.argumentBase = vm.arguments;
    if (ctx->inlineKeeps & kVMInlineFramed) LeaveInlineFrame(ctx);
    ctx->code = ctx->inlineCode;
    const VMOp* const after = call + 1;
    ctx->inlineCall = nullptr;
    uint8_t* const top = ctx->inlineTop;
    if (!ret && after->kind == VMK_POPZ) return {top, after + 1};
    std::memcpy(top - 16, &value, 16);
    return {top - 16, after};
}

// Gives a script call run inline, at entry `at` of its script, the frame and
// context of a full call (EnterScript), as if it had been called so: the
// arguments move into the slots, and the script's items on the stack move
// below the frame, which goes where a full call puts it; an event handler
// run inline (EnterEventInline), whose arguments are gone, gets the event
// frame, its perform begun then, as BeginEventFrame would have made it.
// Gives the stack pointer.
[[gnu::noinline]] uint8_t* CompleteInline(SVMContext* ctx, uint8_t* sp, const VMOp* at) {
    CVirtualMachine& vm = *ctx->vm;
    const VMOp* const call = ctx->inlineCall;
    const CCode* const code = reinterpret_cast<const CCode*>(call->raw);
    const uint8_t keeps = ctx->inlineKeeps;
    const int n = keeps & kVMInlineEvent ? 0 : call->scopeA;
    uint8_t* const frame = ctx->inlineTop - kFrameSize;
    // The arguments put aside first: the frame overlays where they lie.
    const auto* const args =
        keeps & kVMInlineEvent ? ctx->inlineTop : reinterpret_cast<const uint8_t*>(vm.argumentBase);
    SValue aside[16];
    std::memcpy(static_cast<void*>(aside), args, 16 * static_cast<size_t>(n));
    const auto items = static_cast<size_t>(args - sp);
    std::memmove(frame - items, sp, items);
    sp = frame - items;
    // The value the caller's run form and entry were current under.
    PutCallerLinks(ctx, frame, CallForms(call), ctx->inlineOps, call + 1);
    VM_FRAME_PUT(frame, code, ctx->inlineCode);
    VM_FRAME_PUT(frame, returnOffset, call[1].at);
    // The script's locals stay in its frame; the caller's go in the record.
    if (keeps & kVMInlineFramed) {
        VM_FRAME_PUT(frame, locals, ctx->inlineLocals);
        VM_FRAME_PUT(frame, frame, ctx->inlineFrame);
    } else {
        ctx->locals = nullptr;
        ctx->frame = nullptr;
    }
    ctx->inlineKeeps = 0;
    if (keeps & kVMInlineEvent) {
        // An event handler: its perform begins now, and the frame keeps what
        // it changed; the argument slots stay the caller's.
        const SEventGlobals before = *g_WorldAccess->EventRun().event;
        PutEventKeep(frame, BeginPerform(call->idA, before, {call->onFail, call->placeA, call->onHold}));
    } else {
        MoveArgumentsIn(vm, frame, reinterpret_cast<const uint8_t*>(aside), n);
        vm.argumentCount = n;
        vm.argumentBase = vm.arguments;
    }
    ctx->inlineCall = nullptr;
    ctx->pc = at->at;
    ctx->instructionOffset = at->at;
    SwitchToCode(ctx, code);
    ctx->framePointer = frame;
    ctx->withChain = 0;
    ctx->callDepth++;
    return sp;
}

uint8_t* PushRecord(SVMContext* ctx, uint8_t* sp, const SVMWithRecord& rec) {
    sp -= kVMWithRecordSize;
    SVMWithRecord r = rec;
    r.previous = ctx->withChain;
    VM_Store(sp, r);
    ctx->withChain = FromEnd(ctx, sp);
    return sp;
}

// The most instances a with gathers in the machine's list (kept between
// withs); more gather in a block of their own.
constexpr size_t kWithListKept = 1024;

uint8_t* DoPushEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx) {
    const int32_t s = VM_Load<int32_t>(sp);
    sp += 4;
    const int32_t target = ctx->instructionOffset + 4 * VM_BranchOffset(w);
    SVMWithRecord rec{ctx->self, ctx->other, nullptr, nullptr, 0, 0};
    auto skip = [&]() {
        sp = PushRecord(ctx, sp, rec);
        ctx->pc = target;
        return sp;
    };
    if (s == -7) {
        VM_Fail(ctx, "Cannot use local in with statement");
        return sp;
    }
    if (s == -5) {
        VM_Fail(ctx, "Cannot use global in with statement");
        return sp;
    }
    if (s == -1 || s == -6) {
        ctx->other = ctx->self;
        return PushRecord(ctx, sp, rec);
    }
    if (s == -2) {
        CInstance* t = ctx->self;
        ctx->self = ctx->other;
        ctx->other = t;
        return PushRecord(ctx, sp, rec);
    }
    if (s >= 100000) {
        CInstance* inst = Instance_FindById(s);
        if (!inst || !inst->IsActive()) return skip();
        ctx->other = ctx->self;
        ctx->self = inst;
        return PushRecord(ctx, sp, rec);
    }
    if (s < 0 && s != -3) return skip();

    // all, or an object: the world gathers the instances, each once, at the
    // top of the machine's list, where the loop walks them; when more than
    // the list has left may come (the lists' counts tell), straight into a
    // block of their own, so that a with over many instances never holds a
    // second copy of them, and the instances are looked at once.
    CVirtualMachine& vm = *ctx->vm;
    std::vector<CInstance*>& list = vm.withList;
    if (list.size() < kWithListKept) list.resize(kWithListKept);
    CInstance** items = list.data() + vm.withTop;
    const int room = static_cast<int>(list.size()) - vm.withTop;
    int count = g_WorldAccess->WithInstances(s, items, room);
    const bool ownBlock = count > room || count < 0;
    if (ownBlock) {
        // Room for what the lists may hold (count < 0), or for those counted.
        const int need = count < 0 ? -count : count;
        items = WithArray_Alloc(vm, size_t(need));
        if (items == nullptr) MemoryManager::OutOfMemory();
        count = g_WorldAccess->WithInstances(s, items, need);
    }
    if (count <= 0) {  // no instance, or no such object
        if (ownBlock) WithArray_Release(vm, items);
        return skip();
    }
    ctx->other = ctx->self;
    if (count <= 2) {
        ctx->self = items[0];
        if (count == 2) rec.second = items[1];
        if (ownBlock) WithArray_Release(vm, items);
    } else {
        // Visited from the last: the others stay where they were gathered.
        ctx->self = items[count - 1];
        rec.array = items;
        rec.remaining = count - 1;
        if (!ownBlock) vm.withTop += count - 1;
    }
    return PushRecord(ctx, sp, rec);
}

uint8_t* DoPopEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx) {
    SVMWithRecord rec = VM_Load<SVMWithRecord>(sp);
    if (w != kVMPopEnvExit) {
        if (CInstance* const next = TakeNextVisit(&rec)) {
            VM_Store(sp, rec);
            ctx->self = next;
            ctx->pc = ctx->instructionOffset + 4 * VM_BranchOffset(w);
            return sp;
        }
    }
    WithArray_Release(*ctx->vm, rec.array);
    ctx->self = rec.savedSelf;
    ctx->other = rec.savedOther;
    ctx->withChain = rec.previous;
    return sp + kVMWithRecordSize;
}

}  // namespace
