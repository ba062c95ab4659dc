/*
 * Checks which block the pool reuses, when it resizes or drops one, and that misuse asserts.
 * Pointer equality and the kept count reveal its choices. The pool is shared by the whole process,
 * so each test releases all its blocks and the fixture empties the pool afterwards.
 */
#include "base/services/space.h"

#include <cstring>

#include <gtest/gtest.h>

class SpaceTest : public testing::Test {
protected:
    // Also a leak check: SpaceDestroy asserts if a test left a block handed out.
    void TearDown() override { SpaceDestroy(); }
};

TEST_F(SpaceTest, ReleasedBlockServesSmallerRequest) {
    void *a = SpaceAlloc(1000, false);
    SpaceFree(a);
    EXPECT_EQ(SpaceAlloc(200, false), a);
    SpaceFree(a);
}

TEST_F(SpaceTest, LargestReleasedBlockIsTriedFirst) {
    void *small = SpaceAlloc(100, false);
    void *big = SpaceAlloc(5000, false);
    SpaceFree(small);
    SpaceFree(big);
    EXPECT_EQ(SpaceAlloc(300, false), big);
    // The 100-byte block is still kept.
    EXPECT_EQ(SpaceGetKeptCount(), 1u);
    SpaceFree(big);
}

TEST_F(SpaceTest, TooSmallBlockIsResized) {
    void *a = SpaceAlloc(100, false);
    SpaceFree(a);
    auto *b = static_cast<uint8_t *>(SpaceAlloc(300, false));
    memset(b, 0xAA, 300);  // ASan checks the block really holds 300 bytes
    // Zero shows that the kept block was taken and enlarged, not left beside a new one.
    EXPECT_EQ(SpaceGetKeptCount(), 0u);
    SpaceFree(b);
}

TEST_F(SpaceTest, OversizedBlocksAreNotKept) {
    void *a = SpaceAlloc(70000, false);
    SpaceFree(a);
    EXPECT_EQ(SpaceGetKeptCount(), 0u);
    void *b = SpaceAlloc(70000, false);
    SpaceFree(b);
    EXPECT_EQ(SpaceGetKeptCount(), 0u);
}

TEST_F(SpaceTest, ZeroFillOnReuse) {
    auto *a = static_cast<uint8_t *>(SpaceAlloc(256, false));
    // Dirties the block so that zeros found later must come from the second SpaceAlloc.
    memset(a, 0x5C, 256);
    SpaceFree(a);
    auto *b = static_cast<uint8_t *>(SpaceAlloc(64, true));
    ASSERT_EQ(b, a);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[i], 0);
    SpaceFree(b);
}

TEST_F(SpaceTest, FreeingUnknownOrTwiceAsserts) {
    int local = 0;
    // The death test runs its statement in a child process, so the parent's pool is unaffected.
    EXPECT_EXIT(SpaceFree(&local), testing::ExitedWithCode(1), "");
    void *a = SpaceAlloc(10, false);
    SpaceFree(a);
    EXPECT_EXIT(SpaceFree(a), testing::ExitedWithCode(1), "");
}
