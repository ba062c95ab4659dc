/*
 * Checks the shadow row codec in both directions: run lists against their exact code bytes,
 * malformed streams against the decoder's false, tight output limits against the encoder's 0, and
 * random bitmaps through the full round trip. The tests encode through one helper, which also
 * watches the byte just past the limit. Output buffers start as 0xEE, so bytes the codec left
 * alone stand out from zeros it wrote.
 */
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One row of `bits` bits from alternating runs, the first of 0 bits, in
// bytesPerRow bytes.
std::vector<uint8_t> RowOfRuns(uint32_t bits, const std::vector<uint32_t> &runs, uint32_t bytesPerRow = 0) {
    // Zero-filled, so only runs of 1 bits need writing and spare bits in the last byte stay 0.
    std::vector<uint8_t> row(bytesPerRow ? bytesPerRow : (bits + 7) / 8, 0);
    uint32_t at = 0, value = 0;
    for (uint32_t run : runs) {
        for (uint32_t i = 0; i < run; ++i, ++at)
            if (value)
                row[at / 8] |= uint8_t(0x80 >> (at % 8));
        // Flips after an empty run too, which is how {0, 1, 7} opens with a 1 bit.
        value ^= 1;
    }
    EXPECT_EQ(at, bits);
    return row;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t> &bitmap, uint32_t bits, uint32_t bytesPerRow, uint32_t rows,
                            uint32_t limit = 1u << 20, uint32_t *result = nullptr) {
    // The four extra bytes keep the buffer non-empty at limit 0 and hold the guard byte checked
    // below.
    std::vector<uint8_t> out(limit + 4, 0xEE);
    uint32_t count = 0xFFFFFFFF;
    const uint32_t r = TrnShadowEncode(bitmap.data(), bits, bytesPerRow, rows, limit, out.data(), &count);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 1u);
    EXPECT_LE(count, limit);
    EXPECT_EQ(out[limit], 0xEE) << "wrote past the limit";
    out.resize(count);
    return out;
}

}  // namespace

