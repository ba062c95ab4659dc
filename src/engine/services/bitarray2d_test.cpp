/*
 * Checks that added levels match the first in length and start zeroed, that growth keeps their
 * contents, and that asking for an absent level dies.
 */
#include "engine/services/bitarray2d.h"

#include <gtest/gtest.h>

namespace {

TEST(BitArray2d, LevelsKeepTheFirstLevelsSize) {
    BitArray2d chain;
    chain.words.SetCount(8);
    for (uint32_t i = 0; i < 8; ++i)
        chain.words[i] = 0xF0000000u | i;

    BitArray2dEnsureLevels(&chain, 2);
    for (uint32_t level = 0; level < 2; ++level) {
        TArray<uint32_t> *words = BitArray2dGetLevel(&chain, level);
        ASSERT_EQ(words->Count(), 8u);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ((*words)[i], 0u);
        (*words)[7] = level + 1;
    }
    // Asking again adds nothing and keeps the contents.
    BitArray2dEnsureLevels(&chain, 1);
    BitArray2dEnsureLevels(&chain, 2);
    // Level 1 was given level + 1 = 2 above; a level made anew would read 0.
    EXPECT_EQ((*BitArray2dGetLevel(&chain, 1))[7], 2u);

    BitArray2dGrow(&chain, 9);
    BitArray2d *cursor = nullptr;
    uint32_t levels = 0;
    while (TArray<uint32_t> *words = BitArray2dNext(&chain, &cursor)) {
        // Word index 9 needs 10 words, so words 8 and 9 are the new ones.
        ASSERT_EQ(words->Count(), 10u) << levels;
        EXPECT_EQ((*words)[8], 0u);
        EXPECT_EQ((*words)[9], 0u);
        ++levels;
    }
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(chain.words[7], 0xF0000007u);
    EXPECT_EQ((*BitArray2dGetLevel(&chain, 0))[7], 1u);

    // Growing to a smaller index shrinks nothing.
    BitArray2dGrow(&chain, 3);
    EXPECT_EQ(BitArray2dGetLevel(&chain, 1)->Count(), 10u);
    BitArray2dFree(&chain);
}

TEST(BitArray2d, MissingLevelIsFatal) {
    BitArray2d chain;
    BitArray2dEnsureLevels(&chain, 1);
    // One level follows the first, so stepping once from it reaches null and the assertion after
    // the loop fires.
    EXPECT_DEATH(BitArray2dGetLevel(&chain, 1), "array");
    BitArray2dFree(&chain);
}

}  // namespace
