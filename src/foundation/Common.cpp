/*
 * Joins strings, draws pseudo-random numbers, converts between 8-bit and 16-bit text and computes
 * CRC-32 registers. The random functions share one state, seeded with 0 during static
 * initialisation and refilled by Common_RandomSeed. Each real or integer draw advances it by one
 * step, so a sequence depends on the order of all draws. Strings returned here are heap blocks
 * owned by the caller.
 */
#include "foundation/Common.h"

#include <cstring>

#include "foundation/MemoryManager.h"

char* Common_Concat(char* destination, const char* s1, const char* s2, const char* s3, const char* s4,
                    const char* s5, const char* s6, const char* s7, const char* s8, const char* s9,
                    const char* s10) {
    const char* sources[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    size_t lengths[10] = {};
    size_t total = 0;
    for (int i = 0; i < 10; ++i) {
        if (sources[i] != nullptr) lengths[i] = std::strlen(sources[i]);
        total += lengths[i];
    }
    if (total == 0) return nullptr;

    // Join into a fresh buffer first: a source may be (or lie inside) the
    // destination, and its old text must be used wherever it stands.
    char* joined = static_cast<char*>(MEM_ALLOC_RAW(total + 1));
    char* cursor = joined;
    for (int i = 0; i < 10; ++i) {
        // A null source has length 0, but memcpy may not be given a null pointer even then, hence
        // the empty string.
        std::memcpy(cursor, sources[i] ? sources[i] : "", lengths[i]);
        cursor += lengths[i];
    }
    *cursor = '\0';

    // The block may move, so the caller must go on with the returned pointer and drop the one it
    // passed in.
    destination = static_cast<char*>(MEM_REALLOC(destination, total + 1));
    std::memcpy(destination, joined, total + 1);
    MEM_FREE(joined);
    return destination;
}

namespace {
struct RandomState {
    uint32_t state[16];
    // Stays within 0..15; the step function masks it after each move.
    uint32_t index;
    int32_t seed;
};
RandomState g_random;

struct RandomInit {
    // Makes the generator usable before any explicit seeding.
    RandomInit() { Common_RandomSeed(0); }
} g_randomInit;

// The table of the standard reflected CRC-32 (polynomial 0xEDB88320), built
// at compile time so every thread can use it from the start.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
            entry[i] = c;
        }
    }
};
constexpr CrcTable g_crcTable;
}  // namespace

int32_t Common_RandomSeed(int32_t seed) {
    uint32_t x = static_cast<uint32_t>(seed);
    for (uint32_t& word : g_random.state) {
        // Each word feeds the next and holds only 15 bits. Seed 0 gives 2531011 >> 16 = 38 as the
        // first word.
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    g_random.index = 0;
    g_random.seed = seed;
    return seed;
}

int32_t Common_RandomGetSeed() { return g_random.seed; }

void Common_RandomGetState(uint32_t out[16]) { std::memcpy(out, g_random.state, sizeof g_random.state); }

uint32_t Common_RandomNext() {
    uint32_t* s = g_random.state;
    uint32_t& index = g_random.index;
    uint32_t a = s[index];
    uint32_t c = s[(index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(index + 9) & 15];
    c ^= (c >> 11);
    a = s[index] = b ^ c;
    const uint32_t d = a ^ ((a & 0xFED22169u) << 5);
    // Adding 15 modulo 16 moves the index back by one, from 0 to 15. The new word combines the old
    // one there with the mix computed above.
    index = (index + 15) & 15;
    a = s[index];
    s[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[index];
}

double Common_RandomReal(double x) {
    // The draw is scaled into 0 up to but excluding 1, then by x: a draw of 2147483648 with x 10
    // gives 5.
    return static_cast<double>(Common_RandomNext()) * (1.0 / 4294967296.0) * x;
}

int32_t Common_RandomInt(int32_t n) {
    // Drawn before the test for 0, so Common_RandomInt(0) advances the sequence as well.
    const uint32_t value = Common_RandomNext();
    if (n == 0) return 0;
    // Negating as unsigned also handles the lowest int32, whose magnitude 2147483648 has no signed
    // form. The result lies in 0..magnitude - 1 for either sign of n.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(value % magnitude);
}

uint16_t* Common_ToWide(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    auto* wide = static_cast<uint16_t*>(MEM_ALLOC((length + 1) * sizeof(uint16_t)));
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    // The characters are sign-extended, so byte 0xE9 becomes 0xFFE9. The terminator relies on
    // MEM_ALLOC returning zeroed memory; null text gives an empty string.
    return wide;
}

char* Common_FromWide(const uint16_t* text) {
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0) ++length;
    auto* narrow = static_cast<char*>(MEM_ALLOC(length + 1));
    // Only the low byte is kept, which restores text from Common_ToWide exactly but turns 0x0141
    // into 0x41.
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

// The table is a compile-time constant; start-up still calls this.
void CRC32_Init() {}

uint32_t CRC32_Buffer(const void* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The low byte of the register, mixed with the input byte, selects the table entry. With
    // length 0 the starting value 0xFFFFFFFF comes back.
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ g_crcTable.entry[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    // Null gives the same result as an empty string.
    if (text == nullptr) return 0xFFFFFFFFu;
    return CRC32_Buffer(text, std::strlen(text));
}
