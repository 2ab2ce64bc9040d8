// MD5 message digest, written from RFC 1321.
#include "foundation/MD5.h"

#include <cstdio>
#include <cstring>

namespace {

// The count must stay within 1 to 31, since a shift by 0 would make the other one a full 32 bits,
// which is undefined; kShift holds 4 to 23.
inline uint32_t RotL(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Joining the bytes low first gives the same words on any host: bytes 01 02 03 04 become
        // 0x04030201.
        x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16) |
               (uint32_t(block[i * 4 + 3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // The mask takes the index modulo 16, so each round reads all sixteen words once in
            // its own order: here i = 16, 17, 18 pick words 1, 6, 11.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The old d is kept until last because a must still hold its old value when the new b is
        // computed.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotL(a + f + kT[i] + x[g], kShift[i]);
        a = t;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5_Init(SMD5Context* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->block, 0, sizeof ctx->block);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(SMD5Context* ctx, const void* bytes, size_t length) {
    if (bytes == nullptr || length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // The count is in bits, so this gives the bytes waiting in the block; it must be read before
    // the count moves on.
    size_t used = (ctx->count[0] >> 3) & 63;
    // The 64-bit sum carries between the words: one byte added to low word 0xFFFFFFF8, high word
    // 0, leaves 0 and 1.
    const uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + uint64_t(length) * 8;
    ctx->count[0] = uint32_t(bits);
    ctx->count[1] = uint32_t(bits >> 32);
    if (used != 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(ctx->block + used, in, take);
        in += take;
        length -= take;
        used += take;
        // Still short of a full block, so the input is used up and waits for a later call.
        if (used < 64) return;
        Transform(ctx->state, ctx->block);
    }
    while (length >= 64) {
        Transform(ctx->state, in);
        in += 64;
        length -= 64;
    }
    // Between 0 and 63 bytes remain, and they go to the block's start, where the next call's fill
    // count expects them.
    std::memcpy(ctx->block, in, length);
}

void MD5_Final(SMD5Context* ctx) {
    // The length is saved before padding, because the padding passes through MD5_Update and raises
    // the count too.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = uint8_t(ctx->count[0] >> (8 * i));
        lengthBytes[i + 4] = uint8_t(ctx->count[1] >> (8 * i));
    }
    static const uint8_t kPad[64] = {0x80};
    const size_t used = (ctx->count[0] >> 3) & 63;
    // Padding stops 8 bytes short of a block's end to leave room for the length. With 3 bytes
    // waiting it adds 53 (3 + 53 + 8 = 64); with 56 waiting it adds 64, which is the longest case
    // and the size of kPad.
    const size_t padLen = used < 56 ? 56 - used : 120 - used;
    MD5_Update(ctx, kPad, padLen);
    MD5_Update(ctx, lengthBytes, 8);
    // State and count now include the padding, so the context needs MD5_Init before it takes
    // another message.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ctx->digest[i * 4 + j] = uint8_t(ctx->state[i] >> (8 * j));
}

void MD5_ToText(const SMD5Context* ctx, char out[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[ctx->digest[i] >> 4];
        out[i * 2 + 1] = kHex[ctx->digest[i] & 15];
    }
    out[32] = '\0';
}
