#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/MemoryManager.h"

TEST(MemoryManager, ZeroSizeAndNull) {
    const auto bytes = MemoryManager::BytesInUse();
    const auto blocks = MemoryManager::BlocksInUse();
    EXPECT_EQ(MEM_ALLOC(0), nullptr);
    MEM_FREE(nullptr);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}
