// MD5 message digest (RFC 1321) over caller-supplied byte blocks.
// The text form used throughout the runner is the 16 digest bytes, each as
// "%02x" (32 lowercase hexadecimal digits): see MD5_ToText.
#pragma once

#include <cstddef>
#include <cstdint>

struct SMD5Context {
    uint32_t count[2];   // number of bits fed so far, low word first
    uint32_t state[4];   // A, B, C, D
    uint8_t block[64];   // input not yet hashed
    uint8_t digest[16];  // filled by MD5_Final
};

void MD5_Init(SMD5Context* ctx);
void MD5_Update(SMD5Context* ctx, const void* bytes, size_t length);
void MD5_Final(SMD5Context* ctx);

// Writes the 32-digit lowercase text of a finished context and a NUL (33 bytes).
void MD5_ToText(const SMD5Context* ctx, char out[33]);
