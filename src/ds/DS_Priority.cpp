// The ds_priority container.
#include "ds/DS_Priority.h"

#include "ds/DS_Value.h"

// Stores values and priorities in two parallel arrays, where one index is one pair and m_count
// bounds both. Lookups by value go through FindValue and searches for the smallest or largest
// priority through Extreme, both linear scans. Removal fills the gap with the last pair, so
// indexes and returned pointers do not survive changes.
CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Clear() {
    DS_FreeSlots(m_values);
    DS_FreeSlots(m_priorities);
    m_count = 0;
    // With both capacities at 0 the next Add allocates before it writes.
    m_valueCapacity = 0;
    m_priorityCapacity = 0;
}

bool CDS_Priority::Add(const SValue* value, const SValue* priority) {
    // Both arrays grow together, so testing one capacity covers both. The limit is tested by
    // subtraction, so m_count + 16 cannot pass kDSMaxSlots.
    if (m_count >= m_valueCapacity) {
        if (m_count > kDSMaxSlots - 16) return false;
        m_values = DS_GrowSlots(m_values, m_count + 16);
        m_priorities = DS_GrowSlots(m_priorities, m_count + 16);
        m_valueCapacity = m_count + 16;
        m_priorityCapacity = m_count + 16;
    }
    DS_SlotCopy(&m_values[m_count], value);
    DS_SlotCopy(&m_priorities[m_count], priority);
    ++m_count;
    return true;
}

// Returns the first match, so with duplicate values only the pair at the lowest index is changed,
// read or deleted.
int32_t CDS_Priority::FindValue(const SValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_values[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const SValue* value, const SValue* priority) {
    const int32_t i = FindValue(value);
    if (i >= 0) DS_SlotCopy(&m_priorities[i], priority);
}

SValue* CDS_Priority::FindPriority(const SValue* value) {
    const int32_t i = FindValue(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const SValue* value) {
    const int32_t i = FindValue(value);
    if (i < 0) return;
    const int32_t last = m_count - 1;
    if (i == last) {
        DS_SlotRelease(&m_values[i]);
        DS_SlotRelease(&m_priorities[i]);
    } else {
        DS_SlotCopy(&m_values[i], &m_values[last]);
        DS_SlotCopy(&m_priorities[i], &m_priorities[last]);
    }
    --m_count;
}

// wanted is the comparison result that replaces the best so far: -1 finds the minimum, 1 the
// maximum. For priorities 5, 2, 2 and -1, index 1 beats 0, then index 2 compares equal and 1
// stays.
int32_t CDS_Priority::Extreme(int wanted) const {
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i)
        if (DS_CompareValues(&m_priorities[i], &m_priorities[best]) == wanted) best = i;
    return best;
}

SValue* CDS_Priority::FindMin() {
    const int32_t i = Extreme(-1);
    return i >= 0 ? &m_values[i] : nullptr;
}

SValue* CDS_Priority::FindMax() {
    const int32_t i = Extreme(1);
    return i >= 0 ? &m_values[i] : nullptr;
}

void CDS_Priority::DeleteAt(int32_t index, SValue* result) {
    // Reset before the index check, so an empty container still yields real 0.
    DS_SlotRelease(result);
    result->kind = VALUE_REAL;
    result->real = 0;
    if (index < 0) return;
    DS_SlotCopy(result, &m_values[index]);
    // The pair must be released before the last one is moved over it, or its contents would be
    // lost unreleased.
    DS_SlotRelease(&m_values[index]);
    DS_SlotRelease(&m_priorities[index]);
    const int32_t last = m_count - 1;
    if (index != last) {
        // Moved, not copied: the vacated slots no longer own anything.
        m_values[index] = m_values[last];
        m_priorities[index] = m_priorities[last];
        DS_SlotMoved(&m_values[index], &m_values[last]);
        DS_SlotMoved(&m_priorities[index], &m_priorities[last]);
        // Blanking the old place keeps one owner per value; otherwise a later release would hit
        // the moved value twice.
        m_values[last] = SValue{};
        m_priorities[last] = SValue{};
    }
    --m_count;
}

void CDS_Priority::DeleteMin(SValue* result) { DeleteAt(Extreme(-1), result); }

void CDS_Priority::DeleteMax(SValue* result) { DeleteAt(Extreme(1), result); }

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    m_count = source->m_count;
    DS_CopySlots(m_values, m_valueCapacity, source->m_values, source->m_valueCapacity);
    DS_CopySlots(m_priorities, m_priorityCapacity, source->m_priorities, source->m_priorityCapacity);
}
