// Slots, marks, nested destruction and value comparison of the ds_* containers.
#include "ds/DS_Value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "ds/DS_State.h"
#include "foundation/MemoryManager.h"
#include "value/SValueArray.h"

namespace {

// Manages the value slots containers are built on: copying, moving, growing and freeing them,
// comparing their values, and destroying lists and maps named by marked values. Destruction is
// deferred: DS_DestroyMarkedValue detaches a container from its pool and queues it, and the queue
// in g_DSState is drained when the outermost CDS_NestedDestroyScope ends. Deep nesting therefore
// becomes a loop instead of recursion. Whenever slots change address, arrays that name their slot
// as owner must be told, which the moving functions here do.
void DrainPending() {
    g_DSState.scopeDepth = 1;  // destructors below queue, never drain themselves
    while (!g_DSState.pending.empty()) {
        // Copied and popped before the delete, since a destructor may push more entries and move
        // the vector's storage.
        SDSPendingDestroy p = g_DSState.pending.back();
        g_DSState.pending.pop_back();
        // One of the two pointers is null in each queued entry, and deleting null does nothing.
        delete p.list;
        delete p.map;
    }
    g_DSState.scopeDepth = 0;
}

}  // namespace

CDS_NestedDestroyScope::CDS_NestedDestroyScope() { ++g_DSState.scopeDepth; }

CDS_NestedDestroyScope::~CDS_NestedDestroyScope() {
    // While a drain runs the depth starts at 1, so scopes opened by destructors go to 2 and back
    // and never reach 0 here.
    if (--g_DSState.scopeDepth == 0 && !g_DSState.pending.empty()) DrainPending();
}

float DS_ToSingle(double d) {
    // Reals that round beyond the single-precision range become infinities
    // here rather than through an out-of-range conversion.
    constexpr double kRoundsToInfinity = 3.4028235677973366e38;  // 2^128 - 2^103
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(d) >= kRoundsToInfinity)
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

void DS_SetPrecision(double x) { g_DSState.epsilon = std::fabs(x); }
double DS_GetPrecision() { return g_DSState.epsilon; }

int DS_CompareValues(const SValue* a, const SValue* b) {
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        const float fa = DS_ToSingle(a->real);
        const float fb = DS_ToSingle(b->real);
        const float d = fa - fb;
        // Compared after rounding to single precision: with the default 1e-8, 1.0 and 1.000000001
        // become the same float and count as equal.
        if (g_DSState.epsilon > std::fabs(static_cast<double>(d))) return 0;
        return d < 0 ? -1 : 1;
    }
    if (a->kind != VALUE_STRING || b->kind != VALUE_STRING) {
        if (a->kind == VALUE_REAL) return -1;
        if (a->kind == VALUE_PTR && b->kind == VALUE_PTR) return a->ptr == b->ptr ? 0 : 1;
        return 1;
    }
    if (a->str == nullptr || b->str == nullptr) return 1;
    const int c = std::strcmp(a->str, b->str);  // compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void DS_SlotRelease(SValue* slot) { SValue_Free(slot); }

void DS_SlotCopy(SValue* slot, const SValue* value) {
    // Without this, copying a slot onto itself would release the value before it is copied.
    if (slot == value) return;
    SValue_Free(slot);
    slot->i64 = 0;
    SValue_Copy(slot, value);
}

void DS_CopyUnmarked(SValue* out, const SValue* slot) {
    // The old content of out is overwritten without being released, so out must not own anything.
    out->i64 = 0;
    SValue_Copy(out, slot);
    out->kind &= kValueKindMask;
}

void DS_SlotMoved(SValue* to, const void* from) {
    if ((to->kind & kValueKindMask) == VALUE_ARRAY && to->arr != nullptr && to->arr->owner == from) to->arr->owner = to;
}

void DS_SlotsMoved(SValue* to, const void* from, int32_t count) {
    // The old block may already be gone, so its slot addresses are computed as integers and only
    // compared, never read through.
    const auto base = reinterpret_cast<uintptr_t>(from);
    for (int32_t i = 0; i < count; ++i)
        DS_SlotMoved(&to[i], reinterpret_cast<const void*>(base + static_cast<uintptr_t>(i) * sizeof(SValue)));
}

