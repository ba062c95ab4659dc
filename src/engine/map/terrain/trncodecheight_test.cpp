/*
 * Checks the height decoder against streams written bit by bit and against streams from the test
 * encoder. The hand-written ones pin the layout down without help from the encoder; the encoded
 * ones cover rough ground and extreme coefficients. Damaged streams are made by cutting a good one
 * or by replacing the second chunk's code description, and must leave output and cursor as they
 * were. The fixture opens a log queue around each test, so that failures can be told apart by
 * their message.
 */
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/trntestbits.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trncodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The sequence runs on from test to test, so the values a test draws depend on which tests ran
// before it in the process. Both ends of the range can come up.
uint32_t s_seed = 1;
int32_t Random(int32_t lo, int32_t hi) {
    s_seed = s_seed * 214013u + 2531011u;
    return lo + int32_t((s_seed >> 8) % uint32_t(hi - lo + 1));
}

// The decoded samples (chunk order) as values.
std::vector<float> Floats(const TArray<uint8_t> &out, uint32_t from) {
    // `from` skips bytes that were in the output before the decode; it may be odd, hence the copy
    // instead of a cast.
    std::vector<float> v((out.Count() - from) / 4);
    memcpy(v.data(), out.Ptr() + from, v.size() * 4);
    return v;
}

// Chunk order (1024 samples a chunk) to row order.
std::vector<float> ToRows(const uint32_t dims[2], const std::vector<float> &chunkOrder) {
    std::vector<float> rows(chunkOrder.size());
    const uint32_t chunksPerRow = dims[0] / 32;
    for (size_t i = 0; i < chunkOrder.size(); ++i) {
        // With dims 96 x 64 there are 3 chunks a row: i = 4129 is sample 33 of chunk 4, so y = 32
        // + 1 and x = 32 + 1.
        const size_t chunk = i / 1024, y = chunk / chunksPerRow * 32 + i % 1024 / 32,
                     x = chunk % chunksPerRow * 32 + i % 32;
        rows[y * dims[0] + x] = chunkOrder[i];
    }
    return rows;
}

// A flat chunk at height h, written field by field: one code (symbol 512, the
// detail 0, of length 1), each block the base bit 0 and fifteen 0 bits.
Bytes FlatChunk(int32_t h, uint32_t base1 = 0x1234) {
    // The bits add up to 40 + 8 + 18 + 10 + 1024 = 1100, which Align pads to 138 bytes. No symbol
    // is an escape, so base1 has no effect on the samples and may be any value.
    TrnTestBits bits;
    bits.Put(uint32_t(h) & 0xFFFF, 16);
    bits.Put(0, 4);
    bits.Put(base1, 16);
    bits.Put(0, 4);
    bits.Put(0, 8);  // L
    bits.Put(1, 1);  // counts[1]
    bits.Put(0, 17);
    bits.Put(512, 10);
    bits.Put(0, 64 * 16);
    bits.Align();
    return bits.bytes;
}

class TrnHeightDecodeTest : public testing::Test {
protected:
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    // Reads on to the end of the queue even after a match, so the next call sees just the lines
    // logged since this one.
    bool Logged(const char *part) {
        int severity = 0;
        bool found = false;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            std::string narrow;
            for (const char16_t *c = line; *c; ++c)
                narrow += char(*c);
            found |= narrow.find(part) != std::string::npos;
        }
        return found;
    }
    HLogQueue log = nullptr;
};

TEST_F(TrnHeightDecodeTest, FlatChunksDecodeToTheirHeightAndTheCursorEndsOnAByte) {
    Bytes stream = FlatChunk(-300);
    const Bytes second = FlatChunk(4000);
    stream.insert(stream.end(), second.begin(), second.end());
    const size_t streamBytes = stream.size();
    stream.push_back(255);  // the next sub-chunk tag
    const uint32_t dims[2] = {64, 32};
    TArray<uint8_t> out;
    out.Add(0xEE);  // earlier output stays
    const uint8_t *cursor = stream.data();
    ASSERT_TRUE(TrnHeightDecode(dims, &cursor, stream.data() + stream.size(), &out));
    EXPECT_EQ(size_t(cursor - stream.data()), streamBytes);
    EXPECT_EQ(*cursor, 255);
    ASSERT_EQ(out.Count(), 1u + 2 * 1024 * 4);
    EXPECT_EQ(out[0], 0xEE);
    const std::vector<float> v = Floats(out, 1);
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(v[i], i < 1024 ? -300.0f : 4000.0f) << i;

    // The writer makes the same bytes of a flat chunk.
    const uint32_t one[2] = {32, 32};
    // -304 is a multiple of 16, which the encoder's rounding leaves as it is; -300 above would not
    // do here. The expected base1 is 0, what the encoder writes when there are no escapes.
    const std::vector<float> flat(1024, -304.0f);
    EXPECT_EQ(TrnTestEncodeHeights(one, flat.data()), FlatChunk(-304, 0));
}

