// What the error reporter reads of the virtual machine's run in progress:
// the running code and position, the script frames that called it, the
// locals and self; and the stop of a run that the reporter asks for.
#include <cstring>
#include <string>
#include <vector>

#include "script/VM_Deps.h"
#include "script/VM_Internal.h"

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

}  // namespace

bool VM_DescribeErrorContext(SErrorContext* out) {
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
        std::memcpy(&frame, framePos, sizeof frame);
        s_errorFrames.push_back(DescribeFrame(frame.name, frame.debug, frame.source, frame.returnOffset));
        if (!s_errorFrames.back().hasCode) break;
        framePos = ctx->stackBlock + ctx->stackSize - frame.callerFrame;
    }
    out->callDepth = static_cast<int>(s_errorFrames.size());
    out->frames = s_errorFrames.data();
    out->locals = ctx->locals;
    out->self = ctx->self;
    return true;
}

void VM_StopContext(SVMContext* ctx) {
    if (ctx == nullptr) return;
    ctx->stopped = true;
    ctx->pc = ctx->codeSize;
}
