// Characters of a text found by their position, from the text's hint.
#include "builtins/text/Text_Position.h"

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

}  // namespace

int64_t Text_FindChar(const char* text, int64_t position, int64_t* stepped) {
    int64_t scratch = 0;
    if (stepped == nullptr) stepped = &scratch;
    *stepped = 0;
    if (text == nullptr || position <= 1) return 0;
    const int64_t target = position - 1;  // characters before it
    bool wellFormed = true;
    if (target < kHintFrom) return StepOn(text, 0, target, &wellFormed, stepped);

    const STextPosition hint = Text_PositionHint(text);
    const int64_t known = hint.chars;
    int64_t offset;
    if (target <= known && hint.offset == known) {
        // Every character up to the hint is one byte.
        return target;
    } else if (target >= known) {
        wellFormed = hint.wellFormed;
        offset = StepOn(text, hint.offset, target - known, &wellFormed, stepped);
    } else if (hint.wellFormed && known - target < target) {
        offset = StepBack(text, hint.offset, known - target, stepped);
    } else {
        offset = StepOn(text, 0, target, &wellFormed, stepped);
    }
    // A position at the terminator is never remembered: a text appended to
    // in place may complete a character cut short there.
    if (text[offset] != '\0' && offset <= 0x7FFFFFFF && target <= 0xFFFFFFFF)
        Text_RememberPosition(text, {static_cast<uint32_t>(target), static_cast<uint32_t>(offset), wellFormed});
    return offset;
}
