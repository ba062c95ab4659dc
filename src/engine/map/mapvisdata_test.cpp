/*
 * Checks how a map's vis data is imported and how its heights are applied to the 256 blocks of a
 * chunk. Small builders assemble the input byte by byte: a header, an offset table and the
 * run-coded records. The fixture imports such a chunk into m_vis, applies one record to prepared
 * blocks and hands back the resulting tops. Refusals are judged by the returned pointer together
 * with the log lines, read from a queue. The margin and the log throttle live outside the fixture,
 * so SetUp puts both back before a test runs.
 */
#include "engine/map/mapint.h"

#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Declared by hand, so the signature has to match the definition. It reads back the margin that
// MapVisSetMargin or an import has set.
float MapRecTempMargin();

namespace {

// Put copies a value's bytes as they lie in memory, without padding between fields. The argument's
// type alone decides the width written, which is why callers cast, as in uint32_t(blob.size()), to
// get a four-byte field.
struct Bytes {
    std::vector<uint8_t> b;
    template <typename T> Bytes &Put(T v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        b.insert(b.end(), p, p + sizeof(v));
        return *this;
    }
    Bytes &Append(const std::vector<uint8_t> &more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// A block with code d gets the height base + d × scale: base -1000, scale -10 and d = 5 give
// -1050. The codes are written as given, so a test can pass a list that is too short or too long.
struct ChunkRecord {
    float base, scale;
    std::vector<uint8_t> codes;
};

// The height blob: an offset table of chunksX × chunksY entries, then the
// records of the chunks that have one (the others get -1).
std::vector<uint8_t> VisBlob(uint32_t chunksX, uint32_t chunksY, const std::vector<std::pair<uint32_t, ChunkRecord>> &records) {
    std::vector<int32_t> table(size_t(chunksX) * chunksY, -1);
    Bytes body;
    const uint32_t tableBytes = uint32_t(table.size() * 4);
    for (const auto &[index, rec] : records) {
        // Offsets count from the start of the blob, table included: the only record of a 1 × 1 map
        // lies at 4, the first of a 3 × 2 map at 24. The offset must be taken before the record is
        // put, while the body still ends where the record begins.
        table[index] = int32_t(tableBytes + body.b.size());
        body.Put(rec.base).Put(rec.scale).Append(rec.codes);
    }
    Bytes out;
    for (int32_t e : table)
        out.Put(e);
    return out.Append(body.b).b;
}

std::vector<uint8_t> VisChunk(float margin, const std::vector<uint8_t> &blob, uint32_t version = 0,
                              uint32_t magic = MAP_VISDATA_MAGIC) {
    Bytes w;
    // The header is 16 bytes: magic at 0, version at 4, margin at 8 and blob size at 12. Tests
    // that damage single bytes or cut the header rely on these positions.
    w.Put(magic).Put(version).Put(margin).Put(uint32_t(blob.size())).Append(blob);
    return w.b;
}

// Codes for a run of n blocks of d: d alone, or d, d and the further count.
void PutRun(std::vector<uint8_t> *codes, uint8_t d, uint32_t n) {
    // A run of one has no count byte, and n - 2 would wrap to 255 here. Such a run must not be
    // followed by another of the same d, because the two equal bytes would be read as a repeat.
    if (n == 1) {
        codes->push_back(d);
        return;
    }
    // The count is a single byte, so n can be 257 at most.
    codes->insert(codes->end(), {d, d, uint8_t(n - 2)});
}

// A chunk is 3072 units wide, so 6144 units a side make 2 × 2 chunks.
const MapRect RECT_2X2 = {-3072, -3072, 3072, 3072};

class MapVisDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueCreate(0);
        MapVisSetMargin(240.0f);
        // The throttle's state outlasts a test, and a line it holds back would upset the exact
        // line counts checked below.
        LogThrottleReset();
    }
    void TearDown() override {
        MapVisDataFree(m_vis);
        LogQueueDestroy(m_log);
    }
    // Reading drains the queue, so a call returns just what was logged since the last one; tests
    // also call it and drop the result to start from nothing. An entry is the severity, a space
    // and the text. Characters are narrowed one by one, which suits plain ASCII messages.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity;
        while (const char16_t *l = LogQueueRead(m_log, &severity))
            out.push_back(std::to_string(severity) + " " + std::string(l, l + std::char_traits<char16_t>::length(l)));
        return out;
    }
    // The fixture owns the result and frees it at the next Import or in TearDown, so a pointer
    // from an earlier Import must not be kept. After a refusal m_vis is null.
    MapVisData *Import(const MapRect &rect, const std::vector<uint8_t> &chunk) {
        MapVisDataFree(m_vis);
        m_vis = MapVisDataImport(rect, uint32_t(chunk.size()), chunk.data());
        return m_vis;
    }
    // Applies one chunk's record to blocks whose tops are all `top`.
    std::vector<float> Apply(uint32_t cx, uint32_t cy, float top = 0.0f) {
        // The value 77 in solid is a marker: the check below fails if applying the heights writes
        // anything but the tops.
        MapVisBlock blocks[256];
        for (MapVisBlock &b : blocks)
            b = {top, 77.0f};
        MapVisDataApply(m_vis, cx, cy, blocks);
        std::vector<float> tops;
        for (const MapVisBlock &b : blocks) {
            EXPECT_EQ(b.solid, 77.0f);
            tops.push_back(b.top);
        }
        return tops;
    }
    // A 1 × 1 map whose one chunk has the given codes, h = d × -10 - 1000.
    std::vector<float> ApplyCodes(const std::vector<uint8_t> &codes) {
        const MapRect one = {0, 0, 3072, 3072};
        // The empty vector returned on a failed import is why callers assert a size of 256 before
        // they index the result.
        if (!Import(one, VisChunk(240.0f, VisBlob(1, 1, {{0, {-1000.0f, -10.0f, codes}}}))))
            return {};
        return Apply(0, 0);
    }

