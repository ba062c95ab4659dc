#include "engine/map/terrain/trncodecinl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TrnBitReader, ReadsMostSignificantBitFirstThenZeros) {
    const uint8_t bytes[2] = {0xA5, 0x0F};
    TrnBitReader r;
    TrnBitReaderInit(&r, bytes, 2);
    EXPECT_EQ(TrnBitReaderBitsLeft(&r), 16u);
    EXPECT_EQ(TrnBitReaderPeek(&r), 0xA50F0000u);
    const uint32_t want[4] = {10, 5, 0, 15};
    for (uint32_t v : want)
        EXPECT_EQ(TrnBitReaderRead(&r, 4), v);
    EXPECT_EQ(TrnBitReaderBitsLeft(&r), 0u);
    EXPECT_EQ(TrnBitReaderRead(&r, 31), 0u);  // past the end: zeros, no failure
    EXPECT_EQ(TrnBitReaderBitsLeft(&r), 0u);
    EXPECT_EQ(TrnBitReaderBytesConsumed(&r), 2u);
}

// Against a plain model of the bit string: values, bits left (real bits at
// the head of the window), alignment and bytes consumed after every step, by
// the out-of-line and the inline reads alike.
TEST(TrnBitReader, MatchesTheBitStringModelOverRandomReads) {
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 214013u + 2531011u) >> 16; };
    for (uint32_t length = 0; length <= 21; ++length) {
        for (uint32_t trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> bytes(length);
            for (uint8_t &b : bytes)
                b = uint8_t(next());
            auto bit = [&](uint64_t at) { return at < 8u * length ? bytes[at / 8] >> (7 - at % 8) & 1 : 0; };
            TrnBitReader r;
            TrnBitReaderInit(&r, bytes.data(), length);
            uint64_t pos = 0;
            for (uint32_t step = 0; step < 24; ++step) {
                SCOPED_TRACE(testing::Message() << "length " << length << " pos " << pos);
                const uint64_t real = pos < 8u * length ? 8u * length - pos : 0;
                ASSERT_EQ(TrnBitReaderBitsLeft(&r), real < 32 ? real : 32);
                ASSERT_EQ(TrnBitReaderBytesConsumed(&r), pos >= 8u * length ? length : (pos + 7) / 8);
                uint32_t peek = 0;
                for (uint32_t i = 0; i < 32; ++i)
                    peek = peek << 1 | bit(pos + i);
                ASSERT_EQ(TrnBitReaderPeek(&r), peek);
                const uint32_t op = next() % 5;
                if (op == 0) {
                    TrnBitReaderAlignToByte(&r);
                    if (pos < 8u * length)
                        pos = (pos + 7) / 8 * 8;
                    continue;
                }
                const uint32_t n = 1 + next() % 31;
                uint32_t want = 0;
                for (uint32_t i = 0; i < n; ++i)
                    want = want << 1 | bit(pos + i);
                if (op == 1)
                    TrnBitReaderSkip(&r, n);
                else if (op == 2)
                    ASSERT_EQ(TrnBitReaderRead(&r, n), want);
                else if (op == 3)
                    TrnBitReaderSkipInline(&r, n);
                else
                    ASSERT_EQ(TrnBitReaderReadInline(&r, n), want);
                pos += n;
            }
        }
    }
}

TEST(TrnBitReaderDeathTest, WidthsOutOfRangeAreCallerErrors) {
    // The check comes first and fails without allocating or locking: a fork
    // of this process (the default style) serves, no fresh start is needed.
    const uint8_t bytes[8] = {};
    TrnBitReader r;
    TrnBitReaderInit(&r, bytes, 8);
    EXPECT_DEATH(TrnBitReaderSkip(&r, 32), "bitCount < 8 \\* sizeof\\(dword\\)");
    EXPECT_DEATH(TrnBitReaderRead(&r, 0), "bitCount");
}

}  // namespace
