// Characters of a text found by their position, from the text's hint.
#include "builtins/text/Text_Position.h"

#include <array>
#include <atomic>
#include <vector>

#include "foundation/UTF8.h"
#include "value/SValue_Text.h"

namespace {

// Positions nearer the start than this are walked to from the start, and
// remembered by nobody: short texts never touch their block's hint.
constexpr int64_t kHintFrom = 64;

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Walks `count` characters on from `offset` as Text_CharOffset does (a
// character's bytes by its lead byte, never past the terminator). Clears
// *wellFormed at a character that is not a lead byte and its continuation
// bytes.
int64_t StepOn(const char* text, int64_t offset, int64_t count, bool* wellFormed, int64_t* stepped) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int64_t n = 0;
    for (; n < count && p[offset] != '\0'; ++n) {
        const unsigned char lead = p[offset++];
        if (lead < 0x80) continue;
        const int size = UTF8_LeadSize(lead);
        if (lead < 0xC0 || lead > 0xEF) *wellFormed = false;
        for (int k = 1; k < size; ++k) {
            if (p[offset] == '\0') break;
            if (!Continuation(p[offset])) *wellFormed = false;
            ++offset;
        }
    }
    *stepped += n;
    return offset;
}

// Steps back `count` characters from a character start in a well-formed
// stretch (every non-continuation byte there starts a character).
int64_t StepBack(const char* text, int64_t offset, int64_t count, int64_t* stepped) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int64_t n = 0; n < count; ++n) {
        --offset;
        while (offset > 0 && Continuation(p[offset])) --offset;
    }
    *stepped += count;
    return offset;
}

// A long text's character index: where every kStride-th character starts,
// and how many characters and bytes it holds. A text block names its index
// by a number in the first spare word of its header (0: none), which the
// memory manager clears in a new block and whenever the text is changed in
// place; the index itself lives in a small table of this thread, the most
// recently made replacing the oldest.
constexpr int64_t kStride = 256;

struct STextIndex {
    uint32_t id = 0;
    const char* text = nullptr;
    std::vector<uint32_t> starts;  // starts[k]: the offset of character k * kStride
    int64_t chars = 0;
    int64_t bytes = 0;
    int64_t wellFormedChars = 0;  // the characters before the first one that is not well formed
};

struct STextIndexes {
    std::array<STextIndex, 4> slots;
    size_t next = 0;
    uint64_t charsRead = 0;  // what Text_CharsRead answers
};

STextIndexes& Indexes() {
    thread_local STextIndexes indexes;
    return indexes;
}

uint32_t NewIndexId() {
    static std::atomic<uint32_t> last{0};
    uint32_t id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0) id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

std::atomic_ref<uint32_t> IndexWord(SMemoryBlockHeader* h) { return std::atomic_ref<uint32_t>(h->unused[0]); }

// The text's index, when it has one that this thread holds.
const STextIndex* FindIndex(const char* text) {
    SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr) return nullptr;
    const uint32_t id = IndexWord(h).load(std::memory_order_relaxed);
    if (id == 0) return nullptr;
    for (const STextIndex& index : Indexes().slots)
        if (index.id == id && index.text == text) return &index;
    return nullptr;
}

// Makes the index of a text block (one walk over it); null for a text that
// is no block of the memory manager or too long for its offsets.
const STextIndex* MakeIndex(const char* text, int64_t* stepped) {
    SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr) return nullptr;
    STextIndexes& indexes = Indexes();
    STextIndex& index = indexes.slots[indexes.next];
    indexes.next = (indexes.next + 1) % indexes.slots.size();
    index = STextIndex();
    bool wellFormed = true;
    int64_t offset = 0, chars = 0;
    while (text[offset] != '\0') {
        if (chars % kStride == 0) {
            if (offset > 0xFFFFFFFF) {
                index = STextIndex();
                return nullptr;
            }
            index.starts.push_back(static_cast<uint32_t>(offset));
        }
        const int64_t before = *stepped;
        offset = StepOn(text, offset, 1, &wellFormed, stepped);
        chars += *stepped - before;
        if (wellFormed) index.wellFormedChars = chars;
    }
    index.chars = chars;
    index.bytes = offset;
    index.text = text;
    index.id = NewIndexId();
    IndexWord(h).store(index.id, std::memory_order_relaxed);
    return &index;
}