TEST(TrnHeightBlock, TwoPassesInvertTheForwardTransform) {
    // The column pass alone: A = 10, B = 2, C = 1, D = 3 in column 0 gives
    // rows 7, 9, 9, 15; with nothing else each row repeats it.
    int32_t c[16] = {};
    c[0] = 10, c[4] = 2, c[8] = 1, c[12] = 3;
    int32_t s[16];
    TrnHeightBlockInverse(c, s);
    const int32_t rows[4] = {7, 9, 9, 15};
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(s[k], rows[k / 4]) << k;
    // Samples that are multiples of 16 come back exactly.
    for (uint32_t trial = 0; trial < 200; ++trial) {
        // Undoing one pass takes a quarter of sums of four samples, and two passes divide by up to
        // 16. Multiples of 16 therefore give whole coefficients and nothing is lost to rounding.
        int32_t samples[16];
        for (int32_t &v : samples)
            v = 16 * Random(-2000, 2000);
        const TrnTestBlock forward = TrnTestBlockForward(samples);
        int32_t back[16];
        TrnHeightBlockInverse(forward.data(), back);
        ASSERT_EQ(0, memcmp(back, samples, sizeof(back))) << trial;
    }
}

TEST_F(TrnHeightDecodeTest, WrittenHeightsAndCoefficientsDecodeExactly) {
    // Heights: smooth ground, cliffs whose details need escapes, and rounding
    // of values between multiples of 16.
    const uint32_t dims[2] = {96, 64};
    std::vector<float> rows(96 * 64);
    // The upper row of chunks holds whole numbers, with ties among them: the first sample, -200,
    // is -12.5 steps of 16 and must come back as -208, rounded away from zero. The added 0.25
    // keeps the lower row free of ties.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x)
            rows[y * 96 + x] = y < 32 ? float(x * 7 + y * 3) - 200.0f : float(Random(-8000, 8000)) + 0.25f;
    const Bytes heights = TrnTestEncodeHeights(dims, rows.data());
    TArray<uint8_t> out;
    const uint8_t *cursor = heights.data();
    ASSERT_TRUE(TrnHeightDecode(dims, &cursor, heights.data() + heights.size(), &out));
    EXPECT_EQ(cursor, heights.data() + heights.size());
    const std::vector<float> v = Floats(out, 0);
    const std::vector<float> back = ToRows(dims, v);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(back[i], 16.0f * std::round(rows[i] / 16.0f)) << i;

    // Coefficients at the edges of the coded range, escapes at both ends.
    const int32_t edges[] = {-512, 510, 511, -513, 1023, -1024, 0, 32767, -32768, 7};
    std::vector<TrnTestBlock> blocks(64);
    for (uint32_t b = 0; b < 64; ++b) {
        blocks[b][0] = b == 0 ? -32768 : b == 1 ? 32767 : Random(-100, 100);
        // Fifteen places in a row step through all ten edges in each block, and the 7 shifts where
        // they fall from block to block. Reaching both -32768 and 32767 by escape takes the widest
        // field, 16 bits on a base of -32768.
        for (uint32_t k = 1; k < 16; ++k)
            blocks[b][k] = edges[(b * 7 + k) % 10];
    }
    const uint32_t one[2] = {32, 32};
    const Bytes coded = TrnTestEncodeBlocks(one, blocks);
    TArray<uint8_t> out2;
    cursor = coded.data();
    ASSERT_TRUE(TrnHeightDecode(one, &cursor, coded.data() + coded.size(), &out2));
    const std::vector<float> w = Floats(out2, 0);
    for (uint32_t b = 0; b < 64; ++b) {
        int32_t s[16];
        TrnHeightBlockInverse(blocks[b].data(), s);
        // Block 10, coefficient place 6 lands on row 1 * 4 + 1 = 5, column 2 * 4 + 2 = 10.
        for (uint32_t k = 0; k < 16; ++k)
            ASSERT_EQ(w[(b / 8 * 4 + k / 4) * 32 + b % 8 * 4 + k % 4], float(s[k])) << b << " " << k;
    }
}

