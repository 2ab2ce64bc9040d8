// The virtual machine's run loop and its control instructions: calls of
// builtins, scripts and extension functions, returns, branches, with-loops
// and the break instruction; the operand stacks, local lists and argument
// slots that runs share.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Main.h"
#include "script/VM_Deps.h"
#include "script/VM_Internal.h"

SVMContext* g_pCurrentContext = nullptr;
SValue g_Arguments[16];
int32_t g_ArgumentCount = 0;
uint32_t g_VMBranchCount = 0;
bool g_VMTrace = false;

namespace {

IVMHost s_neutralHost;
IVMHost* s_host = &s_neutralHost;

// Operand-stack blocks, one per nesting level of runs, kept for reuse.
struct StackBlock {
    uint8_t* block = nullptr;
    int32_t size = 0;
};
StackBlock s_stacks[kVMMaxNesting];
int32_t s_nesting = 0;

// Local-variable lists, one per nesting level of runs and script calls.
std::vector<CVariableList*> s_localsPool;
int32_t s_localsCount = 0;

// The with-list: instances gathered for a with-loop.
std::vector<CGameInstance*> s_withList;

// The run-time string table.
std::vector<const char*> s_strings;
int32_t s_fileStrings = 0;

constexpr int kFrameSize = static_cast<int>(sizeof(SVMCallFrame));
// Room kept free below the stack pointer beyond what a code needs.
constexpr int32_t kStackSlack = 1024;

// Operand sizes as the run loop steps over them (the debugger's string type
// carries a 4-byte index too).
constexpr int8_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint8_t* StackEnd(const SVMContext* ctx) { return ctx->stackBlock + ctx->stackSize; }
inline int32_t FromEnd(const SVMContext* ctx, const uint8_t* p) { return static_cast<int32_t>(StackEnd(ctx) - p); }

void ShowStackOverflow(const char* name) {
    OS_ShowMessageBox(name ? name : "", "Stack overflow...", OS_MB_OK);
    if (OutputConsole) OutputConsole->Output("Stack overflow... in %s\n", name ? name : "");
}

// Makes room for `need` bytes below sp; false when the stack cannot grow.
bool EnsureStack(SVMContext* ctx, uint8_t*& sp, int32_t need) {
    if (sp - ctx->stackBlock >= need + kStackSlack) return true;
    int32_t used = FromEnd(ctx, sp);
    int32_t size = ctx->stackSize;
    // Doubling keeps deep recursion linear (each move copies the whole stack).
    while (size - used < need + kStackSlack) size += size > kVMStackBlock ? size : kVMStackBlock;
    if (size > kVMStackMax && used + need + kStackSlack <= kVMStackMax) size = kVMStackMax;
    if (size > kVMStackMax) return false;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return false;
    std::memcpy(block + size - used, sp, used);
    int32_t frame = FromEnd(ctx, ctx->framePointer);
    std::free(ctx->stackBlock);
    ctx->stackBlock = block;
    ctx->stackSize = size;
    s_stacks[ctx->level].block = block;
    s_stacks[ctx->level].size = size;
    sp = block + size - used;
    ctx->framePointer = block + size - frame;
    return true;
}

// Releases the values that a verified code leaves below what its ret, exit or
// end (at `offset`) consumes, starting at p; returns the end of them.
void ReleaseLeftovers(SVMContext* ctx, int32_t offset, uint8_t* p) {
    const std::vector<int32_t>& t = ctx->codeBuffer->m_leftovers;
    for (size_t i = 0; i + 1 < t.size(); i += 2 + t[i + 1]) {
        if (t[i] != offset) continue;
        for (int32_t k = 0; k < t[i + 1]; ++k) {
            uint32_t type = static_cast<uint32_t>(t[i + 2 + k]);
            if (type == kVMTypeEnv) {
                p += kVMWithRecordSize;  // its instance array goes with DropWithRecords
            } else {
                VM_FreeItem(type, p);
                p += VM_GetStackSize(type);
            }
        }
        return;
    }
}

// Leaves the innermost script frame; the call's result (16 bytes) takes the
// frame's last 16 bytes, which become the new stack top.
uint8_t* LeaveFrame(SVMContext* ctx, const SValue& value) {
    uint8_t* framePos = ctx->framePointer;
    SVMCallFrame frame;
    std::memcpy(&frame, framePos, kFrameSize);
    ctx->callDepth--;
    VM_PopLocals();
    ctx->locals = frame.locals;
    ctx->self = frame.self;
    ctx->other = frame.other;
    ctx->pc = frame.returnOffset;
    ctx->codeBuffer = frame.codeBuffer;
    ctx->debug = frame.debug;
    ctx->source = frame.source;
    ctx->name = frame.name;
    ctx->code = frame.codeBuffer->m_pBuffer;
    ctx->codeSize = frame.codeBuffer->m_size;
    ctx->framePointer = StackEnd(ctx) - frame.callerFrame;
    ctx->withChain = frame.callerWithChain;
    g_ArgumentCount = frame.argumentCount;
    for (SValue& a : g_Arguments) SValue_Free(&a);
    std::memcpy(g_Arguments, frame.arguments, sizeof g_Arguments);
    uint8_t* top = framePos + kFrameSize - 16;
    VM_Store(top, value);
    return top;
}

// Frees the instance arrays of with-records at or above `limit` (nearer the
// stack pointer than the limit) and unlinks them.
void DropWithRecords(SVMContext* ctx, const uint8_t* limit) {
    while (ctx->withChain != 0) {
        uint8_t* p = StackEnd(ctx) - ctx->withChain;
        if (p >= limit) break;
        SVMWithRecord rec = VM_Load<SVMWithRecord>(p);
        if (rec.array) MEM_FREE(rec.array);
        ctx->withChain = rec.previous;
    }
}

// Abandons every script frame of a stopped run, restoring the argument
// slots, argument count and local lists of each caller.
void UnwindAll(SVMContext* ctx) {
    SValue zero;
    zero.i64 = 0;
    zero.kind = VALUE_REAL;
    while (ctx->callDepth > 0) {
        DropWithRecords(ctx, ctx->framePointer);
        LeaveFrame(ctx, zero);
    }
    DropWithRecords(ctx, StackEnd(ctx));
}

uint8_t* DoCall(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx);
uint8_t* DoPushEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx);
uint8_t* DoPopEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx);

}  // namespace

