// Fast paths over the texts values hold: their recorded lengths, equality and
// order without measuring, and joining two texts (the machine's string +).
//
// A text block of the memory manager may record its length (VM_StrDup,
// Text_Join and SValue_AppendString do). A recorded length is always the
// text's strlen: whoever writes into a recorded text in place records its new
// length, or 0 ("unknown"), as MemoryManager::SetTextLength says. So two texts
// whose recorded lengths differ differ, and nothing needs to walk them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "value/SValue.h"

// The manager's header in front of a text, when the text is a block of the
// memory manager (else null). Reads the words in front of the text as
// MemoryManager::IsAllocated does (never unmapped memory).
#if defined(__clang__)
__attribute__((no_sanitize("address")))
#endif
inline SMemoryBlockHeader*
Text_Header(const char* text) {
    // Blocks of the manager lie at least 8-aligned (a heap block plus the
    // 32-byte header); a text elsewhere (inside another, in the data file)
    // is no block, and the words in front of it are not read as a header.
    if ((reinterpret_cast<uintptr_t>(text) & 7) != 0) return nullptr;
    auto* h = reinterpret_cast<SMemoryBlockHeader*>(const_cast<char*>(text)) - 1;
    return h->guard1 == MemoryManager::kGuard1 && h->guard2 == MemoryManager::kGuard2 ? h : nullptr;
}

// The recorded length of a text, or 0 when it has none: a foreign text (not
// a block of the memory manager), an empty one, or a block whose record does
// not fit it.
inline size_t Text_RecordedLength(const char* text) {
    const SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr) return 0;
    const size_t recorded = h->textLength;
    if (recorded == 0 || recorded >= (h->size & 0x7FFFFFFFu) || text[recorded] != '\0') return 0;
    return recorded;
}

// A text's position hint: the start of one of its characters, counted from
// the text's start, that a walk to it found (the character functions
// remember the last one they looked up, so a scan by position goes on from
// there). `chars` characters lie before `offset`, the byte there is not the
// terminator, and when `wellFormed` every one of those characters is a lead
// byte and its continuation bytes, so that a walk may also step back. A
// block forgets its hint with every length recorded (a text changed in
// place) and starts without one; a foreign text has none.
struct STextPosition {
    uint32_t chars = 0;
    uint32_t offset = 0;
    bool wellFormed = true;
};

// The hint's word: the two spare words of the block's header, in front of
// its size (8-aligned, as every manager block's header is). MemoryManager
// clears them in a new block and with every length recorded; 0 is "no hint".
// The word is read and written whole and atomically (a text may be shared
// between threads), through a type that may alias the header's words.
using STextPositionWord = uint64_t __attribute__((may_alias));

inline STextPositionWord* Text_PositionWord(SMemoryBlockHeader* h) {
    static_assert(offsetof(SMemoryBlockHeader, unused) == 4 && sizeof(SMemoryBlockHeader) == 32);
    return reinterpret_cast<STextPositionWord*>(&h->unused[1]);
}

// The block's hint is forgotten (its text was changed in place).
inline void Text_ForgetPosition(SMemoryBlockHeader* h) { __atomic_store_n(Text_PositionWord(h), 0, __ATOMIC_RELAXED); }

// The text's hint; the start itself when it has none.
inline STextPosition Text_PositionHint(const char* text) {
    STextPosition p;
    SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr) return p;
    const uint64_t word = __atomic_load_n(Text_PositionWord(h), __ATOMIC_RELAXED);
    p.chars = static_cast<uint32_t>(word >> 32);
    p.offset = static_cast<uint32_t>(word) & 0x7FFFFFFFu;
    p.wellFormed = (word & 0x80000000u) == 0;
    return p;
}

// Remembers the position in the text's block (nothing for a foreign text).
inline void Text_RememberPosition(const char* text, const STextPosition& p) {
    SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr || p.offset > 0x7FFFFFFFu) return;
    const uint64_t word = (uint64_t{p.chars} << 32) | p.offset | (p.wellFormed ? 0u : 0x80000000u);
    __atomic_store_n(Text_PositionWord(h), word, __ATOMIC_RELAXED);
}

// VM_StrShare in line: one more holder of a block, a copy of another text.
inline char* Text_Share(const char* text) {
    if (text == nullptr) return nullptr;
    if (SMemoryBlockHeader* h = Text_Header(text)) {
        std::atomic_ref<uint32_t>(h->holders).fetch_add(1, std::memory_order_relaxed);
        return const_cast<char*>(text);
    }
    return VM_StrDup(text);
}

// VM_Free in line for a text: a block that others hold loses one holder here;
// the last holder (or a foreign text) goes to the memory manager.
inline void Text_Release(char* text) {
    if (text == nullptr) return;
    if (SMemoryBlockHeader* h = Text_Header(text)) {
        std::atomic_ref<uint32_t> holders(h->holders);
        if (holders.load(std::memory_order_acquire) != 1) {
            if (holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            // The others let go meanwhile: this was the last holder after all.
            holders.store(1, std::memory_order_relaxed);
        }
    }
    MEM_FREE(text);
}

// Whether two texts (neither null) are the same bytes: the same block, or
// recorded lengths that differ, answer without reading the texts.
inline bool Text_Equal(const char* a, const char* b) {
    if (a == b) return true;
    const size_t la = Text_RecordedLength(a);
    if (la != 0) {
        const size_t lb = Text_RecordedLength(b);
        if (lb != 0) return la == lb && std::memcmp(a, b, la) == 0;
    }
    return std::strcmp(a, b) == 0;
}

// The byte order of two texts (neither null) as -1, 0 or 1 (strcmp's order).
inline int Text_Order(const char* a, const char* b) {
    if (a == b) return 0;
    const int c = std::strcmp(a, b);
    return (c > 0) - (c < 0);
}

// The run loop's spare text block: a short text that the loop lets go of
// (replacing a variable's text) is kept here, one at a time, and the next
// join of a short result takes it instead of a new block. Only the run loop
// keeps a spare, and it drops it when it returns (an event pass's runs that
// go on inside the loop share one spare), so the blocks in use between the
// loop's returns are what the values hold.
void Text_ReleaseKeepingSpare(char* text);
// The spare block (null when there is none) and its release; Text_DropSpare
// is in line, as most runs end without one.
extern constinit thread_local char* t_textSpare;
void Text_FreeSpare();
inline void Text_DropSpare() {
    if (t_textSpare != nullptr) [[unlikely]]
        Text_FreeSpare();
}

// The text of *left followed by right. When mayTakeLeft is true and the left
// text is a block that no one else holds (and is not the right text), the
// right one is appended to it in place (the block may move) and *left becomes
// null: the caller's hold on it is now its hold on the result. Otherwise the
// result is a new block and *left stays as it is. The result records its
// length and has room to grow, so a chain of joins (a + b + c) appends in
// place. Null texts read as empty.
char* Text_Join(char** left, const char* right, bool mayTakeLeft);
