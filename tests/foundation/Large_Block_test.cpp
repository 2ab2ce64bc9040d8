// Large blocks: resizing within the heap, within a mapping and from one to
// the other keeps the content and makes new bytes read zero; the pages a
// mapped block has not written take no memory.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Large_Block.h"

namespace {

unsigned char Pattern(size_t at, int round) { return static_cast<unsigned char>(at * 7 + size_t(round) * 13 + 1); }

TEST(LargeBlock, ResizingAcrossTheMappingSizeKeepsTheContentAndNewBytesReadZero) {
    const size_t big = kLargeBlockBytes;
    // Each step: the new size. The block is filled with the round's pattern
    // after every step, so a shrink leaves written bytes behind it.
    const size_t sizes[] = {100,     big - 8, big + 8, 5 * big + 3, 5 * big + 100, 2 * big + 5, 5 * big, big,
                            big - 1, 3 * big, 40,      7 * big,     4 * big,       200,         0,       big * 2};
    unsigned char* block = nullptr;
    size_t size = 0;
    int round = 0;
    for (const size_t next : sizes) {
        SCOPED_TRACE(testing::Message() << size << " -> " << next);
        block = static_cast<unsigned char*>(LargeBlock_Resize(block, size, next));
        ASSERT_EQ(block == nullptr, next == 0);
        const size_t kept = size < next ? size : next;
        for (size_t at = 0; at < kept; ++at) ASSERT_EQ(block[at], Pattern(at, round)) << at;
        for (size_t at = kept; at < next; ++at) ASSERT_EQ(block[at], 0) << at;
        size = next;
        ++round;
        for (size_t at = 0; at < size; ++at) block[at] = Pattern(at, round);
    }
    LargeBlock_Free(block, size);
    // A fresh block reads zero at either size.
    for (const size_t bytes : {size_t(24), 3 * big}) {
        auto* fresh = static_cast<unsigned char*>(LargeBlock_Alloc(bytes));
        for (size_t at = 0; at < bytes; ++at) ASSERT_EQ(fresh[at], 0) << at;
        LargeBlock_Free(fresh, bytes);
    }
    EXPECT_EQ(LargeBlock_Alloc(0), nullptr);
    LargeBlock_Free(nullptr, 0);
}

// Only the pages written are resident: a block grown to 16 times the
// mapping size with its first page written holds a page or so. (1 MiB: too
// small a mapping for a huge page to back it.)
TEST(LargeBlock, ALargeBlockHoldsOnlyThePagesItWrote) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = 16 * kLargeBlockBytes;
    auto* block = static_cast<unsigned char*>(LargeBlock_Alloc(kLargeBlockBytes));
    block[0] = 42;
    block = static_cast<unsigned char*>(LargeBlock_Resize(block, kLargeBlockBytes, bytes));
    EXPECT_EQ(block[0], 42);
    const size_t pages = (bytes + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(block, bytes, resident.data()), 0);
    size_t in = 0;
    for (const unsigned char r : resident) in += r & 1;
    EXPECT_LE(in, 2u);
    LargeBlock_Free(block, bytes);
}

}  // namespace
