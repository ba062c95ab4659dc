/*
 * Exercises the bit set through its public calls: single bits, fields that cross a word border,
 * byte copies, OR and both searches. The word count is checked along the way, since the set must
 * shrink whenever its top words become zero.
 */
#include "base/rtl/rtlbits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> SetBits(const CBitArray &bits) {
    std::vector<int32_t> out;
    // The new mask drops bits 0 to b of b's word; after bit 31 it is 0, so the search moves on to
    // the next word.
    for (int32_t b = bits.BitArrayFindNextSet(0, 0xFFFFFFFF); b >= 0;
         b = bits.BitArrayFindNextSet(uint32_t(b) >> 5, 0xFFFFFFFEu << (b & 31)))
        out.push_back(b);
    return out;
}

}  // namespace

TEST(Bits, SetWalkClearAndTrim) {
    CBitArray bits;
    EXPECT_EQ(bits.BitArrayFindNextSet(0, 0xFFFFFFFF), -1);
    bits.BitArraySetBit(3);
    bits.BitArraySetBit(40);
    EXPECT_EQ(SetBits(bits), (std::vector<int32_t>{3, 40}));
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_TRUE(bits.BitTest(40));
    EXPECT_FALSE(bits.BitTest(4000));
    bits.BitClear(40);
    EXPECT_EQ(bits.WordCount(), 1u);
    bits.BitClear(5000);  // past the words: nothing
    bits.BitClear(3);
    EXPECT_EQ(bits.WordCount(), 0u);
}

TEST(Bits, FieldsBytesOrAndClearSearch) {
    CBitArray bits;
    bits.BitArraySetBits(28, 8, 0xA5);  // straddles two words
    // The low nibble 5 lands in bits 28 to 31, the high nibble 0xA in bits 0 to 3 of word 1.
    EXPECT_EQ(bits.Words()[0], 0x50000000u);
    EXPECT_EQ(bits.Words()[1], 0x0Au);
    bits.BitArraySetBits(32, 4, 0);  // writing zeros into the top word trims it
    EXPECT_EQ(bits.WordCount(), 1u);
    bits.BitArraySetBits(0, 32, 0xFFFFFFFF);
    EXPECT_EQ(bits.BitArrayFindNextClear(0, 0xFFFFFFFF), -1);  // none past the stored words

    CBitArray other;
    const uint8_t bytes[5] = {0x01, 0x00, 0x00, 0x00, 0x80};
    other.BitArraySetBytes(bytes, 5);
    EXPECT_EQ(other.WordCount(), 2u);
    EXPECT_TRUE(other.BitTest(39));
    const uint8_t zeros[5] = {};
    other.BitArraySetBytes(zeros, 5);
    EXPECT_EQ(other.WordCount(), 0u);
    other.BitArraySetBit(70);
    bits.BitArrayOr(other);
    EXPECT_EQ(bits.WordCount(), 3u);
    EXPECT_TRUE(bits.BitTest(70));
    // Word 0 is full and word 1 is a stored zero below bit 70, so bit 32 is found.
    EXPECT_EQ(bits.BitArrayFindNextClear(0, 0xFFFFFFFF), 32);
}

TEST(BitsDeath, ValueWiderThanField) {
    CBitArray bits;
    // 8 needs four bits: 8 >> 3 is 1, not 0.
    EXPECT_DEATH(bits.BitArraySetBits(0, 3, 8), "value >> count");
}
