/*
 * Checks checksums, the seeded random generator and string joining against fixed values, zlib and
 * the generator's own raw output. The random tests work on one shared generator, so each seeds it
 * before drawing: a draw moves the state on and changes what comes next. Joining hands back the
 * block to use from then on, so the tests store its result, except where nothing is joined.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

#include "foundation/CRC32.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "foundation/Text_Block.h"

TEST(Crc32, ComplementOfStandardChecksum) {
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    // zlib inverts its final value and CRC32_Buffer does not, hence the ~: for "abc" zlib gives
    // 0x352441C2, whose complement is 0xCADBBE3D.
    EXPECT_EQ(CRC32_Buffer(bytes.data(), bytes.size()), ~static_cast<uint32_t>(crc32(0, data, bytes.size())));
}

TEST(Random, SeedZeroMatchesKnownSequence) {
    Common_RandomSeed(0);
    uint32_t state[16];
    Common_RandomGetState(state);
    const uint32_t expected[16] = {38,   162,   567, 1890, 6210, 20317, 849,   2811,
                                   9218, 30140, 159, 557,  1857, 6102,  19965, 32467};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(state[i], expected[i]) << i;
    EXPECT_EQ(Common_RandomNext(), 0x27C5F82Du);
    EXPECT_EQ(Common_RandomNext(), 0x15B1730Fu);
    EXPECT_EQ(Common_RandomNext(), 0xB48C6B74u);
    EXPECT_EQ(Common_RandomGetSeed(), 0);
}

TEST(Random, RangesAndSigns) {
    Common_RandomSeed(1234);
    for (int i = 0; i < 200; ++i) {
        const int v = Common_RandomInt(-6);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
        const double r = Common_RandomReal(10.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 10.0);
    }
    EXPECT_EQ(Common_RandomReal(0.0), 0.0);
    EXPECT_EQ(Common_RandomInt(0), 0);

    Common_RandomSeed(5);
    const uint32_t next = Common_RandomNext();
    // Seeding again makes the next call draw the same raw value as next, so scaling and remainder
    // can be compared exactly.
    Common_RandomSeed(5);
    EXPECT_EQ(Common_RandomReal(1.0), next / 4294967296.0);
    Common_RandomSeed(5);
    EXPECT_EQ(static_cast<uint32_t>(Common_RandomInt(-7)), next % 7u);
}

TEST(Concat, JoinsAndAppends) {
    EXPECT_EQ(Common_Concat(nullptr, ""), nullptr);

    char* d = Common_Concat(nullptr, "xyz");
    ASSERT_NE(d, nullptr);
    d = Common_Concat(d, "a", d);  // the destination contributes its old text
    EXPECT_STREQ(d, "axyz");
    d = Common_Concat(d, d, nullptr, "", "!");
    EXPECT_STREQ(d, "axyz!");
    char* same = d;
    // Storing this null in d would lose the block before MEM_FREE.
    EXPECT_EQ(Common_Concat(d, nullptr, ""), nullptr);  // nothing to join: unchanged
    EXPECT_STREQ(same, "axyz!");
    MEM_FREE(d);
}
