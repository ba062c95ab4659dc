/*
 * Checks how block sizes grow, in what order objects come out, and that a pool can be used again
 * after SparePoolFreeAll.
 */
#include "base/rtl/rtlpool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Objects handed out until the pool takes a new block.
std::vector<uint32_t> BlockSizes(size_t size, int blocks) {
    SparePool pool;
    std::vector<uint32_t> sizes;
    for (int b = 0; b < blocks; ++b) {
        // The previous round used up its block, so this call has to take a new one.
        SparePoolAlloc(&pool, size, "TestSpare");
        sizes.push_back(pool.blockSize);
        // Starts at 1 because the call above already took one object.
        for (uint32_t i = 1; i < pool.blockSize; ++i)
            SparePoolAlloc(&pool, size, "TestSpare");
    }
    SparePoolFreeAll(&pool);
    return sizes;
}

}  // namespace

TEST(Pool, BlockSizesDoubleBetweenBounds) {
    // For 8 bytes the bounds are 256 / 8 = 32 and 32768 / 8 = 4096.
    EXPECT_EQ(BlockSizes(8, 9), (std::vector<uint32_t>{32, 64, 128, 256, 512, 1024, 2048, 4096, 4096}));
    // Here 256 / 1024 is 0, raised to 1, and 32768 / 1024 is 32, raised to 512.
    EXPECT_EQ(BlockSizes(1024, 12),
              (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512}));
}

TEST(Pool, HighestObjectFirstAndReuse) {
    SparePool pool;
    auto *a = static_cast<char *>(SparePoolAlloc(&pool, 16, "TestSpare"));
    auto *b = static_cast<char *>(SparePoolAlloc(&pool, 16, "TestSpare"));
    EXPECT_EQ(a - b, 16);  // the highest address comes out first
    SparePoolFree(&pool, a);
    EXPECT_EQ(SparePoolAlloc(&pool, 16, "TestSpare"), a);
    SparePoolFreeAll(&pool);
    EXPECT_EQ(pool.freeList, nullptr);
    EXPECT_EQ(pool.blockList, nullptr);
    EXPECT_EQ(pool.blockSize, 0u);
    SparePoolAlloc(&pool, 16, "TestSpare");
    EXPECT_EQ(pool.blockSize, 16u);  // again from the lower bound
    SparePoolFreeAll(&pool);
}
