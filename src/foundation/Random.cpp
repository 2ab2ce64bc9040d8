#include "foundation/Random.h"

#include <cstring>

namespace {

// The generator of the game's random builtins: sixteen words, the place in
// them and the seed they came from.
struct RandomState {
    uint32_t state[16];
    uint32_t index;
    int32_t seed;
};

constexpr RandomState SeededState(int32_t seed) {
    RandomState r{};
    uint32_t x = static_cast<uint32_t>(seed);
    for (uint32_t& word : r.state) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    r.index = 0;
    r.seed = seed;
    return r;
}

// The process's generator, seeded with 0 until the game seeds it (a new
// game's pass seeds it with 0 again).
RandomState g_random = SeededState(0);

}  // namespace

int32_t Common_RandomSeed(int32_t seed) {
    g_random = SeededState(seed);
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
    index = (index + 15) & 15;
    a = s[index];
    s[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[index];
}

double Common_RandomReal(double x) { return static_cast<double>(Common_RandomNext()) * (1.0 / 4294967296.0) * x; }

int32_t Common_RandomInt(int32_t n) {
    const uint32_t value = Common_RandomNext();
    if (n == 0) return 0;
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(value % magnitude);
}
