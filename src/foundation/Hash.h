// Id-keyed hash table: a power-of-two bucket count, bucket = key & mask (no
// hashing, so consecutive ids land in consecutive buckets), each bucket a
// doubly linked chain appended at its tail. Keys need not be unique.
#pragma once

#include <cstdint>

#include "foundation/MemoryManager.h"

// What Delete and Clear do with a node's value.
enum EHashRelease { HASH_KEEP = 0, HASH_DELETE = 1, HASH_FREE = 2 };

template <typename T>
class Hash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    explicit Hash(int bucketCount) {
        int n = 1;
        while (n < bucketCount) n <<= 1;
        m_buckets = static_cast<Bucket*>(MEM_ALLOC(sizeof(Bucket) * n));
        m_mask = n - 1;
        m_count = 0;
    }
    ~Hash() {
        Clear(HASH_KEEP);
        MEM_FREE(m_buckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    T* Find(int32_t key) const {
        for (Node* n = m_buckets[key & m_mask].first; n != nullptr; n = n->next)
            if (n->key == key) return n->value;
        return nullptr;
    }

    Node* Insert(int32_t key, T* value) {
        Bucket& b = m_buckets[key & m_mask];
        Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        n->key = key;
        n->value = value;
        n->prev = b.last;
        n->next = nullptr;
        if (b.last != nullptr)
            b.last->next = n;
        else
            b.first = n;
        b.last = n;
        ++m_count;
        return n;
    }

    bool Delete(int32_t key, EHashRelease mode) {
        Bucket& b = m_buckets[key & m_mask];
        for (Node* n = b.first; n != nullptr; n = n->next) {
            if (n->key != key) continue;
            if (n->prev != nullptr)
                n->prev->next = n->next;
            else
                b.first = n->next;
            if (n->next != nullptr)
                n->next->prev = n->prev;
            else
                b.last = n->prev;
            Release(n->value, mode);
            MEM_FREE(n);
            --m_count;
            return true;
        }
        return false;
    }

    // Empties every bucket, last bucket first; the bucket array stays.
    void Clear(EHashRelease mode) {
        for (int i = m_mask; i >= 0; --i) {
            Node* n = m_buckets[i].first;
            while (n != nullptr) {
                Node* next = n->next;
                Release(n->value, mode);
                MEM_FREE(n);
                n = next;
            }
            m_buckets[i].first = m_buckets[i].last = nullptr;
        }
        m_count = 0;
    }

    int Count() const { return m_count; }
    int BucketCount() const { return m_mask + 1; }
    Node* BucketFirst(int index) const { return m_buckets[index].first; }

private:
    static void Release(T* value, EHashRelease mode) {
        if (value == nullptr) return;
        if (mode == HASH_DELETE)
            delete value;
        else if (mode == HASH_FREE)
            MEM_FREE(value);
    }

    Bucket* m_buckets;
    int m_mask;
    int m_count;
};

// Walks a hash table bucket by bucket, along each bucket's chain.
template <typename T>
struct HashIterator {
    int index = 0;  // bucket index; -1 when the walk is over
    typename Hash<T>::Node* node = nullptr;
    const Hash<T>* hash = nullptr;

    explicit HashIterator(const Hash<T>* h) : hash(h) {}

    // From the current bucket index on, finds the first non-empty bucket and
    // returns its first value; index -1 and null when none is left.
    T* First() {
        for (; index >= 0 && index < hash->BucketCount(); ++index) {
            node = hash->BucketFirst(index);
            if (node != nullptr) return node->value;
        }
        index = -1;
        node = nullptr;
        return nullptr;
    }

    // The value after the current one: along the chain, then later buckets.
    T* Next() {
        if (index < 0) return nullptr;
        if (node != nullptr && node->next != nullptr) {
            node = node->next;
            return node->value;
        }
        ++index;
        return First();
    }
};
