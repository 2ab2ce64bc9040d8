// Base64 encoding and decoding of byte blocks.
#include "foundation/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int Sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Each group of three bytes is packed into 24 bits and cut into four 6-bit indexes; one or two
// leftover bytes still give four characters, filled out with "=".
void Base64_Encode(const void* source, size_t n, char* output) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    const size_t rest = n - i;
    if (rest == 0) return;
    // One leftover byte 0x4D makes v 0x4D0000, whose top two sextets are 19 and 16, so the text is
    // "TQ==".
    const uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
    *out = '\0';
}

size_t Base64_Decode(const char* text, size_t outputSize, void* output, bool terminate) {
    if (text == nullptr || output == nullptr || outputSize == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(output);
    const size_t limit = outputSize - 1;
    size_t written = 0;
    // Bytes past the limit are dropped while reading goes on, so the returned count covers stored
    // bytes only.
    auto put = [&](uint8_t b) {
        if (written < limit) out[written++] = b;
    };
    uint32_t acc = 0;
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);; ++p) {
        const int s = Sextet(*p);
        // The terminating NUL is outside the alphabet too, so this also ends the loop at the end
        // of the string.
        if (s < 0) break;
        acc = acc << 6 | uint32_t(s);
        if (++have == 4) {
            put(uint8_t(acc >> 16));
            put(uint8_t(acc >> 8));
            put(uint8_t(acc));
            acc = 0;
            have = 0;
        }
    }
    // A short last group is shifted up to where a full one would sit. Two characters carry one
    // byte, three carry two, and a single one carries too few bits for any. "TQ" gives 0x4D0,
    // shifted by 12 to 0x4D0000, and so the byte 0x4D.
    if (have > 0) {
        acc <<= 6 * (4 - have);
        if (have >= 2) put(uint8_t(acc >> 16));
        if (have >= 3) put(uint8_t(acc >> 8));
    }
    if (terminate && written < limit) out[written] = 0;
    return written;
}
