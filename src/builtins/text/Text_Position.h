// Characters of a text found by their position. A long text remembers the
// last position looked up (value/SValue_Text.h), and the next look-up walks
// on from there, steps back from there or, in a text whose characters up to
// there are all single bytes, goes straight to it: a scan of a text by
// position costs what the text's length does, however long it is. A look-up
// that would walk a good part of a long text first indexes it (where every
// 256th character starts, and its count), and then costs at most 256 steps
// from anywhere, past the end included; counting its characters again costs
// nothing. Changing the text in place drops its index.
#pragma once

#include <cstdint>

// The byte offset of the character at a 1-based position of the text
// (positions below 1 mean 1; past the end: the text's length), as
// Text_CharOffset answers. `stepped`, when given, gets the number of
// characters walked over to find it.
int64_t Text_FindChar(const char* text, int64_t position, int64_t* stepped = nullptr);

// The number of characters of the text (as UTF8_Length counts them); a long
// text is counted once, by making its index. `stepped`, when given, gets
// the characters walked over.
int64_t Text_CharCount(const char* text, int64_t* stepped = nullptr);

// The characters this thread's text routines have read so far: those walked
// over to find a position or to count a text, and those a search compared.
// Tests count work by it.
uint64_t Text_CharsRead();
void Text_AddCharsRead(uint64_t chars);
