/*
 * Builds NUL-terminated texts in memory-manager blocks, either as a copy of given bytes or by
 * joining several sources into an existing block.
 */
#include "foundation/Text_Block.h"

#include <cstring>

#include "foundation/MemoryManager.h"

// No terminator is written: the extra byte relies on MEM_ALLOC giving zeroed memory. A null text
// is fine when the length is 0.
char* Text_NewBlock(const char* text, size_t length) {
    char* block = static_cast<char*>(MEM_ALLOC(length + 1));
    if (length > 0) std::memcpy(block, text, length);
    return block;
}

char* Text_NewBlock(const std::string& text) { return Text_NewBlock(text.data(), text.size()); }

char* Common_Concat(char* destination, const char* s1, const char* s2, const char* s3, const char* s4, const char* s5,
                    const char* s6, const char* s7, const char* s8, const char* s9, const char* s10) {
    const char* sources[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    size_t lengths[10] = {};
    size_t total = 0;
    for (int i = 0; i < 10; ++i) {
        if (sources[i] != nullptr) lengths[i] = std::strlen(sources[i]);
        total += lengths[i];
    }
    // The destination block is neither changed nor freed on this path.
    if (total == 0) return nullptr;

    // Join into a fresh buffer first: a source may be (or lie inside) the
    // destination, and its old text must be used wherever it stands.
    char* joined = static_cast<char*>(MEM_ALLOC_RAW(total + 1));
    char* cursor = joined;
    for (int i = 0; i < 10; ++i) {
        std::memcpy(cursor, sources[i] ? sources[i] : "", lengths[i]);
        cursor += lengths[i];
    }
    *cursor = '\0';

    // The block may move here, so sources pointing into it are not read after this. Joining "ab",
    // null and "c" asks for 4 bytes.
    destination = static_cast<char*>(MEM_REALLOC(destination, total + 1));
    std::memcpy(destination, joined, total + 1);
    MEM_FREE(joined);
    return destination;
}
