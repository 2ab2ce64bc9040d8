// The ds_priority container: values each with a priority, unordered; every
// extreme is found by a scan, and between equal priorities the pair with the
// lower index wins. Removing a pair moves the last pair into its place.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Clear();
    // False (and nothing added) when the container is at its largest size.
    bool Add(const SValue* value, const SValue* priority);
    void ChangePriority(const SValue* value, const SValue* priority);
    SValue* FindPriority(const SValue* value);
    void DeleteValue(const SValue* value);
    SValue* FindMin();
    SValue* FindMax();
    // The result is set to real 0, then receives the removed value, if any.
    void DeleteMin(SValue* result);
    void DeleteMax(SValue* result);
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }
    // Null clears; copying onto itself changes nothing.
    void Copy(const CDS_Priority* source);

    // Text form (magic 501).
    void Write(SValue* result) const;
    bool Read(const char* text, bool legacy);

    const SValue* Values() const { return m_values; }
    const SValue* Priorities() const { return m_priorities; }

private:
    int32_t FindValue(const SValue* value) const;
    int32_t Extreme(int wanted) const;
    void DeleteAt(int32_t index, SValue* result);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    SValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    SValue* m_priorities = nullptr;
};
