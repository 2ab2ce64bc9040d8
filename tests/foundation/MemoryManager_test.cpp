#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/MemoryManager.h"

namespace {
struct Counters {
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlocksInUse();
};
}  // namespace

TEST(MemoryManager, ZeroSizeAndNullLeaveCountersAlone) {
    Counters before;
    EXPECT_EQ(MEM_ALLOC(0), nullptr);
    MEM_FREE(nullptr);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
}

TEST(MemoryManager, CountersFollowAllocationAndRelease) {
    Counters before;
    void* p = MEM_ALLOC_RAW(100);
    void* q = MEM_ALLOC(28);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes + 128);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks + 2);
    const auto* bytes = static_cast<const uint8_t*>(q);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(bytes[i], 0) << i;
    MEM_FREE(p);
    MEM_FREE(q);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
}

TEST(MemoryManager, ReallocNeverShrinks) {
    void* p = MEM_ALLOC(10);
    Counters before;
    EXPECT_EQ(MemoryManager::GetSize(p), 10u);
    EXPECT_EQ(MEM_REALLOC(p, 4), p);
    EXPECT_EQ(MEM_REALLOC(p, 0), p);  // size 0 keeps the block: nothing is freed
    EXPECT_EQ(MemoryManager::GetSize(p), 10u);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
    MEM_FREE(p);
}

TEST(MemoryManager, ReallocGrowsWithZeroTail) {
    auto* p = static_cast<uint8_t*>(MEM_ALLOC(4));
    const uint8_t head[4] = {1, 2, 3, 4};
    std::memcpy(p, head, 4);
    Counters before;
    auto* q = static_cast<uint8_t*>(MEM_REALLOC(p, 8));  // in place or moved
    const uint8_t expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(q, expected, 8), 0);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes + 4);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
    MEM_FREE(q);

    auto* fresh = static_cast<uint8_t*>(MEM_REALLOC(nullptr, 12));
    ASSERT_NE(fresh, nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(fresh[i], 0);
    EXPECT_EQ(MemoryManager::GetSize(fresh), 12u);
    void* alias = fresh;
    MemoryManager::ReallocInPlace(&alias, 64, __FILE__, __LINE__);
    EXPECT_EQ(MemoryManager::GetSize(alias), 64u);
    MEM_FREE(alias);
}

TEST(MemoryManager, LargeBlocksGrowKeepingTheirBytesAndClearingOnlyTheTail) {
    // Past the sizes the C library would map afresh: the content survives
    // each growth and every new byte reads zero.
    size_t size = 1000;
    auto* p = static_cast<uint8_t*>(MEM_ALLOC_RAW(size));
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
    Counters before;
    for (int round = 0; round < 12; ++round) {
        const size_t grown = size * 2;
        p = static_cast<uint8_t*>(MEM_REALLOC(p, grown));
        ASSERT_EQ(MemoryManager::GetSize(p), grown);
        for (size_t i = size; i < grown; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " of " << grown;
        for (size_t i = size; i < grown; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
        size = grown;
    }
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes + static_cast<int64_t>(size - 1000));
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
    MEM_FREE(p);
}

TEST(MemoryManager, CountersAddUpAcrossThreadsThatComeAndGo) {
    Counters before;
    // Blocks made on threads that have ended, one freed on another thread
    // than its own, and more threads than there were before (their records
    // are taken over).
    std::vector<void*> blocks(8, nullptr);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&blocks, t, round] {
                void*& mine = blocks[static_cast<size_t>(t * 2 + (round & 1))];
                if (mine != nullptr) MEM_FREE(mine);
                mine = MEM_ALLOC(static_cast<size_t>(10 + t));
            });
        for (std::thread& th : threads) th.join();
    }
    int64_t expected = 0, count = 0;
    for (void* b : blocks)
        if (b != nullptr) {
            expected += static_cast<int64_t>(MemoryManager::GetSize(b));
            ++count;
        }
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes + expected);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks + count);
    for (void* b : blocks) MEM_FREE(b);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
}

TEST(MemoryManager, GuardTellsOwnBlocksFromForeignOnes) {
    auto* block = static_cast<char*>(MEM_ALLOC(64));
    void* foreign = std::malloc(64);
    EXPECT_TRUE(MemoryManager::IsAllocated(block));
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    EXPECT_FALSE(MemoryManager::IsAllocated(block + 32));
    Counters before;
    MEM_FREE(foreign);  // handed to the C heap, counters untouched
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    MEM_FREE(block);
}

TEST(MemoryManagerDeathTest, AllocationFailureEndsWithOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A request the manager cannot satisfy (beyond its 31-bit size word).
    EXPECT_EXIT(MemoryManager::Alloc(size_t{3} << 30, __FILE__, __LINE__, false), testing::ExitedWithCode(255),
                "Out of Memory!");
}

// A block with several holders: each free drops one, the last frees it;
// growing a shared block hands the grower a copy and leaves the others theirs.
TEST(MemoryManager, SharedBlocksLiveUntilTheLastHolderAndGrowApart) {
    Counters before;
    char* p = static_cast<char*>(MEM_ALLOC_RAW(8));
    std::memcpy(p, "shared!", 8);
    EXPECT_FALSE(MemoryManager::IsShared(p));
    EXPECT_EQ(MemoryManager::Share(p), p);
    EXPECT_EQ(MemoryManager::Share(p), p);
    EXPECT_TRUE(MemoryManager::IsShared(p));

    char* grown = static_cast<char*>(MEM_REALLOC(p, 64));
    ASSERT_NE(grown, p);
    EXPECT_STREQ(grown, "shared!");
    EXPECT_STREQ(p, "shared!");
    EXPECT_FALSE(MemoryManager::IsShared(grown));
    EXPECT_EQ(MemoryManager::GetSize(grown), 64u);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks + 2);

    MEM_FREE(p);  // two holders of p remain ... then one
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_FALSE(MemoryManager::IsShared(p));
    char* again = static_cast<char*>(MEM_REALLOC(p, 32));  // a sole holder grows its own block
    MEM_FREE(again);
    MEM_FREE(grown);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
}

// Holders on several threads take and drop shares of one block at once: the
// count stays exact, so the block is freed once, by the last.
TEST(MemoryManager, SharesAcrossThreadsCountExactly) {
    Counters before;
    void* p = MEM_ALLOC_RAW(16);
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        MemoryManager::Share(p);  // each thread's own hold, taken before it starts
        threads.emplace_back([p] {
            for (int i = 0; i < kRounds; ++i) {
                MemoryManager::Share(p);
                MEM_FREE(p);
            }
            MEM_FREE(p);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(MemoryManager::IsShared(p));
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager::BytesInUse(), before.bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before.blocks);
}
