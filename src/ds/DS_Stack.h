// The ds_stack container: last in, first out. Slots 0 to count - 1 hold the
// values, the top is slot count - 1; a popped value stays in its slot until
// the slot is written again.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Clear();
    // False (and nothing pushed) when the stack is at its largest size.
    bool Push(const SValue* value);
    // The slot just removed, or null when empty; its value stays there.
    SValue* Pop();
    SValue* Top();
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }
    // Null clears; copying a stack onto itself changes nothing.
    void Copy(const CDS_Stack* source);

    // Text form (magic 101).
    void Write(SValue* result) const;
    bool Read(const char* text, bool legacy);

    int32_t Capacity() const { return m_capacity; }
    const SValue* Slots() const { return m_slots; }

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    SValue* m_slots = nullptr;
};
