// SHA-1 message digest (FIPS 180-1) over caller-supplied byte blocks.
// The text form used throughout the runner is the five state words, each as
// "%08x" (40 lowercase hexadecimal digits): see SHA1_ToText.
#pragma once

#include <cstddef>
#include <cstdint>

struct SSHA1Context {
    uint32_t state[5];   // the digest once finished
    uint32_t lengthLow;  // message length in bits, low word
    uint32_t lengthHigh;
    uint8_t block[64];
    int blockIndex;  // bytes held in block
    bool computed;   // SHA1_Final has run
    bool corrupted;  // fed after finishing, or the length overflowed
};

void SHA1_Init(SSHA1Context* ctx);
// Feeds bytes; feeding a finished or corrupted context marks it corrupted.
void SHA1_Update(SSHA1Context* ctx, const void* bytes, size_t length);
// Pads and finishes once; false when the context is corrupted.
bool SHA1_Final(SSHA1Context* ctx);

// Writes the 40-digit lowercase text of a finished context and a NUL (41 bytes).
void SHA1_ToText(const SSHA1Context* ctx, char out[41]);
