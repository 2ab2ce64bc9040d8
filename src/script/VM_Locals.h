// The locals of a running code. A code that names few enough locals (see
// VMDecoded::framed) keeps them in a frame: one slot per local the code
// names, at the place the decoder gave it, so that the run loop reaches a
// local with one load and no search. A frame slot always carries its
// local's id; a local not yet declared in the run holds kVMLocalAbsent
// (which is no kind a value has, so every fast path that wants a real or a
// text takes the general path for it). After the last slot in use comes a
// slot with the free id, which ends the frame for the searches by id.
// Locals of any other code, and those a run is given to share (a watch the
// debugger evaluates in a stopped code), are in the run's local list; the
// accesses by id below look in the frame first, then in the list.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Variable_Main.h"
#include "value/SValue.h"

struct SVMContext;
class VMBuffer;

// The kind of a frame slot whose local the run has not declared.
constexpr uint32_t kVMLocalAbsent = 0x00800000u | VALUE_UNDEFINED;

// The order the end mark of a frame has while the frame holds only what the
// run in progress stored (see VM_KeepFrame).
constexpr uint32_t kVMFrameFresh = 0;

// The frame's slot of the local id (declared or not); null when the frame
// has none for it or there is no frame.
SVariableSlot* VM_FrameSlotOf(SVariableSlot* frame, int32_t id);
// Releases every value of the frame; each of its locals is absent again.
// Every slot of a frame the machine's pool does not lend out is absent, so
// that lending one (CVirtualMachine::PushFrame) writes only its ids.
// An absent slot owns nothing (its kind is neither a string's nor an
// array's) and is written absent again like any other.
inline void VM_ClearFrame(SVariableSlot* frame) {
    static_assert(VALUE_ARRAY == VALUE_STRING + 1 &&
                  (kVMLocalAbsent & kValueKindMask) - VALUE_STRING > VALUE_ARRAY - VALUE_STRING);
    SVariableSlot* slot = frame;
    for (; slot->id != kVariableSlotFree; ++slot) {
        if ((slot->value.Kind() - VALUE_STRING) <= VALUE_ARRAY - VALUE_STRING) [[unlikely]]
            SValue_Free(&slot->value);
        slot->value.i64 = 0;
        slot->value.kind = kVMLocalAbsent;
    }
    slot->order = kVMFrameFresh;
}
// For a run of an event pass that keeps the frame the last run of a code
// that stores its locals first left (VMDecoded::storesLocalsFirst): the
// locals stored on only some paths (`emptied`, bits by slot) are emptied,
// and the frame is marked as kept, so that a view of it shows only what the
// run has stored (VM_LocalsView).
void VM_KeepFrame(SVariableSlot* frame, uint64_t emptied);
// The frame for a run of a code with these locals (VMDecoded::frameIds, at
// most kVMFrameLocals) made of a frame whose slots are all absent: one slot
// per local, then the end mark.
inline void VM_StartFrame(SVariableSlot* frame, const std::vector<int32_t>& ids) {
    const size_t n = ids.size();
    const int32_t* const id = ids.data();
    for (size_t i = 0; i < n; ++i) {
        frame[i].id = id[i];
        frame[i].order = static_cast<uint32_t>(i);
    }
    frame[n].id = kVariableSlotFree;
    frame[n].order = kVMFrameFresh;
}

// The declared local id of the running code: its frame slot, else its slot
// in the local list; null when it has neither.
SVariableSlot* VM_LocalSlot(SVMContext* ctx, int32_t id);
bool VM_LocalExists(SVMContext* ctx, int32_t id);
// Reads a local (or one element) as CVariableList::Get reads a variable of a
// list; false when the run has neither a frame nor a local list.
bool VM_LocalGet(SVMContext* ctx, int32_t id, int32_t index, SValue* out);
// Writes a local (or one element), declaring it, as CVariableList::Set
// does; nothing when the run has neither a frame slot for it nor a local
// list.
void VM_LocalSet(SVMContext* ctx, int32_t id, int32_t index, const SValue* value);

// The frame's declared locals set in the list, and the frame's locals that
// the list holds set from it: texts and arrays shared, as a copy of a value
// shares them (a run given a list to share keeps its locals in its frame
// meanwhile).
void VM_FrameGiveTo(const SVariableSlot* frame, CVariableList* list);
void VM_FrameTakeFrom(CVariableList* list, SVariableSlot* frame);
// The locals of a run (its local list's, then its frame's declared ones)
// copied into `into`, emptied first: what the debugger and the error
// reports show. `code` is the run's code and `offset` where it is (the
// instruction it runs, or where a script call returns to): of a frame kept
// from an earlier run, only the locals the run has stored by then.
void VM_LocalsView(const CVariableList* list, const SVariableSlot* frame, const VMBuffer* code, int32_t offset,
                   CVariableList* into);
