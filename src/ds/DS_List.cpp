// The ds_list container.
#include "ds/DS_List.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ds/DS_InsertionOrder.h"
#include "ds/DS_Value.h"
#include "foundation/Random.h"
#include "value/SValueArray.h"

namespace {

// A value handed in may be a slot of the list itself, which growing the
// array would move: such values are copied aside first.
class CSafeValue {
public:
    // Tests the whole capacity, not just the count, so a pointer into a spare slot is also caught.
    // Values from elsewhere are used in place, without a copy.
    CSafeValue(const SValue* value, const SValue* slots, int32_t capacity) : m_value(value) {
        if (slots != nullptr && value >= slots && value < slots + capacity) {
            m_copy.i64 = 0;
            m_copy.kind = VALUE_REAL;
            DS_SlotCopy(&m_copy, value);
            m_value = &m_copy;
            m_owned = true;
        }
    }
    // Only the copy made here is released; a value used in place stays its holder's.
    ~CSafeValue() {
        if (m_owned) DS_SlotRelease(&m_copy);
    }
    const SValue* Get() const { return m_value; }

private:
    const SValue* m_value;
    SValue m_copy{};
    bool m_owned = false;
};

// True when DS_CompareValues orders these values strictly and weakly (no
// NaN, no infinities in single precision, no kinds that never compare
// equal, and an epsilon that neither merges distinct reals nor separates
// equal ones): then a stable merge sort gives exactly the order of the
// insertion sort.
bool ComparisonIsOrdering(const SValue* slots, int32_t count) {
    // Written as a negated test so that an epsilon that is not a number is refused along with zero
    // and negative ones.
    const double eps = DS_GetPrecision();
    if (!(eps > 0)) return false;
    std::vector<float> reals;
    for (int32_t i = 0; i < count; ++i) {
        const SValue& v = slots[i];
        if (v.kind == VALUE_REAL) {
            const float f = DS_ToSingle(v.real);
            if (!std::isfinite(f)) return false;
            reals.push_back(f);
        } else if (v.kind != VALUE_STRING || v.str == nullptr) {
            return false;
        }
    }
    // Once sorted, the smallest gap between distinct reals lies between neighbours, so one pass is
    // enough. With an epsilon of 0.00001, the reals 1, 1.000001 and 5 fail at the first pair,
    // while 1, 1 and 5 pass: equal reals are skipped and the gap of 4 is wide enough.
    std::sort(reals.begin(), reals.end());
    for (size_t i = 1; i < reals.size(); ++i) {
        if (reals[i] == reals[i - 1]) continue;
        const float d = reals[i] - reals[i - 1];
        if (eps > static_cast<double>(d)) return false;
    }
    return true;
}

// Two slots swapped byte for byte: arrays owned by either follow them.
void SwapOwners(SValue* a, SValue* b) {
    // Called after the swap, so an array now in a may still name b as its owner. Both tests are
    // made before either owner is written: if both slots held the same array, the first write
    // would otherwise make the second test true and undo it.
    const bool aWasB = (a->kind & kValueKindMask) == VALUE_ARRAY && a->arr != nullptr && a->arr->owner == b;
    const bool bWasA = (b->kind & kValueKindMask) == VALUE_ARRAY && b->arr != nullptr && b->arr->owner == a;
    if (aWasB) a->arr->owner = a;
    if (bWasA) b->arr->owner = b;
}

}  // namespace

CDS_List::~CDS_List() {
    Clear();
    DS_FreeSlots(m_slots);
}

void CDS_List::Clear() {
    // Stays set until the scope below has closed, so it also covers the nested containers
    // destroyed as the scope ends.
    m_clearing = true;
    {
        CDS_NestedDestroyScope scope;
        for (int32_t i = 0; i < m_count; ++i) {
            DS_DestroyMarkedValue(&m_slots[i]);
            m_slots[i].kind &= 0x0000FFFFu;
            DS_SlotRelease(&m_slots[i]);
        }
        m_count = 0;
    }
    m_clearing = false;
}

