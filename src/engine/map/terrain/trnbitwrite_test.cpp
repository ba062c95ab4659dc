/*
 * Runs the bit writer over a table of pieces and compares the whole buffer, so both the packed
 * bits and the untouched bytes behind the range are checked.
 */
#include "engine/map/terrain/trncodec.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Writes the pieces into a range of `length` bytes inside a buffer of 0xEE
// sentinels, flushes and returns the whole buffer.
std::vector<uint8_t> Write(const std::vector<std::pair<uint32_t, uint32_t>> &pieces, uint32_t length) {
    // The two extra bytes stay 0xEE unless the writer runs past its range.
    std::vector<uint8_t> buffer(length + 2, 0xEE);
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, buffer.data(), length);
    for (auto [value, bits] : pieces)
        TrnBitWriterWrite(&writer, value, bits);
    TrnBitWriterFlush(&writer);
    return buffer;
}

}  // namespace

TEST(TrnBitWriter, WritesMostSignificantBitFirstAndDropsPastItsRange) {
    struct Case {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        uint32_t length;
        std::vector<uint8_t> want;
    };
    // In the first case the bits 1, 0, 101 make 10101, padded with zeros to 0xA8. In the split
    // case 12 of the 14 one bits fill the first word and the other two become 0xC0.
    const Case cases[] = {
        {"pieces pack from the top, the last byte padded", {{1, 1}, {0, 1}, {5, 3}}, 2, {0xA8, 0xEE, 0xEE, 0xEE}},
        {"a full accumulator stores four big-endian bytes",
         {{0x7FFFFFFF, 31}, {0, 1}, {0x12, 8}},
         6,
         {0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0xEE, 0xEE, 0xEE}},
        {"a piece split across accumulators", {{0, 20}, {0x3FFF, 14}}, 5, {0, 0, 0x0F, 0xFF, 0xC0, 0xEE, 0xEE}},
        {"nothing written stores nothing", {{0, 0}}, 1, {0xEE, 0xEE, 0xEE}},
        {"bytes past the range are dropped", {{0x7FFFFFFF, 31}, {1, 1}, {0xFF, 8}}, 3, {0xFF, 0xFF, 0xFF, 0xEE, 0xEE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Write(c.pieces, c.length), c.want);
    }
}
