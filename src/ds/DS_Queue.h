// The ds_queue container: first in, first out, kept in a plain array (not a
// ring). Live values are slots head to tail - 1; dequeuing advances head and
// the room before head is reclaimed by compaction. Every slot below the
// capacity, live or not, is part of the text form.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // Every slot below the capacity becomes undefined; the array stays.
    void Clear();
    // False (and nothing appended) when the queue is at its largest size.
    bool Enqueue(const SValue* value);
    // The slot just removed (its value stays there), or null when empty.
    SValue* Dequeue();
    SValue* Head();
    SValue* Tail();
    bool Empty() const { return m_head == m_tail; }
    int32_t Size() const { return m_tail - m_head; }
    // Null clears; copying a queue onto itself changes nothing.
    void Copy(const CDS_Queue* source);

    // Text form (magic 201).
    void Write(SValue* result) const;
    bool Read(const char* text, bool legacy);

    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t Capacity() const { return m_capacity; }
    const SValue* Slots() const { return m_slots; }

private:
    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    SValue* m_slots = nullptr;
};
