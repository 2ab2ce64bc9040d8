// Growable arrays: {length, items}, storage from the memory manager. The four
// kinds differ only in what they do with their elements when emptied:
//   cARRAY_CLASS            owned objects: deleted
//   cARRAY_MEMORY           owned raw blocks: freed when they are manager blocks
//   cARRAY_STRUCTURE        plain values: nothing
//   cARRAY_CLASS_NO_DELETE  objects owned elsewhere: pointers cleared
// Shrinking releases nothing and keeps the block (reallocation never shrinks),
// so a later growth up to the old length costs no copy.
#pragma once

#include <cstring>
#include <type_traits>

#include "foundation/MemoryManager.h"

namespace detail {

struct ReleaseDelete {
    template <typename P>
    static void Release(P*& p) {
        delete p;
        p = nullptr;
    }
};
struct ReleaseMemory {
    template <typename P>
    static void Release(P*& p) {
        if (MemoryManager::IsAllocated(p)) MEM_FREE(const_cast<void*>(static_cast<const void*>(p)));
        p = nullptr;
    }
};
struct ReleaseNothing {
    template <typename E>
    static void Release(E&) {}
};
struct ReleaseClear {
    template <typename P>
    static void Release(P*& p) {
        p = nullptr;
    }
};

template <typename E, typename Policy>
class cArrayBase {
public:
    static_assert(std::is_trivially_copyable_v<E>, "array elements are moved as bytes");

    cArrayBase() = default;
    ~cArrayBase() { SetLength(0); }
    cArrayBase(const cArrayBase&) = delete;
    cArrayBase& operator=(const cArrayBase&) = delete;

    void SetLength(int n) {
        if (n == length) return;
        if (n <= 0) {
            if (items != nullptr) {
                for (int i = 0; i < length; ++i) Policy::Release(items[i]);
                MEM_FREE(items);
            }
            items = nullptr;
            length = 0;
            return;
        }
        items = static_cast<E*>(MEM_REALLOC(items, sizeof(E) * static_cast<size_t>(n)));
        length = n;
    }

    void Insert(int index, const E& element) {
        SetLength(length + 1);
        if (index < 0) index = 0;
        if (index > length - 1) index = length - 1;
        std::memmove(static_cast<void*>(items + index + 1), items + index, sizeof(E) * (length - 1 - index));
        items[index] = element;
    }

    void Clear() { SetLength(0); }

    // The element, or a zero element at or past the length.
    E Get(int index) const { return index >= 0 && index < length ? items[index] : E{}; }
    E& operator[](int index) { return items[index]; }
    const E& operator[](int index) const { return items[index]; }
    int GetLength() const { return length; }

    int length = 0;
    E* items = nullptr;
};

}  // namespace detail

template <typename T>
using cARRAY_CLASS = detail::cArrayBase<T*, detail::ReleaseDelete>;
template <typename T>
using cARRAY_MEMORY = detail::cArrayBase<T*, detail::ReleaseMemory>;
template <typename T>
using cARRAY_STRUCTURE = detail::cArrayBase<T, detail::ReleaseNothing>;
template <typename T>
using cARRAY_CLASS_NO_DELETE = detail::cArrayBase<T*, detail::ReleaseClear>;
