// UTF-8 text, one 16-bit code point at a time. Texts are NUL-terminated and a
// character takes 1, 2 or 3 bytes; nothing above 0xFFFF is represented.
// Bytes are not validated: a lead byte with bit 0x20 set starts a 3-byte
// character, another byte with the top bit set a 2-byte one. The decoder and
// the length count never step past the terminator of a cut-short character.
#pragma once

#include <cstdint>

// The code point at *cursor; the cursor moves past it (never past a NUL).
uint16_t UTF8_Decode(const char** cursor);
inline uint16_t UTF8_Decode(char** cursor) {
    const char* p = *cursor;
    uint16_t c = UTF8_Decode(&p);
    *cursor = const_cast<char*>(p);
    return c;
}

// Writes the code point (1, 2 or 3 bytes) at *cursor and moves it past them.
// Code point 0 writes one zero byte.
void UTF8_Encode(char** cursor, uint16_t codePoint);

// The bytes UTF8_Encode writes for the code point: 1, 2 or 3.
int UTF8_CharSize(uint16_t codePoint);

// The number of characters before the terminator; 0 for null.
int UTF8_Length(const char* text);

// Compares character by character: the code point where the texts first
// differ in a minus the one in b (a terminator counts as 0); 0 when equal.
int UTF8_Compare(const char* a, const char* b);
// The same, over at most n characters.
int UTF8_CompareN(const char* a, const char* b, int n);