TEST(TrnShadowCodec, RowsCodeAsRunsAndDecodeBack) {
    struct Case {
        const char *what;
        uint32_t bits;
        std::vector<uint32_t> runs;  // first run of 0 bits
        std::vector<uint8_t> code;
    };
    // A run has to close with a byte below 255, because only such a byte flips the value. So 508
    // codes as 255, 254 and not as two 255s, and 597 = 254 + 254 + 89 becomes 255, 255, 89.
    const Case cases[] = {
        {"all ones", 272, {0, 272}, {0, 255, 18}},
        {"all zeros", 272, {272}, {255, 18}},
        {"254 zeros, 18 ones", 272, {254, 18}, {254, 18}},
        {"a run of 254", 254, {254}, {254}},
        {"a run of 255", 255, {255}, {255, 1}},
        {"a run of 508", 508, {508}, {255, 254}},
        {"a run of 509", 509, {509}, {255, 255, 1}},
        {"one set bit first", 8, {0, 1, 7}, {0, 1, 7}},
        {"single bits alternating", 5, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {"long one-run after a short zero-run", 600, {3, 597}, {3, 255, 255, 89}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> row = RowOfRuns(c.bits, c.runs);
        EXPECT_EQ(Encode(row, c.bits, uint32_t(row.size()), 1), c.code);
        // The decoder must overwrite whole bytes, spare bits included: the 5-bit row comes back
        // with its three low bits 0.
        std::vector<uint8_t> back(row.size(), 0xEE);
        ASSERT_TRUE(TrnShadowDecode(uint32_t(c.code.size()), c.code.data(), back.data(), c.bits,
                                    uint32_t(back.size()), 1));
        EXPECT_EQ(back, row);
    }
}

TEST(TrnShadowCodec, DecodeFailsOnShortOrOvershootingRows) {
    struct Case {
        const char *what;
        std::vector<uint8_t> stream;
        bool ok;
    };
    // Two rows of 272 bits; the first one is always well formed.
    const Case cases[] = {
        {"two clear rows", {255, 18, 255, 18}, true},
        {"empty runs flip twice", {255, 18, 0, 0, 255, 18}, true},
        {"second row ends after 254", {255, 18, 254}, false},
        {"second row missing", {255, 18}, false},
        {"runs add up to 273", {255, 18, 255, 19}, false},
        {"a long run past the end", {255, 18, 200, 255}, false},
    };
    // The second row starts at the third byte. After 254 bits a run of 19 exceeds the 18 left, and
    // after 200 bits code 255 asks for 254 where 72 are left. Two zero bytes flip the value to 1
    // and back without adding bits, so that stream still decodes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bitmap(2 * TRN_SHADOW_ROW_BYTES, 0xEE);
        EXPECT_EQ(TrnShadowDecode(uint32_t(c.stream.size()), c.stream.data(), bitmap.data(), TRN_SHADOW_ROW_BITS,
                                  TRN_SHADOW_ROW_BYTES, 2),
                  c.ok);
        // Rows decoded before the failing one stay written.
        for (uint32_t i = 0; i < TRN_SHADOW_ROW_BYTES; ++i)
            ASSERT_EQ(bitmap[i], 0) << i;
    }
    // Rows of no bits never enter the decode loop, so no byte is read or written; a single bit
    // already needs one byte of stream.
    uint8_t none = 0xEE;
    EXPECT_TRUE(TrnShadowDecode(0, nullptr, &none, 0, 1, 3)) << "rows of no bits need no bytes";
    EXPECT_EQ(none, 0xEE);
    EXPECT_FALSE(TrnShadowDecode(0, nullptr, &none, 1, 1, 1));
}

TEST(TrnShadowCodec, EncodeReportsBytesDroppedAtTheLimit) {
    const std::vector<uint8_t> row = RowOfRuns(272, {0, 272});  // codes as 0, 255, 18
    for (uint32_t limit : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(limit);
        uint32_t result = 7;
        const std::vector<uint8_t> out = Encode(row, 272, TRN_SHADOW_ROW_BYTES, 1, limit, &result);
        // At limit 2 the encoder stores 0 and 255, drops the 18 and returns 0, while the count
        // still gives the bytes stored.
        EXPECT_EQ(result, limit >= 3 ? 1u : 0u);
        const std::vector<uint8_t> full{0, 255, 18};
        EXPECT_EQ(out, std::vector<uint8_t>(full.begin(), full.begin() + std::min(limit, 3u)));
    }
}

TEST(TrnShadowCodec, BitmapsRoundTripLeavingRowPaddingAlone) {
    std::mt19937 random(68);
    struct Shape {
        uint32_t bits, bytesPerRow, rows;
    };
    for (Shape shape : {Shape{TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROWS}, Shape{13, 4, 9},
                        Shape{600, 80, 5}}) {
        // Chance out of 256 that a newly drawn bit is 1, so 0 gives clear bitmaps and 256 full
        // ones.
        for (uint32_t density : {0u, 3u, 128u, 250u, 256u}) {
            SCOPED_TRACE(testing::Message() << shape.bits << " bits, density " << density);
            // Clustered bits, as shadows are: each bit repeats the last one
            // unless the dice say otherwise.
            std::vector<uint8_t> bitmap(size_t(shape.bytesPerRow) * shape.rows, 0);
            for (uint32_t r = 0; r < shape.rows; ++r) {
                uint32_t bit = random() % 256 < density;
                for (uint32_t i = 0; i < shape.bits; ++i) {
                    if (random() % 16 == 0)
                        bit = random() % 256 < density;
                    if (bit)
                        bitmap[r * shape.bytesPerRow + i / 8] |= uint8_t(0x80 >> (i % 8));
                }
            }
            const std::vector<uint8_t> code = Encode(bitmap, shape.bits, shape.bytesPerRow, shape.rows);
            std::vector<uint8_t> back(bitmap.size(), 0xEE);
            ASSERT_TRUE(TrnShadowDecode(uint32_t(code.size()), code.data(), back.data(), shape.bits,
                                        shape.bytesPerRow, shape.rows));
            // Bytes from here to the row's end are padding, such as the last 2 of 4 for 13 bits,
            // and must keep their 0xEE.
            const uint32_t used = (shape.bits + 7) / 8;
            for (uint32_t r = 0; r < shape.rows; ++r)
                for (uint32_t b = 0; b < shape.bytesPerRow; ++b)
                    ASSERT_EQ(back[r * shape.bytesPerRow + b], b < used ? bitmap[r * shape.bytesPerRow + b] : 0xEE)
                        << "row " << r << " byte " << b;
        }
    }
}
