// What the error reporter reads of the virtual machine's run in progress:
// the running code and position, the script frames that called it, the
// locals and self; and the stop of a run that the reporter asks for.
#include <cstring>
#include <string>
#include <vector>

#include "script/VM_Deps.h"
#include "script/VM_Internal.h"
#include "script/VM_Locals.h"
#include "script/VM_Machine.h"

namespace {

// The frames keep their texts in the machine until the next description
// (the texts' room is reserved beforehand, so they do not move).
const char* KeepText(std::vector<std::string>& texts, std::string text) {
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

SErrorFrame DescribeFrame(std::vector<std::string>& texts, const char* name, VMBuffer* debug, const char* source,
                          int32_t offset) {
    SErrorFrame f{};
    f.hasCode = name != nullptr || debug != nullptr;
    f.codeName = name ? name : "";
    const SVMDebugEntry* e = VM_FindDebugEntry(debug, offset);
    if (e) {
        f.hasDebug = true;
        char* marker = nullptr;
        f.line = VM_GetSourceLine(e, source, &marker);
        f.markerName = marker ? KeepText(texts, marker) : nullptr;
        VM_Free(marker);
        f.lineText = KeepText(texts, VM_GetSourceLineText(e, source));
    }
    return f;
}

}  // namespace

bool VM_DescribeErrorContext(SErrorContext* out) {
    SVMContext* ctx = g_pVM != nullptr ? g_pVM->current : nullptr;
    if (ctx == nullptr) return false;
    std::vector<std::string>& texts = g_pVM->errorTexts;
    std::vector<SErrorFrame>& frames = g_pVM->errorFrames;
    texts.clear();
    texts.reserve(4 + 2 * static_cast<size_t>(ctx->callDepth));
    frames.clear();
    out->current = DescribeFrame(texts, ctx->name, ctx->debug, ctx->source, ctx->instructionOffset);
    out->current.hasCode = true;
    uint8_t* framePos = ctx->framePointer;
    for (int32_t d = 0; d < ctx->callDepth; ++d) {
        SVMCallFrame frame;
        std::memcpy(&frame, framePos, sizeof frame);
        // An event's code entered by event_inherited reports as a run of
        // its own would: its caller is not one of its frames.
        if (frame.savedSlots == kVMEventFrame) break;
        frames.push_back(DescribeFrame(texts, frame.name, frame.debug, frame.source, frame.returnOffset));
        if (!frames.back().hasCode) break;
        framePos += frame.callerFrame;
    }
    out->callDepth = static_cast<int>(frames.size());
    out->frames = frames.data();
    if (ctx->frame != nullptr) {
        VM_LocalsView(ctx->locals, ctx->frame, ctx->codeBuffer, ctx->instructionOffset, &g_pVM->errorLocals);
        out->locals = &g_pVM->errorLocals;
    } else {
        out->locals = ctx->locals;
    }
    out->self = ctx->self;
    return true;
}

void VM_StopContext(SVMContext* ctx) {
    if (ctx == nullptr) return;
    ctx->stopped = true;
    ctx->pc = ctx->codeSize;
}