    HLogQueue m_log = nullptr;
    MapVisData *m_vis = nullptr;
};

// The table's size comes from the rectangle, not from the data. From -3072 to 1 is 3073 units,
// which rounds up to 2 chunks; an empty rectangle needs no entries and goes with an empty blob.
TEST_F(MapVisDataTest, ImportCopiesTheBlobSizesTheTableFromTheRectangleAndSetsTheMargin) {
    struct Case {
        MapRect rect;
        uint32_t chunksX, chunksY;
    } cases[] = {
        {RECT_2X2, 2, 2},
        {{-3072, 0, 1, 3072}, 2, 1},  // a part of a chunk counts as one
        {{0, 0, 0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> blob = VisBlob(c.chunksX, c.chunksY, {});
        const std::vector<uint8_t> chunk = VisChunk(300.5f, blob);
        // Set again for each case, so that 300.5 can only come from the import that follows.
        MapVisSetMargin(240.0f);
        ASSERT_NE(Import(c.rect, chunk), nullptr) << c.chunksX;
        EXPECT_EQ(m_vis->chunksX, c.chunksX);
        EXPECT_EQ(m_vis->chunksY, c.chunksY);
        // The copy holds the whole blob with the offset table in front, so the table's offsets can
        // be used on it unchanged.
        EXPECT_EQ(m_vis->heights, blob);
        EXPECT_EQ(MapRecTempMargin(), 300.5f);
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MapVisDataTest, ChunksThatDoNotHoldTheirHeaderAndBlobGiveNoVisDataAndKeepTheMargin) {
    const std::vector<uint8_t> blob = VisBlob(2, 2, {});
    std::vector<uint8_t> longer = VisChunk(300, blob);
    // The blob of a 2 × 2 map without records is its 16-byte table. Byte 12 is the low byte of the
    // size field, which now says 17.
    longer[12] += 1;  // n one more than the bytes that follow
    const std::vector<std::pair<const char *, std::vector<uint8_t>>> cases = {
        {"version", VisChunk(300, blob, 1)},
        {"magic", VisChunk(300, blob, 0, 0x64736976)},
        {"15 bytes", std::vector<uint8_t>(longer.begin(), longer.begin() + 15)},
        {"blob size", longer},
    };
    for (const auto &[what, chunk] : cases) {
        // Empties the queue, so that the single line expected below belongs to this case.
        Lines();
        EXPECT_EQ(Import(RECT_2X2, chunk), nullptr) << what;
        EXPECT_EQ(MapRecTempMargin(), 240.0f) << what;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << what;
        EXPECT_NE(lines[0].find("the map has no vis data"), std::string::npos) << lines[0];
    }
    // Called directly, because there is no buffer to wrap; the expected null leaves nothing to
    // free.
    EXPECT_EQ(MapVisDataImport(RECT_2X2, 0, nullptr), nullptr);
}

// The offset table must fit in the blob, or every chunk's entry would be
// read from past its end; such vis data is dropped and the map loads without.
TEST_F(MapVisDataTest, ImportDropsVisDataWhoseOffsetTableDoesNotFit) {
    struct Case {
        const char *what;
        MapRect rect;
        std::vector<uint8_t> blob;
    };
    const float nan = std::nanf("");
    // A 2 × 2 map needs 4 entries of 4 bytes, 16 in all, and a 3 × 2 map needs 24 where this blob
    // has 16. The other three blobs are well formed for one chunk, so the rectangle alone must
    // cause the refusal; the last one's span of 6e38 overflows a float.
    const std::vector<Case> cases = {
        {"table of 4 in 12 bytes", RECT_2X2, std::vector<uint8_t>(12, 0xFF)},
        {"table of 6 for a 3 x 2 map", {-3072, -3072, 6144, 3072}, VisBlob(2, 2, {})},
        {"rectangle not a number", {nan, 0, 3072, 3072}, VisBlob(1, 1, {})},
        {"rectangle inverted", {3072, 0, 0, 3072}, VisBlob(1, 1, {})},
        {"rectangle beyond any map", {-3e38f, -3e38f, 3e38f, 3e38f}, VisBlob(1, 1, {})},
    };
    for (const Case &c : cases) {
        Lines();
        EXPECT_EQ(Import(c.rect, VisChunk(300, c.blob)), nullptr) << c.what;
        EXPECT_EQ(MapRecTempMargin(), 240.0f) << c.what;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // rfind with position 0 tests that the line starts with this text; the 2 is the severity
        // that Lines puts in front.
        EXPECT_EQ(lines[0].rfind("2 Map vis data", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("the map has no vis data"), std::string::npos) << lines[0];
    }
}

// A margin that is not a finite number is not taken; the heights are.
TEST_F(MapVisDataTest, MarginThatIsNotFiniteIsLeftOutAndTheHeightsKept) {
    for (float margin : {std::nanf(""), INFINITY}) {
        Lines();
        EXPECT_NE(Import(RECT_2X2, VisChunk(margin, VisBlob(2, 2, {}))), nullptr);
        EXPECT_EQ(MapRecTempMargin(), 240.0f);
        // The import succeeds and still logs one line, about the margin it left out.
        EXPECT_EQ(Lines().size(), 1u);
    }
}

TEST_F(MapVisDataTest, CodesFiveFiveZeroCoverTwoBlocksAndZeroZeroTenLeaveTwelve) {
    // 5, 5, 0 is a pair and no further blocks, so 254 of the 256 remain. Code 0 leaves its blocks
    // alone: the formula would give -1000, yet their tops are expected to stay 0.
    std::vector<uint8_t> codes = {5, 5, 0};
    PutRun(&codes, 0, 254);
    std::vector<float> tops = ApplyCodes(codes);
    ASSERT_EQ(tops.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(tops[i], i < 2 ? -1050.0f : 0.0f) << i;

    // A pair and 10 more make 12 blocks, and the run of 244 fills up the 256.
    codes = {0, 0, 10};
    PutRun(&codes, 7, 244);
    tops = ApplyCodes(codes);
    ASSERT_EQ(tops.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(tops[i], i < 12 ? 0.0f : -1070.0f) << i;
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MapVisDataTest, RepeatDetectionStartsAfreshAfterACount) {
    // 3, 3, 0 is two blocks; the next 3 starts a run of its own.
    std::vector<uint8_t> codes = {3, 3, 0, 3, 4, 4, 251};
    const std::vector<float> tops = ApplyCodes(codes);
    ASSERT_EQ(tops.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(tops[i], i < 3 ? -1030.0f : -1040.0f) << i;

    // Runs of single differing bytes, one per block.
    codes.clear();
    // Neighbouring bytes differ, so no count is read and 256 bytes cover 256 blocks.
    for (uint32_t i = 0; i < 256; ++i)
        codes.push_back(uint8_t(1 + i % 2));
    const std::vector<float> alternating = ApplyCodes(codes);
    ASSERT_EQ(alternating.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(alternating[i], i % 2 ? -1020.0f : -1010.0f) << i;
}

// Smaller numbers are higher up: a top of -5000 lies above the record's -1050 and stays, while 500
// lies below it and is replaced.
TEST_F(MapVisDataTest, VisDataOnlyRaisesTops) {
    std::vector<uint8_t> codes;
    PutRun(&codes, 5, 256);  // h = -1050
    ASSERT_NE(Import({0, 0, 3072, 3072}, VisChunk(240, VisBlob(1, 1, {{0, {-1000.0f, -10.0f, codes}}}))), nullptr);
    for (float top : Apply(0, 0, -5000.0f))
        EXPECT_EQ(top, -5000.0f);  // already higher
    for (float top : Apply(0, 0, 500.0f))
        EXPECT_EQ(top, -1050.0f);
}

TEST_F(MapVisDataTest, EachChunkReadsItsOwnEntry) {
    // Map of 3 × 2 chunks: only chunk (1, 1) has a record.
    std::vector<uint8_t> codes;
    PutRun(&codes, 1, 256);
    // Entries run row by row, cx + chunksX × cy, so chunk (1, 1) of this map is entry 4.
    ASSERT_NE(Import({0, 0, 9216, 6144}, VisChunk(240, VisBlob(3, 2, {{1 + 3 * 1, {-100.0f, -1.0f, codes}}}))),
              nullptr);
    // Both loops go one chunk past the map. Coordinates outside it must change nothing and log
    // nothing, just like a chunk whose entry is -1.
    for (uint32_t cy = 0; cy < 3; ++cy)
        for (uint32_t cx = 0; cx < 4; ++cx) {
            const std::vector<float> tops = Apply(cx, cy);
            EXPECT_EQ(tops[0], cx == 1 && cy == 1 ? -101.0f : 0.0f) << cx << "," << cy;
            EXPECT_EQ(tops[255], tops[0]);
        }
    // A map without vis data passes null here, and the blocks must stay as they are.
    MapVisBlock blocks[256] = {};
    MapVisDataApply(nullptr, 0, 0, blocks);
    EXPECT_EQ(blocks[0].top, 0.0f);
    EXPECT_TRUE(Lines().empty());
}

// A record whose offset or codes run out, or whose runs pass the last block,
// leaves the chunk as the terrain made it, with one line.
TEST_F(MapVisDataTest, DamagedChunkRecordLeavesItsTopsUnchanged) {
    struct Case {
        const char *what;
        std::vector<uint8_t> blob;
    };
    std::vector<uint8_t> full;
    PutRun(&full, 9, 256);
    std::vector<uint8_t> tooFew;
    PutRun(&tooFew, 9, 255);
    std::vector<uint8_t> overrun = {9, 9, 255};  // 257 blocks
    std::vector<uint8_t> countMissing;
    PutRun(&countMissing, 9, 254);
    countMissing.insert(countMissing.end(), {8, 8});  // a repeat at block 256 without its count byte

    // Builds a 12-byte blob: one table entry, then two floats. Offset 12 is therefore its end, and
    // 8 leaves room for one float where a record needs two. -2 is not the -1 of a chunk without a
    // record, so it counts as damage.
    auto withOffset = [](int32_t offset) {
        Bytes w;
        w.Put(offset).Put(-1.0f).Put(-1.0f);
        return w.b;
    };
    std::vector<uint8_t> cut = VisBlob(1, 1, {{0, {-1, -1, full}}});
    // The record is the last thing in the blob, so this removes the count byte of its only run.
    cut.resize(cut.size() - 1);
    const std::vector<Case> cases = {
        {"codes run out", VisBlob(1, 1, {{0, {-1, -1, tooFew}}})},
        {"last code cut", cut},
        {"run past the last block", VisBlob(1, 1, {{0, {-1, -1, overrun}}})},
        {"count byte missing", VisBlob(1, 1, {{0, {-1, -1, countMissing}}})},
        {"offset past the blob", withOffset(1000)},
        {"offset at the blob's end", withOffset(12)},
        {"offset leaves no scale", withOffset(8)},
        {"negative offset", withOffset(-2)},
    };
    for (const Case &c : cases) {
        // The cases log the same text, so the throttle is reset to let the line through again.
        LogThrottleReset();
        Lines();
        ASSERT_NE(Import({0, 0, 3072, 3072}, VisChunk(240, c.blob)), nullptr) << c.what;
        // Several of these records decode well for up to 255 blocks before they fail. Not one top
        // may have changed, so a record applies as a whole or not at all.
        for (float top : Apply(0, 0))
            ASSERT_EQ(top, 0.0f) << c.what;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], "2 Map vis data of chunk (0, 0) does not fit its blob: its tops are left unchanged");
    }
    // The whole record applies; bytes after its 256th block are not codes.
    full.insert(full.end(), {8, 8});
    ASSERT_NE(Import({0, 0, 3072, 3072}, VisChunk(240, VisBlob(1, 1, {{0, {-1, -1, full}}}))), nullptr);
    // Base -1 and scale -1 with code 9 give -1 - 9 = -10.
    EXPECT_EQ(Apply(0, 0)[255], -10.0f);
}

}  // namespace
