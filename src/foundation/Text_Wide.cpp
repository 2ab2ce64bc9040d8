/*
 * Converts unit by unit without decoding UTF-8. Null gives an empty text, and both results are new
 * blocks whose terminator comes from MEM_ALLOC's zeroed memory.
 */
#include "foundation/Text_Wide.h"

#include <cstring>

#include "foundation/MemoryManager.h"

// Byte 0xE9 becomes 0xFFE9, and Common_FromWide's low byte turns it back into 0xE9.
uint16_t* Common_ToWide(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    auto* wide = static_cast<uint16_t*>(MEM_ALLOC((length + 1) * sizeof(uint16_t)));
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    return wide;
}

char* Common_FromWide(const uint16_t* text) {
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0) ++length;
    auto* narrow = static_cast<char*>(MEM_ALLOC(length + 1));
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}
