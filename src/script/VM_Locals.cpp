// The locals of a running code: its frame, its local list, and the accesses
// by id that look in both (see VM_Locals.h).
#include "script/VM_Locals.h"

#include "script/VM_Decode.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "value/SValueArray.h"

namespace {

bool Declared(const SVariableSlot* slot) { return slot->value.kind != kVMLocalAbsent; }

// Releases a slot's value as a local list's Clear does.
void ReleaseSlot(SVariableSlot* slot) {
    const uint32_t kind = slot->value.Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Free(&slot->value);
}

void MakeAbsent(SVariableSlot* slot) {
    slot->value.i64 = 0;
    slot->value.kind = kVMLocalAbsent;
}

// The end mark's order (no order of its own) tells whether the frame holds
// what an earlier run left (VM_KeepFrame): kVMFrameFresh or this.
constexpr uint32_t kFrameKept = 1;

// The locals of a kept frame that its run has stored by the code's offset
// (bits by slot); none when the code's run form does not tell.
uint64_t StoredBy(const VMBuffer* code, int32_t offset) {
    const VMDecoded* const d = code != nullptr ? code->m_decoded : nullptr;
    if (!VM_MadeFrom(d, code) || !d->storesLocalsFirst) return 0;
    const auto at = static_cast<size_t>(d->IndexAt(offset));
    return at < d->localsMayBeStored.size() ? d->localsMayBeStored[at] : 0;
}

}  // namespace

SVariableSlot* VM_FrameSlotOf(SVariableSlot* frame, int32_t id) {
    if (frame == nullptr || id == kVariableSlotFree) return nullptr;
    for (SVariableSlot* slot = frame; slot->id != kVariableSlotFree; ++slot)
        if (slot->id == id) return slot;
    return nullptr;
}

void VM_KeepFrame(SVariableSlot* frame, uint64_t emptied) {
    SVariableSlot* slot = frame;
    for (; slot->id != kVariableSlotFree; ++slot) {
        if (((emptied >> (slot - frame)) & 1) == 0) continue;
        ReleaseSlot(slot);
        MakeAbsent(slot);
    }
    slot->order = kFrameKept;
}

SVariableSlot* VM_LocalSlot(SVMContext* ctx, int32_t id) {
    if (SVariableSlot* slot = VM_FrameSlotOf(ctx->frame, id); slot != nullptr && Declared(slot)) return slot;
    return ctx->locals != nullptr ? ctx->locals->Find(id) : nullptr;
}

bool VM_LocalExists(SVMContext* ctx, int32_t id) { return VM_LocalSlot(ctx, id) != nullptr; }

bool VM_LocalGet(SVMContext* ctx, int32_t id, int32_t index, SValue* out) {
    SVariableSlot* const slot = VM_FrameSlotOf(ctx->frame, id);
    if (slot == nullptr || !Declared(slot)) {
        if (ctx->locals != nullptr) return ctx->locals->Get(id, index, out);
        // A framed run reads a local it has not declared as a list reads a
        // variable it does not hold.
        if (ctx->frame == nullptr) return false;
    }
    g_ValueState.indexError.failed = false;
    g_Variables.instanceNotFound = false;
    if (slot != nullptr && Declared(slot)) return SValue_GetElement(out, &slot->value, index);
    return CVariableList::GetMissing(out);
}

void VM_LocalSet(SVMContext* ctx, int32_t id, int32_t index, const SValue* value) {
    SVariableSlot* const slot = VM_FrameSlotOf(ctx->frame, id);
    if (slot == nullptr) {
        if (ctx->locals != nullptr) ctx->locals->Set(id, index, value);
        return;
    }
    g_ValueState.indexError.failed = false;
    // Declared as a list declares a variable: real 0, then the write.
    if (!Declared(slot)) {
        slot->value.i64 = 0;
        slot->value.kind = VALUE_REAL;
    }
    SValue_SetElement(&slot->value, value, index);
}

void VM_FrameGiveTo(const SVariableSlot* frame, CVariableList* list) {
    if (frame == nullptr) return;
    for (const SVariableSlot* slot = frame; slot->id != kVariableSlotFree; ++slot) {
        if (!Declared(slot)) continue;
        SVariableSlot* const to = list->Declare(slot->id);
        if (to == nullptr) continue;
        ReleaseSlot(to);
        SValue_Copy(&to->value, &slot->value);
    }
}

void VM_FrameTakeFrom(CVariableList* list, SVariableSlot* frame) {
    if (frame == nullptr) return;
    for (SVariableSlot* slot = frame; slot->id != kVariableSlotFree; ++slot) {
        const SVariableSlot* const from = list->Find(slot->id);
        if (from == nullptr) continue;
        ReleaseSlot(slot);
        SValue_Copy(&slot->value, &from->value);
    }
}

void VM_LocalsView(const CVariableList* list, const SVariableSlot* frame, const VMBuffer* code, int32_t offset,
                   CVariableList* into) {
    into->Assign(list);
    if (frame == nullptr) return;
    const SVariableSlot* end = frame;
    while (end->id != kVariableSlotFree) ++end;
    // A kept frame's other locals hold what an earlier run left.
    const uint64_t shown = end->order == kFrameKept ? StoredBy(code, offset) : ~uint64_t{0};
    // Copies of their own: a view held on to shares nothing with the run.
    for (const SVariableSlot* slot = frame; slot != end; ++slot)
        if (Declared(slot) && ((shown >> (slot - frame)) & 1) != 0) into->Set(slot->id, kArrayNoIndex, &slot->value);
}

void CVirtualMachine::AddFrame() {
    auto* made = new SVariableSlot[kVMFrameLocals + 1];
    for (int i = 0; i <= kVMFrameLocals; ++i) {
        MakeAbsent(&made[i]);
        made[i].id = kVariableSlotFree;
        made[i].order = kVMFrameFresh;
    }
    framePool.push_back({made, 0});
}