void VM_SetHost(IVMHost* host) { s_host = host ? host : &s_neutralHost; }
IVMHost* VM_GetHost() { return s_host; }

void VM_Strings_SetFile(int32_t count, const char* const* texts) {
    VM_Strings_Clear();
    s_strings.assign(texts, texts + count);
    s_fileStrings = count;
}
int32_t VM_Strings_Add(const char* text) {
    s_strings.push_back(VM_StrDup(text ? text : ""));
    return static_cast<int32_t>(s_strings.size()) - 1;
}
int32_t VM_Strings_Count() { return static_cast<int32_t>(s_strings.size()); }
const char* VM_Strings_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_strings.size())) return nullptr;
    return s_strings[index];
}
void VM_Strings_Clear() {
    for (size_t i = s_fileStrings; i < s_strings.size(); ++i) VM_Free(const_cast<char*>(s_strings[i]));
    s_strings.clear();
    s_fileStrings = 0;
}

void VM_Init() {
    g_VMBranchCount = 0;
    s_withList.reserve(32);
}

void VM_Shutdown() {
    s_withList.clear();
    s_withList.shrink_to_fit();
    for (StackBlock& b : s_stacks) {
        std::free(b.block);
        b = StackBlock{};
    }
    for (CVariableList* l : s_localsPool) delete l;
    s_localsPool.clear();
    s_localsCount = 0;
    for (SValue& a : g_Arguments) SValue_Free(&a);
    for (SValue& a : g_Arguments) {
        a.i64 = 0;
        a.kind = VALUE_REAL;
    }
    VM_Strings_Clear();
}

CVariableList* VM_PushLocals() {
    if (s_localsCount == static_cast<int32_t>(s_localsPool.size())) s_localsPool.push_back(new CVariableList());
    CVariableList* list = s_localsPool[s_localsCount++];
    if (list->Count() > 0) list->Clear();
    return list;
}

