// The ds_stack container.
#include "ds/DS_Stack.h"

#include "ds/DS_Value.h"

// Keeps the values in one block whose counted capacity grows 16 slots at a time; Pop only lowers
// the count, so a popped value is let go when its slot is written again or the block is freed.
CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Clear() {
    // Popped values still held beyond the count are released with the array.
    DS_FreeSlots(m_slots);
    m_count = 0;
    m_capacity = 0;
}

bool CDS_Stack::Push(const SValue* value) {
    if (m_count >= m_capacity) {
        // Leaves room for 16 more slots, so the size asked for below stays within kDSMaxSlots.
        if (m_count > kDSMaxSlots - 16) return false;
        m_slots = DS_GrowSlots(m_slots, m_count + 16);
        m_capacity = m_count + 16;
    }
    DS_SlotCopy(&m_slots[m_count], value);
    ++m_count;
    return true;
}

SValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    --m_count;
    return &m_slots[m_count];
}

SValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_slots[m_count - 1]; }

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    m_count = source->m_count;
    DS_CopySlots(m_slots, m_capacity, source->m_slots, source->m_capacity);
}