TEST_F(TrnHeightDecodeTest, DamagedStreamsFailWithALogLineAndLeaveTheOutput) {
    std::vector<float> rows(64 * 32);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = float(Random(-600, 600));
    const uint32_t dims[2] = {64, 32};
    const Bytes good = TrnTestEncodeHeights(dims, rows.data());
    const uint32_t one[2] = {32, 32};
    std::vector<float> firstRows(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        memcpy(&firstRows[y * 32], &rows[y * 64], 32 * sizeof(float));
    // Chunks are coded independently, so encoding the left half alone gives the length of the
    // first chunk within the good stream.
    const size_t firstChunk = TrnTestEncodeHeights(one, firstRows.data()).size();

    // The code description of the second chunk starts 5 bytes into it.
    auto withSecondDescription = [&](uint32_t L, std::vector<std::pair<uint32_t, uint32_t>> counts, bool zeros) {
        // Keeps the first chunk and the second one's header of 16 + 4 + 16 + 4 bits, so that
        // decoding reaches the new description with valid data before it.
        TrnTestBits bits;
        bits.bytes.assign(good.begin(), good.begin() + long(firstChunk) + 5);
        bits.Put(L, 8);
        for (uint32_t i = 1; i <= 18; ++i) {
            uint32_t n = 0;
            for (auto [len, count] : counts)
                n = len == i ? count : n;
            bits.Put(n, L + 1);
        }
        uint32_t total = 0;
        for (auto [len, count] : counts)
            total += count;
        // At most four symbols are written out; the filler below serves as the rest. For 257 codes
        // that is 253 * 10 = 2530 of its 4000 bits, enough to get past reading and fail on the
        // build.
        for (uint32_t k = 0; k < total && k < 4; ++k)
            bits.Put(512, 10);
        // A lone code of length 1 is the bit 0, so filler of ones matches nothing. Filler of zeros
        // is ample for a whole chunk: 960 details of one bit and 64 bases of at most 16 bits make
        // 1984.
        for (uint32_t k = 0; k < 4000; ++k)
            bits.Put(zeros ? 0 : 1, 1);
        return bits.bytes;
    };
    struct Case {
        const char *name;
        Bytes data;
        const char *log;
    };
    const Case cases[] = {
        {"empty", {}, "chunk 0 of 2"},
        {"header only", Bytes(good.begin(), good.begin() + 5), "damaged code description"},
        {"first chunk cut", Bytes(good.begin(), good.begin() + long(firstChunk) - 20), "out of data"},
        {"second chunk cut", Bytes(good.begin(), good.begin() + long(firstChunk) + 40), "chunk 1 of 2"},
        {"count fields of 32 bits", withSecondDescription(31, {{1, 1}}, true), "damaged code description"},
        {"1025 codes", withSecondDescription(10, {{10, 1024}, {11, 1}}, true), "damaged code description"},
        {"over-subscribed", withSecondDescription(1, {{1, 3}}, true), "over-subscribed codes"},
        {"257 of length 8", withSecondDescription(8, {{8, 257}}, true), "over-subscribed codes"},
        {"unmatched code", withSecondDescription(0, {{1, 1}}, false), "match no code"},
    };
    // In the cases that damage the second chunk the first has already been decoded, so they also
    // show that finished chunks are taken back. The two bytes put in beforehand must remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> out;
        out.Add(1);
        out.Add(2);
        const uint8_t *cursor = c.data.data();
        EXPECT_FALSE(TrnHeightDecode(dims, &cursor, c.data.data() + c.data.size(), &out));
        EXPECT_EQ(cursor, c.data.data());
        EXPECT_EQ(out.Count(), 2u);
        EXPECT_TRUE(Logged(c.log));
    }
    // The control: the description that only matches zeros decodes.
    const Bytes matched = withSecondDescription(0, {{1, 1}}, true);
    TArray<uint8_t> out;
    const uint8_t *cursor = matched.data();
    EXPECT_TRUE(TrnHeightDecode(dims, &cursor, matched.data() + matched.size(), &out));
}

TEST(TrnHeightDecodeDeathTest, DimsOffTheChunkGridAreCallerErrors) {
    // The check comes first and fails without allocating or locking: a fork
    // of this process (the default style) serves, no fresh start is needed.
    const uint32_t dims[2] = {48, 32};
    // Null pointers will do, as the assertion on 48 % 32 = 16 fires before either is used.
    const uint8_t *cursor = nullptr;
    TArray<uint8_t> out;
    EXPECT_DEATH(TrnHeightDecode(dims, &cursor, nullptr, &out), "dims.x % CHUNK_SIZE == 0");
}

}  // namespace