// Takes 64 bits so that a count plus its step cannot overflow before the limit is checked. When
// refused, array and capacity are as before.
bool CDS_List::GrowTo(int64_t capacity) {
    if (capacity > kDSMaxSlots) return false;
    m_slots = DS_GrowSlots(m_slots, static_cast<int32_t>(capacity));
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

bool CDS_List::Add(const SValue* value) {
    CSafeValue v(value, m_slots, m_capacity);
    // Grows by an eighth of the capacity, at least 16 slots: a full list of 16 goes to 32, a full
    // one of 800 to 900.
    if (m_count >= m_capacity && !GrowTo(static_cast<int64_t>(m_count) + std::max(m_capacity / 8, 16))) return false;
    DS_SlotCopy(&m_slots[m_count], v.Get());
    ++m_count;
    return true;
}

bool CDS_List::Insert(int32_t index, const SValue* value) {
    if (index < 0 || index > m_count) return false;
    CSafeValue v(value, m_slots, m_capacity);
    if (m_count >= m_capacity && !GrowTo(static_cast<int64_t>(m_count) + 16)) return false;
    // The slot past the end is overwritten by the move: drop what it held.
    DS_SlotRelease(&m_slots[m_count]);
    // With 5 values and index 2, slots 2 to 4 move to 3 to 5, which is why a spare slot must exist
    // first. At index == m_count nothing moves.
    std::memmove(static_cast<void*>(&m_slots[index + 1]), &m_slots[index],
                 sizeof(SValue) * static_cast<size_t>(m_count - index));
    for (int32_t i = m_count; i > index; --i) DS_SlotMoved(&m_slots[i], &m_slots[i - 1]);
    // These bytes now belong to the slot after it; resetting them without a release keeps that
    // value from being released through this slot.
    m_slots[index].i64 = 0;
    m_slots[index].kind = VALUE_REAL;
    DS_SlotCopy(&m_slots[index], v.Get());
    ++m_count;
    return true;
}

// An index past the end extends the list up to it, where Replace ignores such an index.
bool CDS_List::Set(int32_t index, const SValue* value, SValue* previous) {
    if (index < 0 || index >= kDSMaxSlots - 16) return false;
    CSafeValue v(value, m_slots, m_capacity);
    if (index >= m_count) m_count = index + 1;
    // Cannot be refused: the index check above leaves room for the 16 extra slots.
    if (m_count >= m_capacity) GrowTo(static_cast<int64_t>(m_count) + 16);
    if (previous != nullptr) DS_SlotCopy(previous, &m_slots[index]);
    DS_SlotCopy(&m_slots[index], v.Get());
    return true;
}

void CDS_List::Replace(int32_t index, const SValue* value) {
    if (index < 0 || index >= m_count) return;
    // Needs no copy aside, since nothing here grows or moves the array.
    DS_SlotCopy(&m_slots[index], value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    DS_SlotRelease(&m_slots[index]);
    std::memmove(static_cast<void*>(&m_slots[index]), &m_slots[index + 1],
                 sizeof(SValue) * static_cast<size_t>(m_count - index - 1));
    for (int32_t i = index; i < m_count - 1; ++i) DS_SlotMoved(&m_slots[i], &m_slots[i + 1]);
    // The last value was moved down or released, so its old slot is reset, not released again.
    m_slots[m_count - 1].i64 = 0;
    m_slots[m_count - 1].kind = VALUE_REAL;
    --m_count;
}

// A linear scan giving the lowest matching index, or -1. Reals within the epsilon count as a
// match.
int32_t CDS_List::FindIndex(const SValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_slots[i], value) == 0) return i;
    return -1;
}

// The pointer is into the array: growth can invalidate it, and Insert or Delete can put another
// value under it.
SValue* CDS_List::GetItem(int32_t index) { return index >= 0 && index < m_count ? &m_slots[index] : nullptr; }

const SValue* CDS_List::GetItem(int32_t index) const {
    return index >= 0 && index < m_count ? &m_slots[index] : nullptr;
}

void CDS_List::Sort(bool ascending, uint64_t* comparisons) {
    if (m_count < 2) return;
    std::vector<int32_t> order(static_cast<size_t>(m_count));
    if (!ComparisonIsOrdering(m_slots, m_count)) {
        // Reals closer than the epsilon, or kinds that compare as they meet:
        // the order a value-by-value insertion gives.
        DS_InsertionSortOrder(m_slots, m_count, ascending, order.data(), comparisons);
        DS_PermuteSlots(m_slots, order.data(), m_count);
        return;
    }
    std::vector<int32_t> scratch(order.size());
    for (int32_t i = 0; i < m_count; ++i) order[static_cast<size_t>(i)] = i;
    const SValue* slots = m_slots;
    // Sorts indices, not slots, so the values stay put until DS_PermuteSlots moves each with its
    // final place known.
    auto compare = [slots, comparisons](int32_t l, int32_t r) {
        if (comparisons != nullptr) ++*comparisons;
        return DS_CompareValues(&slots[l], &slots[r]);
    };
    if (ascending) {
        DS_StableSort(order.data(), scratch.data(), m_count, [&](int32_t l, int32_t r) { return compare(l, r) > 0; });
    } else {
        // The insertion puts equal values in reverse order when descending.
        std::reverse(order.begin(), order.end());
        // For 5, 7, 5 the indices start as 2, 1, 0 and end as 1, 2, 0: the later 5 comes before
        // the earlier one.
        DS_StableSort(order.data(), scratch.data(), m_count, [&](int32_t l, int32_t r) { return compare(l, r) < 0; });
    }
    DS_PermuteSlots(m_slots, order.data(), m_count);
}

void CDS_List::Shuffle() {
    // Eight swaps per value, so 24 for a list of 3. An empty list never asks for a random number
    // below zero values.
    for (int64_t r = 1; r <= 8 * static_cast<int64_t>(m_count); ++r) {
        const int32_t a = Common_RandomInt(m_count);
        const int32_t b = Common_RandomInt(m_count);
        std::swap(m_slots[a], m_slots[b]);
        SwapOwners(&m_slots[a], &m_slots[b]);
    }
}

void CDS_List::Copy(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    m_count = source->m_count;
    DS_CopySlots(m_slots, m_capacity, source->m_slots, source->m_capacity);
}