void VM_PopLocals() {
    if (s_localsCount > 0) s_localsPool[--s_localsCount]->Clear();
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

void VM_Execute(const char* name, CGameInstance* self, CGameInstance* other, VMBuffer* code, SValue* result,
                VMBuffer* debug, const char* source) {
    if (code == nullptr || code->m_size <= 0) return;
    if (g_VMTrace && DebugConsole) DebugConsole->Output("script = %s\n", name ? name : "");
    if (code->m_maxStack < 0) {
        char err[256];
        if (!VM_Verify(code, err, sizeof err)) {
            VM_ExecutionError(nullptr, "Malformed code %s: %s", name ? name : "", err);
            return;
        }
    }
    if (s_nesting >= kVMMaxNesting) {
        ShowStackOverflow(name);
        return;
    }
    SVMContext ctx{};
    ctx.level = s_nesting;
    StackBlock& sb = s_stacks[ctx.level];
    if (sb.block == nullptr) {
        sb.size = kVMStackBlock;
        sb.block = static_cast<uint8_t*>(std::malloc(sb.size));
        if (!sb.block) MemoryManager::OutOfMemory();
    }
    ctx.stackBlock = sb.block;
    ctx.stackSize = sb.size;
    ctx.framePointer = StackEnd(&ctx) - 16;
    ctx.self = self;
    ctx.other = other;
    ctx.code = code->m_pBuffer;
    ctx.codeSize = code->m_size;
    ctx.codeBuffer = code;
    ctx.name = name;
    ctx.debug = debug;
    ctx.source = source;
    uint8_t* sp = ctx.framePointer;
    int32_t savedCount = g_ArgumentCount;
    if (!EnsureStack(&ctx, sp, code->m_maxStack)) {
        ShowStackOverflow(name);
        return;
    }
    ctx.locals = VM_PushLocals();
    SVMContext* outer = g_pCurrentContext;
    g_pCurrentContext = &ctx;
    ++s_nesting;
    VM_Run(&ctx, result);
    --s_nesting;
    g_ArgumentCount = savedCount;
    VM_PopLocals();
    g_pCurrentContext = outer;
}

void VM_Run(SVMContext* ctx, SValue* result) {
    const int32_t savedCount = g_ArgumentCount;
    // The stack top of the run: 16 bytes below the block's end (the block
    // may move when it grows).
    auto top = [ctx]() { return StackEnd(ctx) - 16; };
    uint8_t* sp = ctx->framePointer;
    bool takeResult = true;
    for (;;) {
        if (ctx->pc >= ctx->codeSize) {
            if (ctx->stopped) {
                UnwindAll(ctx);
                takeResult = false;
                break;
            }
            if (ctx->callDepth == 0) {
                break;
            }
            // A script that runs off its end returns real 0.
            ReleaseLeftovers(ctx, ctx->codeSize, sp);
            DropWithRecords(ctx, ctx->framePointer);
            SValue zero;
            zero.i64 = 0;
            zero.kind = VALUE_REAL;
            sp = LeaveFrame(ctx, zero);
            continue;
        }
        const int32_t at = ctx->pc;
        ctx->instructionOffset = at;
        const VMInstruction w = VM_Load<uint32_t>(ctx->code + at);
        int32_t pc = at + 4;
        const uint32_t op = w >> 24;
        const uint8_t* operand = ctx->code + pc;
        if (op & kVMOpHasOperand) {
            ctx->operandSize = kOperandSize[(w >> 16) & 0xf];
            pc += ctx->operandSize;
        }
        ctx->pc = pc;
        switch (op & kVMOpHandlerMask) {
        case 0: sp = VM_DoPush(w, sp, operand, ctx); break;
        case 1: sp = VM_DoPop(w, sp, operand, ctx); break;
        case 2: sp = VM_DoDup(w, sp, operand, ctx); break;
        case 3: sp = VM_DoConv(w, sp, operand, ctx); break;
        case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 15: case 16:
            sp = VM_DoBinary(w, sp, operand, ctx);
            break;
        case 13: sp = VM_DoNeg(w, sp, operand, ctx); break;
        case 14: sp = VM_DoNot(w, sp, operand, ctx); break;
        case 17: case 18: case 19: case 20: case 21: case 22:
            sp = VM_DoSet(w, sp, operand, ctx);
            break;
        case 23:  // b
        case 24:  // bt
        case 25: {  // bf
            if ((++g_VMBranchCount & 4095) == 0) s_host->PumpMessages();
            bool jump = true;
            if ((op & kVMOpHandlerMask) != 23) {
                int32_t v = VM_Load<int32_t>(sp);
                sp += 4;
                jump = ((op & kVMOpHandlerMask) == 24) ? v != 0 : v == 0;
            }
            if (jump) ctx->pc = at + 4 * VM_BranchOffset(w);
            break;
        }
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
                break;
            }
            ReleaseLeftovers(ctx, at, sp + size);
            DropWithRecords(ctx, ctx->framePointer);
            sp = LeaveFrame(ctx, value);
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
            sp = LeaveFrame(ctx, zero);
            break;
        }
        case 31: sp = VM_DoPopz(w, sp, operand, ctx); break;
        }
        g_pCurrentContext = ctx;
    }
    g_ArgumentCount = savedCount;
    if (takeResult && sp < top() && result) {
        // The value that ret (or an expression) left on top.
        SValue_Release(result);
        *result = VM_Load<SValue>(sp);
        sp += 16;
    }
    // Anything else left on the stack of a verified code is released by
    // ReleaseLeftovers; a stopped run may leave plain items, which need none.
}

