/*
 * Checks the shadow store by round trips, damaged payloads, a reset and single-tile decodes. Fill
 * builds known streams and masks from Bitmap, Written turns a store into payload bytes, and the
 * tests read those bytes into a second store, patched or cut where a failure is wanted. Because a
 * bitmap depends only on its seed, the expected tile is rebuilt rather than kept.
 */
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Ties init and free to scope, so a failed ASSERT that leaves a test early still frees the store.
struct Store {
    TrnShadowStore store;
    explicit Store(uint32_t x, uint32_t y) {
        const uint32_t dims[2] = {x, y};
        TrnShadowStoreInit(&store, dims);
    }
    ~Store() { TrnShadowStoreFree(&store); }
};

// A bitmap of shadow blobs that differ per seed.
std::vector<uint8_t> Bitmap(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
    // Separate declarators keep the three draws in order. The edges may cut the disc, and a radius
    // of 0 leaves the bitmap empty.
    const int cx = int(random() % 272), cy = int(random() % 272), r = int(random() % 90);
    // Rows are 34 bytes with the leftmost sample in the top bit: x = 10 on row 0 sets 0x20 in byte
    // 1.
    for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 272; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                bitmap[y * 34 + x / 8] |= uint8_t(0x80 >> (x % 8));
    return bitmap;
}

// Fills a store's streams and masks (the streams stay in `streams`).
void Fill(TrnShadowStore *store, std::vector<std::vector<uint8_t>> *streams) {
    // The records only borrow the streams, so the vector must stay alive and unchanged while they
    // are used. A failed ASSERT_EQ here returns from Fill alone, not from the calling test.
    streams->clear();
    for (uint32_t i = 0; i < store->records.Count(); ++i) {
        const std::vector<uint8_t> bitmap = Bitmap(i);
        std::vector<uint8_t> stream(TRN_SHADOW_BITMAP_BYTES);
        uint32_t count = 0;
        ASSERT_EQ(TrnShadowEncode(bitmap.data(), 272, 34, 272, uint32_t(stream.size()), stream.data(), &count), 1u);
        stream.resize(count);
        streams->push_back(stream);
        // Wraps at 256 and differs from chunk to chunk, so a mask copied to the wrong chunk shows
        // up: byte 5 of chunk 2 is 67.
        for (uint32_t b = 0; b < 128; ++b)
            store->records[i].mask[b] = uint8_t(i * 31 + b);
    }
    for (uint32_t i = 0; i < store->records.Count(); ++i) {
        store->records[i].byteCount = uint32_t((*streams)[i].size());
        store->records[i].stream = (*streams)[i].data();
    }
}

std::vector<uint8_t> Written(const TrnShadowStore &store) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TrnMapWriteShadows(&store, &out));
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

bool LogHas(HLogQueue queue, const char *text) {
    bool found = false;
    int severity = 0;
    // Reads on after a match until the queue is empty. The text must lie within one message.
    while (const char16_t *line = LogQueueRead(queue, &severity)) {
        std::string ascii;
        for (; *line; ++line)
            ascii += char(*line);
        found |= ascii.find(text) != std::string::npos;
    }
    return found;
}

}  // namespace

TEST(TrnShadowStore, WrittenStoreReadsBackAndDecodes) {
    Store source(3, 2);
    std::vector<std::vector<uint8_t>> streams;
    Fill(&source.store, &streams);
    const std::vector<uint8_t> bytes = Written(source.store);
    // Per chunk: u32 count (little-endian), the stream, the 128-byte mask.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, int(streams[0].size()));
    EXPECT_EQ(bytes[4 + streams[0].size()], 0);  // mask byte 0 of chunk 0

    Store read(3, 2);
    ASSERT_TRUE(TrnMapReadShadows(&read.store, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(Written(read.store), bytes);
    uint32_t total = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const TrnShadowRecord &record = read.store.records[i];
        ASSERT_EQ(record.byteCount, streams[i].size());
        EXPECT_EQ(record.mask, read.store.masks.Ptr() + 128 * i);
        EXPECT_EQ(record.mask[5], uint8_t(i * 31 + 5));
        EXPECT_EQ(record.stream, read.store.m_shadowData.Ptr() + total) << "streams lie back to back";
        total += record.byteCount;
        // The 0xEE fill makes bytes that the decoder leaves unwritten show up as a mismatch.
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0xEE);
        // Undoes the row-by-row record index: i = 4 gives tile (1, 1).
        ASSERT_TRUE(TrnMapDecodeShadowTile(&read.store, i % 3, i / 3, bitmap.data()));
        EXPECT_EQ(bitmap, Bitmap(i));
    }
    EXPECT_EQ(read.store.m_shadowData.Count(), total);

    // A store that never read any data (a bloat without shadows) writes empty
    // streams and clear masks, and reads them back.
    Store empty(2, 1);
    const std::vector<uint8_t> none = Written(empty.store);
    EXPECT_EQ(none, std::vector<uint8_t>(2 * (4 + 128), 0));
    ASSERT_TRUE(TrnMapReadShadows(&empty.store, none.data(), uint32_t(none.size())));
    EXPECT_EQ(empty.store.records[1].byteCount, 0u);
}