// A walk longer than this, and longer than a sixteenth of the text's block,
// makes the text's index first: a text is indexed once it has cost a walk
// of a good part of it.
constexpr int64_t kIndexFrom = 4096;

bool WorthIndexing(const char* text, int64_t walk) {
    const SMemoryBlockHeader* h = Text_Header(text);
    return h != nullptr && walk > kIndexFrom && walk * 16 >= int64_t(h->size & 0x7FFFFFFFu);
}

int64_t CharCount(const char* text, int64_t* stepped) {
    if (text == nullptr) return 0;
    const SMemoryBlockHeader* h = Text_Header(text);
    if (h == nullptr || int64_t(h->size & 0x7FFFFFFFu) <= kIndexFrom) {
        const int count = UTF8_Length(text);
        *stepped = count;
        return count;
    }
    const STextIndex* index = FindIndex(text);
    if (index == nullptr) index = MakeIndex(text, stepped);
    if (index != nullptr) return index->chars;
    const int count = UTF8_Length(text);
    *stepped = count;
    return count;
}

int64_t FindChar(const char* text, int64_t position, int64_t* stepped) {
    if (text == nullptr || position <= 1) return 0;
    const int64_t target = position - 1;  // characters before it
    bool wellFormed = true;
    if (target < kHintFrom) return StepOn(text, 0, target, &wellFormed, stepped);

    const STextPosition hint = Text_PositionHint(text);
    const int64_t known = hint.chars;
    // Every character up to the hint is one byte.
    if (target <= known && hint.offset == known) return target;
    // The shortest walk: on from the hint, back from it, or from the start;
    // or, in an indexed text, on from the nearest indexed character before.
    enum class EWay { kStart, kOn, kBack, kIndex } way = EWay::kStart;
    int64_t walk = target;
    if (target >= known) {
        way = EWay::kOn;
        walk = target - known;
    } else if (hint.wellFormed && known - target < target) {
        way = EWay::kBack;
        walk = known - target;
    }
    const STextIndex* index = FindIndex(text);
    if (index == nullptr && WorthIndexing(text, walk)) index = MakeIndex(text, stepped);
    if (index != nullptr && target >= index->chars) return index->bytes;
    if (index != nullptr && target % kStride < walk) way = EWay::kIndex;
    int64_t offset = 0;
    switch (way) {
        case EWay::kStart: offset = StepOn(text, 0, target, &wellFormed, stepped); break;
        case EWay::kOn:
            wellFormed = hint.wellFormed;
            offset = StepOn(text, hint.offset, target - known, &wellFormed, stepped);
            break;
        case EWay::kBack: offset = StepBack(text, hint.offset, known - target, stepped); break;
        case EWay::kIndex:
            offset = StepOn(text, index->starts[size_t(target / kStride)], target % kStride, &wellFormed, stepped);
            wellFormed = index->wellFormedChars >= target;
            break;
    }
    // A position at the terminator is never remembered: a text appended to
    // in place may complete a character cut short there.
    if (text[offset] != '\0' && offset <= 0x7FFFFFFF && target <= 0xFFFFFFFF)
        Text_RememberPosition(text, {static_cast<uint32_t>(target), static_cast<uint32_t>(offset), wellFormed});
    return offset;
}

}  // namespace

int64_t Text_CharCount(const char* text, int64_t* stepped) {
    int64_t scratch = 0;
    if (stepped == nullptr) stepped = &scratch;
    *stepped = 0;
    const int64_t count = CharCount(text, stepped);
    Text_AddCharsRead(uint64_t(*stepped));
    return count;
}

int64_t Text_FindChar(const char* text, int64_t position, int64_t* stepped) {
    int64_t scratch = 0;
    if (stepped == nullptr) stepped = &scratch;
    *stepped = 0;
    const int64_t offset = FindChar(text, position, stepped);
    Text_AddCharsRead(uint64_t(*stepped));
    return offset;
}

uint64_t Text_CharsRead() { return Indexes().charsRead; }

void Text_AddCharsRead(uint64_t chars) { Indexes().charsRead += chars; }
