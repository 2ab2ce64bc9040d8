// The block pool: blocks in address order, reuse of freed blocks, slabs
// given back when the last block is freed, and sizes rounded for alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "foundation/Block_Pool.h"

namespace {

// Exercises a pool that hands out fixed-size blocks carved from slabs, where the constructor takes
// the block size and the number of blocks in a slab. Take adds a slab when the existing ones are
// full, Give makes a block available again, and slabs are released only once no block is live. The
// tests return their blocks before the pool goes out of scope.
TEST(BlockPool, BlocksTakenInTurnLieInTurnAndDoNotOverlap) {
    CBlockPool pool(40, 8);
    std::vector<unsigned char*> blocks;
    for (int k = 0; k < 20; ++k) {
        auto* b = static_cast<unsigned char*>(pool.Take());
        // Fills the whole block with its own number, checked only after all 20 are written, so an
        // overlap with a later block would show.
        std::memset(b, k, pool.BlockSize());
        blocks.push_back(b);
    }
    // 20 blocks at 8 to a slab fill two slabs and half of a third.
    EXPECT_EQ(pool.Slabs(), 3u);
    EXPECT_EQ(pool.Live(), 20u);
    // Within a slab each block follows the one before it.
    for (int k = 1; k < 8; ++k) EXPECT_EQ(blocks[size_t(k)], blocks[size_t(k) - 1] + pool.BlockSize());
    // Nothing written to one block reached another.
    for (int k = 0; k < 20; ++k)
        for (size_t at = 0; at < pool.BlockSize(); ++at) ASSERT_EQ(blocks[size_t(k)][at], k) << k;
    for (unsigned char* b : blocks) pool.Give(b);
}

TEST(BlockPool, SizesRoundUpToEightBytes) {
    // Sizes go up to the next multiple of 8: 300 becomes 304, while 296 is 37 * 8 and stays.
    const struct { size_t asked, given; } cases[] = {{1, 8}, {8, 8}, {9, 16}, {296, 296}, {300, 304}, {48, 48}};
    for (const auto& c : cases) {
        CBlockPool pool(c.asked, 4);
        EXPECT_EQ(pool.BlockSize(), c.given) << c.asked;
        void* b = pool.Take();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        pool.Give(b);
    }
}

TEST(BlockPool, AFreedBlockIsTheNextTaken) {
    CBlockPool pool(24, 16);
    void* a = pool.Take();
    void* b = pool.Take();
    // The slab still has 14 unused blocks here, yet the freed one must come back first.
    pool.Give(a);
    EXPECT_EQ(pool.Take(), a);
    pool.Give(a);
    pool.Give(b);
}

TEST(BlockPool, TheLastBlockFreedGivesBackAllSlabsButOne) {
    CBlockPool pool(32, 4);
    std::vector<void*> blocks;
    for (int k = 0; k < 13; ++k) blocks.push_back(pool.Take());
    EXPECT_EQ(pool.Slabs(), 4u);
    // Stops one short of the end. The first three slabs are then entirely free, but the 13th block
    // in the fourth keeps all four in place.
    for (size_t k = 0; k + 1 < blocks.size(); ++k) pool.Give(blocks[k]);
    EXPECT_EQ(pool.Slabs(), 4u);  // one block still lives
    pool.Give(blocks.back());
    EXPECT_EQ(pool.Slabs(), 1u);
    EXPECT_EQ(pool.Live(), 0u);
    // The kept slab serves again, from its start.
    std::set<void*> again;
    // Four takes exactly fill the kept slab, so a second slab would mean that its space was not
    // reused.
    for (int k = 0; k < 4; ++k) again.insert(pool.Take());
    EXPECT_EQ(pool.Slabs(), 1u);
    EXPECT_EQ(again.size(), 4u);
    for (void* b : again) pool.Give(b);
}

TEST(BlockPool, MixedTakesAndGivesNeverHandOutALiveBlock) {
    CBlockPool pool(16, 32);
    // The fixed seed makes the sequence of takes and gives repeat from run to run.
    std::mt19937 random(38);
    std::vector<void*> live;
    std::set<void*> held;
    for (int round = 0; round < 5000; ++round) {
        // Takes about two times in three, so the live set tends to grow. Testing for empty first
        // also keeps the modulo below from dividing by zero.
        if (live.empty() || random() % 3 != 0) {
            void* b = pool.Take();
            ASSERT_TRUE(held.insert(b).second) << "handed out twice at round " << round;
            live.push_back(b);
        } else {
            const size_t k = random() % live.size();
            held.erase(live[k]);
            pool.Give(live[k]);
            // Fills the gap with the last entry, which makes removal cheap; the order of live
            // doesn't matter.
            live[k] = live.back();
            live.pop_back();
        }
    }
    EXPECT_EQ(pool.Live(), live.size());
    for (void* b : live) pool.Give(b);
    EXPECT_EQ(pool.Slabs(), 1u);
}

}  // namespace