void DS_PermuteSlots(SValue* slots, const int32_t* order, int32_t n) {
    std::vector<SValue> old(slots, slots + n);
    std::vector<char> owned(static_cast<size_t>(n));
    // Slot i receives old slot order[i]; with order {2, 0, 1}, slot 0 gets old slot 2. Ownership
    // is noted for all slots before any owner changes, so a slot sharing an array is not mistaken
    // for its owner.
    for (int32_t i = 0; i < n; ++i) {
        const SValue& v = old[static_cast<size_t>(order[i])];
        owned[static_cast<size_t>(i)] =
            (v.kind & kValueKindMask) == VALUE_ARRAY && v.arr != nullptr && v.arr->owner == &slots[order[i]];
    }
    for (int32_t i = 0; i < n; ++i) slots[i] = old[static_cast<size_t>(order[i])];
    for (int32_t i = 0; i < n; ++i)
        if (owned[static_cast<size_t>(i)]) slots[i].arr->owner = &slots[i];
}

void DS_CopySlots(SValue*& slots, int32_t& slotCapacity, const SValue* source, int32_t capacity) {
    slots = DS_GrowSlots(slots, capacity);
    slotCapacity = capacity;
    // Copies the whole capacity, so values lying outside the live range are carried over too.
    for (int32_t i = 0; i < capacity; ++i) DS_SlotCopy(&slots[i], &source[i]);
}

SValue* DS_GrowSlots(SValue* slots, int32_t count) {
    const int32_t held = DS_SlotCapacityOf(slots);
    if (count <= held) return slots;
    // The block grows geometrically, whatever capacity the container counts,
    // so a container filled one value at a time is copied O(log n) times.
    // Slots past every capacity reached so far are never written, so they
    // still read real 0 when a later growth brings them into use.
    const int64_t grown = std::min<int64_t>(std::max<int64_t>(count, 2 * static_cast<int64_t>(held)), kDSMaxSlots);
    void* block = slots;
    MemoryManager::ReallocInPlace(&block, static_cast<size_t>(grown) * sizeof(SValue), __FILE__, __LINE__);
    // Only the slots of the old block can hold arrays that name an old address.
    if (block != slots && slots != nullptr) DS_SlotsMoved(static_cast<SValue*>(block), slots, held);
    return static_cast<SValue*>(block);
}

int32_t DS_SlotCapacityOf(const SValue* slots) {
    return static_cast<int32_t>(MemoryManager::GetSize(slots) / sizeof(SValue));
}

void DS_FreeSlots(SValue*& slots) {
    if (slots == nullptr) return;
    const int32_t n = DS_SlotCapacityOf(slots);
    // Goes by the block's size, not the container's count, so values past the count are released
    // as well.
    for (int32_t i = 0; i < n; ++i) SValue_Release(&slots[i]);
    MEM_FREE(slots);
    slots = nullptr;
}

void DS_DestroyMarkedValue(const SValue* slot) {
    if (!DS_IsMarked(*slot)) return;
    const double r = std::trunc(slot->real);
    // The id is truncated toward zero, so 2.9 names container 2.
    if (!(r >= 0 && r < 2147483647.0)) return;  // NaN and out-of-range ids name nothing
    const int32_t id = static_cast<int32_t>(r);
    // Ends on return, after the push below, so an outermost call destroys the container before it
    // comes back.
    CDS_NestedDestroyScope scope;
    if (DS_IsMarkedMap(*slot)) {
        CDS_Map* map = DS_GetMap(id);
        // A map already being cleared is left to that operation, which stops containers that name
        // each other from being destroyed twice.
        if (map == nullptr || map->IsClearing()) return;
        g_DSState.pending.push_back({nullptr, DS_Map_Detach(id)});
    } else {
        CDS_List* list = DS_GetList(id);
        if (list == nullptr || list->IsClearing()) return;
        g_DSState.pending.push_back({DS_List_Detach(id), nullptr});
    }
}

int32_t DS_RealToIndex(double d) {
    if (std::isnan(d)) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    // The limits above keep this conversion in range. In the default rounding mode halves go to
    // the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(d));
}