uint8_t* VM_Step(VMInstruction w, uint8_t* sp, const uint8_t*, SVMContext* ctx) {
    if ((w & 0xffff) == kVMBreakArrayCheck) {
        int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) VM_Fail(ctx, "Array index must be +'ve");
        else if (index >= kArrayRowStride) VM_Fail(ctx, "Array index must be < %d", kArrayRowStride);
    }
    // A debugger stop (bits 0-15 zero) waits for the debugger link, which
    // this build does not have; any other value does nothing.
    return sp;
}

namespace {

uint8_t* DoCall(VMInstruction w, uint8_t* sp, const uint8_t* operand, SVMContext* ctx) {
    if (VM_Type1(w) != VMT_INT) {
        VM_Fail(ctx, "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t id = VM_Load<int32_t>(operand);
    int n = static_cast<int>(w & 0xffff);
    SValue result;
    result.i64 = 0;
    result.kind = VALUE_REAL;

    if (id < 100000 || id >= 500000) {
        // Builtins and extension functions read their arguments in place;
        // stack items are only 4-byte aligned, so misaligned ones are moved
        // to an aligned block first.
        SValue local[16];
        SValue* args = reinterpret_cast<SValue*>(sp);
        std::vector<SValue> big;
        bool moved = (reinterpret_cast<uintptr_t>(sp) & (alignof(SValue) - 1)) != 0;
        if (moved) {
            if (n <= 16) args = local;
            else {
                big.resize(n);
                args = big.data();
            }
            std::memcpy(static_cast<void*>(args), sp, 16 * static_cast<size_t>(n));
        }
        if (id < 100000) {
            const SBuiltinFunction* f = Code_Function_Get(id);
            if (f == nullptr) {
                VM_Fail(ctx, "call to non-existent function %d", id);
                return sp;
            }
            g_CurrentBuiltin = f;
            if (g_VMTrace && DebugConsole) DebugConsole->Output("func call = %s\n", f->name);
            f->routine(&result, ctx->self, ctx->other, n, n ? args : nullptr);
        } else if (!s_host->CallExtension(id - 500000, n, args, &result)) {
            VM_Fail(ctx, "call to non-existent extension function %d", id - 500000);
        }
        g_pCurrentContext = ctx;
        for (int k = 0; k < n; ++k) SValue_Free(&args[k]);
        sp += 16 * n - 16;
        VM_Store(sp, result);
        return sp;
    }

    // Scripts.
    if (id == 499999) {
        if (n == 0) {
            VM_Fail(ctx, "call to non-existent script\n");
            return sp;
        }
        SValue first = VM_Load<SValue>(sp);
        int32_t index = Arg_GetInt32(&first, 0);
        if (ctx->stopped) return sp;
        SValue_Free(&first);
        sp += 16;
        --n;
        id = 100000 + index;
    }
    CCode* code = nullptr;
    const char* scriptName = nullptr;
    if (n > 16 || !s_host->GetScript(id - 100000, &code, &scriptName)) {
        VM_Fail(ctx, "call to non-existent script\n");
        return sp;
    }
    VMBuffer* buffer = code ? code->m_pBytecode : nullptr;
    if (buffer == nullptr || buffer->m_size <= 0) {
        for (int k = 0; k < n; ++k) VM_FreeItem(VMT_VAR, sp + 16 * k);
        sp += 16 * n - 16;
        VM_Store(sp, result);
        return sp;
    }
    if (buffer->m_maxStack < 0) {
        char err[256];
        if (!VM_Verify(buffer, err, sizeof err)) {
            VM_Fail(ctx, "Malformed code %s: %s", code->m_pName ? code->m_pName : "", err);
            return sp;
        }
    }
    if (!EnsureStack(ctx, sp, kFrameSize + buffer->m_maxStack)) {
        ShowStackOverflow(ctx->name);
        ctx->stopped = true;
        ctx->pc = ctx->codeSize;
        return sp;
    }
    if (g_VMTrace && DebugConsole) DebugConsole->Output("script call = %s\n", scriptName ? scriptName : "");
    uint8_t* framePos = sp + 16 * n - kFrameSize;
    SVMCallFrame frame;
    frame.returnOffset = ctx->pc;
    frame.argumentCount = g_ArgumentCount;
    frame.callerFrame = FromEnd(ctx, ctx->framePointer);
    frame.callerWithChain = ctx->withChain;
    frame.self = ctx->self;
    frame.other = ctx->other;
    frame.codeBuffer = ctx->codeBuffer;
    frame.debug = ctx->debug;
    frame.source = ctx->source;
    frame.name = ctx->name;
    frame.locals = ctx->locals;
    std::memcpy(frame.arguments, g_Arguments, sizeof g_Arguments);
    // The arguments move into the slots (the first lies on top).
    std::memcpy(g_Arguments, sp, 16 * static_cast<size_t>(n));
    std::memset(g_Arguments + n, 0, sizeof(SValue) * (16 - n));
    std::memcpy(framePos, &frame, kFrameSize);

    ctx->pc = 0;
    ctx->code = buffer->m_pBuffer;
    ctx->codeSize = buffer->m_size;
    ctx->codeBuffer = buffer;
    ctx->debug = code->m_pDebug;
    ctx->source = code->m_pVMSource;
    ctx->name = code->m_pName;
    ctx->framePointer = framePos;
    ctx->withChain = 0;
    g_ArgumentCount = n;
    ctx->locals = VM_PushLocals();
    ctx->callDepth++;
    return framePos;
}

uint8_t* PushRecord(SVMContext* ctx, uint8_t* sp, const SVMWithRecord& rec) {
    sp -= kVMWithRecordSize;
    SVMWithRecord r = rec;
    r.previous = ctx->withChain;
    VM_Store(sp, r);
    ctx->withChain = FromEnd(ctx, sp);
    return sp;
}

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
        CGameInstance* t = ctx->self;
        ctx->self = ctx->other;
        ctx->other = t;
        return PushRecord(ctx, sp, rec);
    }
    if (s >= 100000) {
        CGameInstance* inst = Instance_FindById(s);
        if (!inst || !inst->IsActive()) return skip();
        ctx->other = ctx->self;
        ctx->self = inst;
        return PushRecord(ctx, sp, rec);
    }
    if (s < 0 && s != -3) return skip();

    // all, or an object: gather the instances, each once.
    s_withList.clear();
    auto addUnique = [](CGameInstance* inst) {
        for (CGameInstance* p : s_withList)
            if (p == inst) return;
        s_withList.push_back(inst);
    };
    if (s == -3) {
        for (CGameInstance* inst = Run_Room ? Run_Room->m_pFirstActive : nullptr; inst; inst = inst->m_pNextActive)
            if (inst->IsActive()) s_withList.push_back(inst);
    } else {
        CObjectType* obj = Object_FindByIndex(s);
        if (!obj) return skip();
        for (int k = 0; k < obj->m_Instances.count; ++k) {
            CGameInstance* inst = obj->m_Instances.items[k];
            if (!inst) break;
            if (inst->IsActive()) s_withList.push_back(inst);
        }
        for (const SInstanceArray* pending : {&g_InstanceChangeArray, &g_InstanceActivateArray})
            for (int k = 0; k < pending->count; ++k) {
                CGameInstance* inst = pending->items[k];
                if (inst && !inst->i_marked && inst->i_objectIndex == s) addUnique(inst);
            }
    }
    const int count = static_cast<int>(s_withList.size());
    if (count <= 0) return skip();  // no instance, or no such object
    ctx->other = ctx->self;
    if (count == 1) {
        ctx->self = s_withList[0];
    } else if (count == 2) {
        ctx->self = s_withList[0];
        rec.second = s_withList[1];
    } else {
        ctx->self = s_withList[count - 1];
        rec.array = static_cast<CGameInstance**>(MEM_ALLOC_RAW(sizeof(CGameInstance*) * (count - 1)));
        std::memcpy(rec.array, s_withList.data(), sizeof(CGameInstance*) * (count - 1));
        rec.remaining = count - 1;
    }
    s_withList.clear();
    return PushRecord(ctx, sp, rec);
}

uint8_t* DoPopEnv(VMInstruction w, uint8_t* sp, SVMContext* ctx) {
    SVMWithRecord rec = VM_Load<SVMWithRecord>(sp);
    if (w != kVMPopEnvExit) {
        CGameInstance* next = nullptr;
        if (rec.array && rec.remaining > 0) {
            next = rec.array[--rec.remaining];
        } else if (rec.second) {
            next = rec.second;
            rec.second = nullptr;
        }
        if (next) {
            VM_Store(sp, rec);
            ctx->self = next;
            ctx->pc = ctx->instructionOffset + 4 * VM_BranchOffset(w);
            return sp;
        }
    }
    if (rec.array) MEM_FREE(rec.array);
    ctx->self = rec.savedSelf;
    ctx->other = rec.savedOther;
    ctx->withChain = rec.previous;
    return sp + kVMWithRecordSize;
}

}  // namespace

