// What every ds_* container shares: how a script value sits in a container
// slot (copied in, released, handed out), the nested-container marks and the
// destruction of the containers they name, slot-array growth, and the one
// comparison (with its adjustable tolerance) that lists, priorities and grids
// use to find, sort and rank values.
#pragma once

#include <cstdint>

#include "value/SValue.h"

// The largest number of slots one container array may hold: the byte size of
// the array must fit one block of the memory manager. Requests beyond it are
// refused instead of ending the process for want of memory.
constexpr int32_t kDSMaxSlots = static_cast<int32_t>(0x7FFFFFFF / sizeof(SValue)) - 64;

// The data-structure epsilon (1e-8 at start). DS_SetPrecision stores |x|.
void DS_SetPrecision(double x);
double DS_GetPrecision();

// Single precision of a real (NaN stays NaN, reals beyond the range become
// infinities).
float DS_ToSingle(double d);

// -1, 0 or 1; reals compare in single precision within the epsilon, an
// unmarked real is below every other kind, strings compare as unsigned bytes.
int DS_CompareValues(const SValue* a, const SValue* b);

// A real whose kind word carries a list or map mark is the id of a nested
// container (both marks set: a map).
inline bool DS_IsMarked(const SValue& v) {
    return (v.kind & 0xFFFFu) == 0 && (v.kind & (VALUE_FLAG_DS_LIST | VALUE_FLAG_DS_MAP)) != 0;
}
inline bool DS_IsMarkedMap(const SValue& v) { return DS_IsMarked(v) && (v.kind & VALUE_FLAG_DS_MAP) != 0; }
inline bool DS_IsMarkedList(const SValue& v) { return DS_IsMarked(v) && (v.kind & VALUE_FLAG_DS_MAP) == 0; }

// Releases what the slot holds; the slot then reads undefined.
void DS_SlotRelease(SValue* slot);
// Releases the slot, then stores a copy of the value (kind word whole, marks
// included; texts duplicated, arrays shared). Storing a slot into itself
// changes nothing.
void DS_SlotCopy(SValue* slot, const SValue* value);
// The slot's value with its marks dropped (what the find builtins hand out).
void DS_CopyUnmarked(SValue* out, const SValue* slot);

// Slot arrays: blocks of the memory manager. Growing keeps a block that is
// already large enough (with its contents) and zero-fills new space, so a
// fresh slot reads real 0. Free releases every slot of the block first.
SValue* DS_GrowSlots(SValue* slots, int32_t count);
void DS_FreeSlots(SValue*& slots);
// Makes the slot array a copy of the source's first `capacity` slots (the
// copy of a whole container); the array grows to hold them.
void DS_CopySlots(SValue*& slots, int32_t& slotCapacity, const SValue* source, int32_t capacity);
// After slots were moved byte for byte from one address to another: an
// array whose owner was the old slot names the new one (owners are compared
// by address, so a stale one could later let an unrelated value write in
// place). The old address is only compared, never read.
void DS_SlotMoved(SValue* to, const void* from);
void DS_SlotsMoved(SValue* to, const void* from, int32_t count);
// Reorders slots in place: slot i takes what slot order[i] held (order is a
// permutation), arrays owned by a slot following it.
void DS_PermuteSlots(SValue* slots, const int32_t* order, int32_t n);
// Number of slots the block behind an array can hold.
int32_t DS_SlotCapacityOf(const SValue* slots);

// When the slot is marked, destroys the nested list or map that its id names
// in the pools and empties the pool entry; an id naming nothing, and a
// container that is being cleared at this moment (a container that names
// itself), are left alone. Nested containers are destroyed without
// recursion, however deep the nesting.
void DS_DestroyMarkedValue(const SValue* slot);

// Brackets an operation that may destroy nested containers: containers named
// while it runs are destroyed when the outermost one ends.
class CDS_NestedDestroyScope {
public:
    CDS_NestedDestroyScope();
    ~CDS_NestedDestroyScope();
    CDS_NestedDestroyScope(const CDS_NestedDestroyScope&) = delete;
    CDS_NestedDestroyScope& operator=(const CDS_NestedDestroyScope&) = delete;
};

// Converts a real argument to an integer index: rounded to nearest (halves
// to even), saturated at the int32 range; NaN gives INT32_MIN (never valid).
int32_t DS_RealToIndex(double d);

// Stable bottom-up merge sort; goesAfter(l, r) is true when r must be taken
// before l. Reads and writes stay inside the two arrays whatever the
// comparison answers, so an inconsistent comparison only gives some order.
template <typename T, typename GoesAfter>
void DS_StableSort(T* items, T* scratch, int32_t n, GoesAfter goesAfter) {
    T* src = items;
    T* dst = scratch;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = lo + width < n ? lo + width : n;
            const int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) dst[k++] = goesAfter(src[i], src[j]) ? src[j++] : src[i++];
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        T* t = src;
        src = dst;
        dst = t;
        if (width > n / 2) break;
    }
    if (src != items)
        for (int32_t i = 0; i < n; ++i) items[i] = src[i];
}
