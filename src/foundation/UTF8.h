// UTF-8 text, one 16-bit code point at a time. Texts are NUL-terminated and a
// character takes 1, 2 or 3 bytes; nothing above 0xFFFF is represented.
//
// Bytes are not validated: a lead byte below 0x80 is one byte, one with bit
// 0x20 set starts a 3-byte character, any other with the top bit set a 2-byte
// one; the bits of continuation bytes are not looked at. So a 4-byte lead
// reads as a 3-byte character whose fourth byte starts the next one, and
// overlong forms decode to their small values. A character cut short by the
// terminator decodes to U+FFFD and the cursor stops on the terminator: no
// routine here reads or steps past it. The decoder and the encoder are inline
// for the loops that walk texts.
#pragma once

#include <cstdint>

// The bytes a character takes by its lead byte alone: 1, 2 or 3.
inline int UTF8_LeadSize(unsigned char lead) {
    if (lead < 0x80) return 1;
    return (lead & 0x20) != 0 ? 3 : 2;
}

// The code point at *cursor; the cursor moves past it (never past a NUL; at
// the terminator it answers 0 and stays).
inline uint16_t UTF8_Decode(const char** cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned lead = p[0];
    uint32_t c;
    if (lead < 0x80) {
        c = lead;
        if (lead != 0) ++p;
    } else if (p[1] == 0) {
        c = 0xFFFD;  // cut short: stop on the terminator
        ++p;
    } else if ((lead & 0x20) == 0) {
        c = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        p += 2;
    } else if (p[2] == 0) {
        c = 0xFFFD;
        p += 2;
    } else {
        c = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        p += 3;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return static_cast<uint16_t>(c);
}
inline uint16_t UTF8_Decode(char** cursor) {
    const char* p = *cursor;
    const uint16_t c = UTF8_Decode(&p);
    *cursor = const_cast<char*>(p);
    return c;
}

// Writes the code point (1, 2 or 3 bytes) at *cursor and moves it past them.
// Code point 0 writes one zero byte (how a built text is terminated).
inline void UTF8_Encode(char** cursor, uint16_t codePoint) {
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    const uint32_t c = codePoint;
    if (c < 0x80) {
        *p++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(p);
}

// The bytes UTF8_Encode writes for the code point: 1, 2 or 3.
inline int UTF8_CharSize(uint16_t codePoint) {
    if (codePoint < 0x80) return 1;
    return codePoint < 0x800 ? 2 : 3;
}

// The number of characters before the terminator (only lead bytes are looked
// at); 0 for null.
int UTF8_Length(const char* text);

// Compares character by character over at most n characters: the code
// point where the texts first differ in a minus the one in b (a terminator
// counts as 0); 0 when equal or after n equal characters. Null reads as "".
int UTF8_CompareN(const char* a, const char* b, int n);
