// SHA-1 message digest, written from FIPS 180-1.
#include "foundation/SHA1.h"

#include <cstdio>
#include <cstring>

namespace {

// Digests a byte message that arrives in pieces of any length. SHA1_Update gathers bytes in the
// context's 64-byte block, and ProcessBlock folds each full block into the five state words.
// SHA1_Final pads the rest, after which SHA1_ToText can print the state. All progress is held in
// the caller's context, so SHA1_Init must come first.
inline uint32_t RotL(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Needs all 64 bytes of the block filled; it sets blockIndex back to 0 so that the callers refill
// from the start.
void ProcessBlock(SSHA1Context* ctx) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        // Words are big-endian whatever the host's order: bytes 61 62 63 80 give 0x61626380.
        w[t] = (uint32_t(ctx->block[t * 4]) << 24) | (uint32_t(ctx->block[t * 4 + 1]) << 16) |
               (uint32_t(ctx->block[t * 4 + 2]) << 8) | uint32_t(ctx->block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = RotL(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3], e = ctx->state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Computed before the shift below, which overwrites e, d, c, b and a in turn. Sums wrap at
        // 32 bits, as the digest requires.
        const uint32_t temp = RotL(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = RotL(b, 30);
        b = a;
        a = temp;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
    ctx->state[4] += e;
    ctx->blockIndex = 0;
}

}  // namespace

void SHA1_Init(SSHA1Context* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    ctx->lengthLow = ctx->lengthHigh = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->blockIndex = 0;
    ctx->computed = false;
    ctx->corrupted = false;
}

void SHA1_Update(SSHA1Context* ctx, const void* bytes, size_t length) {
    if (length == 0) return;
    // An empty feed has already returned, so it leaves even a finished context valid.
    if (ctx->computed || ctx->corrupted || bytes == nullptr) {
        ctx->corrupted = true;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const uint64_t oldBits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
    const uint64_t addBits = uint64_t(length) << 3;
    // The first test catches bits that the shift by 3 would lose, the second a sum that wraps.
    if ((uint64_t(length) >> 61) != 0 || oldBits + addBits < oldBits) {
        ctx->corrupted = true;  // the message length no longer fits 64 bits
        return;
    }
    const uint64_t bits = oldBits + addBits;
    ctx->lengthLow = uint32_t(bits);
    ctx->lengthHigh = uint32_t(bits >> 32);
    while (length > 0) {
        // With 60 bytes held and 10 fed, this takes 4, processes the block, then takes 6. The
        // block is never left full, so SHA1_Final has room for its 0x80.
        size_t take = size_t(64 - ctx->blockIndex);
        if (take > length) take = length;
        std::memcpy(ctx->block + ctx->blockIndex, in, take);
        ctx->blockIndex += int(take);
        in += take;
        length -= take;
        if (ctx->blockIndex == 64) ProcessBlock(ctx);
    }
}

bool SHA1_Final(SSHA1Context* ctx) {
    if (ctx->corrupted) return false;
    if (ctx->computed) return true;
    ctx->block[ctx->blockIndex++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes held, 0x80 makes 56 and one block is
    // enough; with 56 it makes 57, so this block is zero-filled and the length goes into another.
    if (ctx->blockIndex > 56) {
        std::memset(ctx->block + ctx->blockIndex, 0, size_t(64 - ctx->blockIndex));
        ProcessBlock(ctx);
    }
    std::memset(ctx->block + ctx->blockIndex, 0, size_t(56 - ctx->blockIndex));
    for (int i = 0; i < 4; ++i) {
        ctx->block[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
        ctx->block[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(ctx);
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->computed = true;
    return true;
}

void SHA1_ToText(const SSHA1Context* ctx, char out[41]) {
    // Each call writes eight digits and a NUL, which the next call overwrites; the last NUL lands
    // in out[40].
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx->state[i]);
}
