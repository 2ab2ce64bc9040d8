// Small pointer containers: List (a growable set of pointers), SLinkedList
// and TStringList (singly appended linked lists).
#pragma once

#include <cstdint>

#include "foundation/MemoryManager.h"

// Frees a chain of manager-allocated nodes linked through `next`.
template <typename Node>
inline void FreeNodeChain(Node* n) {
    while (n != nullptr) {
        Node* next = n->next;
        MEM_FREE(n);
        n = next;
    }
}

// A set of pointers: adding a pointer already present returns its index.
class List {
public:
    List() : m_items(static_cast<void**>(MEM_ALLOC(sizeof(void*) * 32))), m_capacity(32), m_count(0) {}
    ~List() { MEM_FREE(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    int Add(void* p) {
        // Grows before the search: a full list grows even for a present pointer.
        if (m_count == m_capacity) {
            m_capacity *= 2;
            m_items = static_cast<void**>(MEM_REALLOC(m_items, sizeof(void*) * m_capacity));
        }
        for (int i = 0; i < m_count; ++i)
            if (m_items[i] == p) return i;
        m_items[m_count] = p;
        return m_count++;
    }
    void* Get(int index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }
    void* operator[](int index) const { return Get(index); }
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }

private:
    void** m_items;
    int m_capacity;
    int m_count;
};

// Appended at the tail; nodes link both ways so owners can unlink in O(1).
template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T* data;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    Node* Add(T* data) {
        Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        n->data = data;
        n->prev = m_last;
        if (m_last != nullptr)
            m_last->next = n;
        else
            m_first = n;
        m_last = n;
        ++m_count;
        return n;
    }
    // Unlinks and frees the first node holding the data; true when found.
    bool Remove(T* data) {
        for (Node* n = m_first; n != nullptr; n = n->next) {
            if (n->data != data) continue;
            if (n->prev != nullptr)
                n->prev->next = n->next;
            else
                m_first = n->next;
            if (n->next != nullptr)
                n->next->prev = n->prev;
            else
                m_last = n->prev;
            MEM_FREE(n);
            --m_count;
            return true;
        }
        return false;
    }
    // Frees the nodes, not the data.
    void Clear() {
        FreeNodeChain(m_first);
        m_first = m_last = nullptr;
        m_count = 0;
    }
    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int Count() const { return m_count; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};

// A list of texts appended at the tail; the texts are not owned.
class TStringList {
public:
    struct Node {
        Node* next;
        const char* text;
    };

    TStringList() = default;
    ~TStringList() { Clear(); }
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    void Add(const char* text) {
        Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        n->text = text;
        if (m_last != nullptr)
            m_last->next = n;
        else
            m_first = n;
        m_last = n;
        ++m_count;
    }
    // The text at the index, walking from the first node; null past the end.
    const char* Get(int index) const {
        if (index < 0) return nullptr;
        Node* n = m_first;
        for (; n != nullptr && index > 0; --index) n = n->next;
        return n != nullptr ? n->text : nullptr;
    }
    void Clear() {
        FreeNodeChain(m_first);
        m_first = m_last = nullptr;
        m_count = 0;
    }
    Node* First() const { return m_first; }
    int Count() const { return m_count; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};