// ---------------------------------------------------------------------------
// What the error reporter reads of the run in progress.
namespace {

std::vector<SErrorFrame> s_errorFrames;
std::vector<std::string> s_errorTexts;  // marker names and line texts of the frames

const char* KeepText(const char* text) {
    s_errorTexts.emplace_back(text ? text : "");
    return s_errorTexts.back().c_str();
}

SErrorFrame DescribeFrame(const char* name, VMBuffer* debug, const char* source, int32_t offset) {
    SErrorFrame f{};
    f.hasCode = name != nullptr || debug != nullptr;
    f.codeName = name ? name : "";
    const SVMDebugEntry* e = VM_FindDebugEntry(debug, offset);
    if (e) {
        f.hasDebug = true;
        char* marker = nullptr;
        f.line = VM_GetSourceLine(e, source, &marker);
        f.markerName = marker ? KeepText(marker) : nullptr;
        VM_Free(marker);
        f.lineText = KeepText(VM_GetSourceLineText(e, source));
    }
    return f;
}

bool ProvideErrorContext(SErrorContext* out) {
    SVMContext* ctx = g_pCurrentContext;
    if (ctx == nullptr) return false;
    s_errorTexts.clear();
    s_errorTexts.reserve(4 + 2 * static_cast<size_t>(ctx->callDepth));
    s_errorFrames.clear();
    out->current = DescribeFrame(ctx->name, ctx->debug, ctx->source, ctx->instructionOffset);
    out->current.hasCode = true;
    uint8_t* framePos = ctx->framePointer;
    for (int32_t d = 0; d < ctx->callDepth; ++d) {
        SVMCallFrame frame;
        std::memcpy(&frame, framePos, kFrameSize);
        s_errorFrames.push_back(DescribeFrame(frame.name, frame.debug, frame.source, frame.returnOffset));
        if (!s_errorFrames.back().hasCode) break;
        framePos = StackEnd(ctx) - frame.callerFrame;
    }
    out->callDepth = static_cast<int>(s_errorFrames.size());
    out->frames = s_errorFrames.data();
    out->locals = ctx->locals;
    out->self = ctx->self;
    return true;
}

void StopContext(SVMContext* ctx) {
    if (ctx == nullptr) return;
    ctx->stopped = true;
    ctx->pc = ctx->codeSize;
}

struct InstallReporterHooks {
    InstallReporterHooks() {
        Code_SetErrorContextProvider(ProvideErrorContext);
        Code_SetErrorContextStopper(StopContext);
    }
} s_installReporterHooks;

}  // namespace
