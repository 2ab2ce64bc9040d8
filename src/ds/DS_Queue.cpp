// The ds_queue container.
#include "ds/DS_Queue.h"

#include "ds/DS_Value.h"

// Keeps a first-in, first-out queue in a growing array, with live items from m_head up to but not
// including m_tail. Enqueue writes at the tail, Dequeue advances the head and now and then shifts
// the live items back to the front.
CDS_Queue::~CDS_Queue() { DS_FreeSlots(m_slots); }

void CDS_Queue::Clear() {
    // Runs over the whole capacity, since taken slots and those behind the tail can still hold
    // values.
    for (int32_t i = 0; i < m_capacity; ++i) DS_SlotRelease(&m_slots[i]);
    m_head = 0;
    m_tail = 0;
    m_capacity = 0;
}

bool CDS_Queue::Enqueue(const SValue* value) {
    if (m_tail >= m_capacity) {
        if (m_tail > kDSMaxSlots - 16) return false;
        m_slots = DS_GrowSlots(m_slots, m_tail + 16);
        m_capacity = m_tail + 16;
    }
    DS_SlotCopy(&m_slots[m_tail], value);
    ++m_tail;
    return true;
}

SValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    const int32_t taken = m_head;
    ++m_head;
    // With 20 items, the 17th removal makes the head 17: slots 17 to 19 go to 0 to 2, the tail
    // becomes 3, and taken slot 16 is untouched.
    if (m_head > 16 && m_head > m_tail / 2) {
        // tail < 2 * head here, so the copies never reach the taken slot.
        const int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; ++i) DS_SlotCopy(&m_slots[i], &m_slots[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return &m_slots[taken];
}

SValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_slots[m_head]; }

SValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_slots[m_tail - 1]; }

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    m_tail = source->m_tail;
    m_head = source->m_head;
    DS_CopySlots(m_slots, m_capacity, source->m_slots, source->m_capacity);
}
