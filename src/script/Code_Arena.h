// The compiler's scratch memory: tokens, symbols and tree child arrays of one
// compilation come from blocks that are handed out by bumping a pointer and
// given back all together when the arena goes. The largest block is kept for
// the next compilation (see Scratch_Spare.h), so compiling many codes touches the
// same few pages again instead of asking the heap for every node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CCodeArena {
public:
    CCodeArena();
    ~CCodeArena();
    CCodeArena(const CCodeArena&) = delete;
    CCodeArena& operator=(const CCodeArena&) = delete;

    // Uninitialised room for size bytes, aligned for any tree or token record.
    void* Alloc(size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > size_t(m_end - m_next)) return AllocSlow(size);
        void* p = m_next;
        m_next += size;
        return p;
    }

    template <typename T>
    T* AllocArray(size_t count) {
        return static_cast<T*>(Alloc(sizeof(T) * count));
    }

    // A copy of count records with room for capacity (at least count).
    template <typename T>
    T* Grow(const T* old, size_t count, size_t capacity) {
        T* grown = AllocArray<T>(capacity);
        if (count > 0) std::memcpy(static_cast<void*>(grown), old, sizeof(T) * count);
        return grown;
    }

    // A NUL-terminated copy of length bytes.
    char* CopyText(const char* start, size_t length) {
        char* text = static_cast<char*>(Alloc(length + 1));
        std::memcpy(text, start, length);
        text[length] = '\0';
        return text;
    }

private:
    static constexpr size_t kAlign = 16;
    struct SBlock;

    void* AllocSlow(size_t size);

    SBlock* m_blocks = nullptr;  // newest first
    char* m_next = nullptr;
    char* m_end = nullptr;
};
