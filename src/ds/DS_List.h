// The ds_list container: an ordered, growable array of script values. A list
// may hold values marked as the ids of nested lists and maps; clearing or
// destroying it destroys those nested containers.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CDS_List {
public:
    CDS_List() = default;
    // Clears the list (destroying nested containers), then frees the array.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Destroys the nested container of every marked value, releases every
    // value; the array and its capacity stay.
    void Clear();
    // Each returns false and changes nothing when the list would pass its
    // largest size.
    bool Add(const SValue* value);
    bool Insert(int32_t index, const SValue* value);
    // A receiver, when given, gets a copy of what the slot held before.
    bool Set(int32_t index, const SValue* value, SValue* previous = nullptr);
    void Replace(int32_t index, const SValue* value);
    // Does not destroy the nested container of a marked value.
    void Delete(int32_t index);
    int32_t FindIndex(const SValue* value) const;
    SValue* GetItem(int32_t index);
    const SValue* GetItem(int32_t index) const;
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }
    // Ascending or descending by DS_CompareValues, in the order a value-by-
    // value insertion gives (values that compare equal keep their order
    // ascending and reverse it descending), in O(n log n) comparisons;
    // comparisons made are added to *comparisons when it is given.
    void Sort(bool ascending, uint64_t* comparisons = nullptr);
    void Shuffle();
    // Null clears. Marks are copied too, so both lists then name the same
    // nested containers. Copying a list onto itself changes nothing.
    void Copy(const CDS_List* source);

    // Text form (magic 301); a read clears the list first.
    void Write(SValue* result) const;
    bool Read(const char* text, bool legacy);

    int32_t Capacity() const { return m_capacity; }
    const SValue* Slots() const { return m_slots; }
    // True while Clear runs: a list that names itself is not destroyed by
    // its own clear.
    bool IsClearing() const { return m_clearing; }

private:
    bool GrowTo(int64_t capacity);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    SValue* m_slots = nullptr;
    bool m_clearing = false;
};
