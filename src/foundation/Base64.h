// Base64 text (alphabet A-Z a-z 0-9 + /, padding "=") over caller-supplied
// blocks; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// Room an encoder output area needs for n source bytes, terminator included.
inline size_t Base64_EncodedRoom(size_t n) { return (4 * n) / 3 + 4; }

// Writes the base64 text of n bytes. After a final partial group a NUL is
// written; for n a multiple of 3 the caller's zero-filled area of
// Base64_EncodedRoom(n) bytes terminates the text.
void Base64_Encode(const void* source, size_t n, char* output);

// Decodes from the start of the text up to the first character outside the
// alphabet ("=" included). At most outputSize - 1 bytes are written; with
// terminate set a NUL follows when room remains below that limit.
// Returns the number of bytes written (the NUL not counted).
size_t Base64_Decode(const char* text, size_t outputSize, void* output, bool terminate);