TEST(TrnShadowStore, DamagedShadowDataFailsTheRead) {
    Store source(2, 2);
    std::vector<std::vector<uint8_t>> streams;
    Fill(&source.store, &streams);
    const std::vector<uint8_t> good = Written(source.store);
    // Offset of the count of chunk 3, the last one, found by stepping back over its mask, its
    // stream and the count itself.
    const size_t lastCount = good.size() - 128 - streams[3].size() - 4;
    struct Case {
        const char *what;
        size_t cut;            // bytes dropped from the end
        size_t patchAt;        // count field patched, or SIZE_MAX
        uint32_t patch;
        const char *log;
    };
    // Four chunks need at least 4 * 132 = 528 bytes. The short last mask passes that check and the
    // first three chunks, then fails on chunk 3, whose stream would take one byte of its mask. The
    // too-short case keeps 3 * 132 = 396 bytes, so it fails before a count is read.
    const Case cases[] = {
        {"the last mask one byte short", 1, SIZE_MAX, 0, "runs past"},
        {"the last count one past the data", 0, lastCount, uint32_t(streams[3].size() + 1), "runs past"},
        {"the first count huge", 0, 0, 0xFFFFFFFF, "runs past"},
        {"the first count swallowing the rest", 0, 0, uint32_t(good.size()), "runs past"},
        {"shorter than the counts and masks", good.size() - 3 * 132, SIZE_MAX, 0, "too short"},
        {"empty", good.size(), SIZE_MAX, 0, "too short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(good.begin(), good.end() - ptrdiff_t(c.cut));
        if (c.patchAt != SIZE_MAX)
            for (int b = 0; b < 4; ++b)
                bytes[c.patchAt + b] = uint8_t(c.patch >> (8 * b));
        // Each case has its own queue, made before the read, so a message from an earlier case
        // cannot satisfy this one.
        HLogQueue log = LogQueueCreate(0);
        Store read(2, 2);
        EXPECT_FALSE(TrnMapReadShadows(&read.store, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size())));
        EXPECT_TRUE(LogHas(log, c.log));
        LogQueueDestroy(log);
    }
    // A store of no chunks reads an empty payload.
    Store none(0, 0);
    // With no chunks fixed is 0, so zero bytes pass the length check and the loop never runs.
    EXPECT_TRUE(TrnMapReadShadows(&none.store, nullptr, 0));
}

TEST(TrnShadowStore, ResetSharesOneClearStream) {
    Store store(3, 3);
    std::vector<std::vector<uint8_t>> streams;
    // Gives the records outside streams and nonzero masks first, so the reset has something to
    // replace.
    Fill(&store.store, &streams);
    TrnMapResetShadows(&store.store);
    // 272 rows at two bytes each, the pair checked below.
    ASSERT_EQ(store.store.m_shadowData.Count(), 544u);
    for (uint32_t i = 0; i < 544; i += 2) {
        ASSERT_EQ(store.store.m_shadowData[i], 255);
        ASSERT_EQ(store.store.m_shadowData[i + 1], 18);
    }
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(store.store.records[i].byteCount, 544u);
        EXPECT_EQ(store.store.records[i].stream, store.store.m_shadowData.Ptr());
    }
    for (uint32_t i = 0; i < store.store.masks.Count(); ++i)
        ASSERT_EQ(store.store.masks[i], 0);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0xEE);
    ASSERT_TRUE(TrnMapDecodeShadowTile(&store.store, 2, 2, bitmap.data()));
    EXPECT_EQ(bitmap, std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0));
}

TEST(TrnShadowStore, DecodeTileFailsOnAStreamOfTheWrongLength) {
    Store store(1, 1);
    TrnMapResetShadows(&store.store);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES);
    store.store.records[0].byteCount = 543;  // the last row one byte short
    EXPECT_FALSE(TrnMapDecodeShadowTile(&store.store, 0, 0, bitmap.data()));
    // An empty store (bloated without shadow data) has no streams.
    Store empty(1, 1);
    // Here byteCount is 0 and stream is null, so a false result can also mean that a chunk has no
    // shadow data.
    EXPECT_FALSE(TrnMapDecodeShadowTile(&empty.store, 0, 0, bitmap.data()));
}
