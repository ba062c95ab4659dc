/*
 * Checks the terrain bloat against streams from the test writers: exact bytes, equality with the
 * bloated writer, refused headers and lists, and damaged input. Terrains are written in stripped
 * form, sometimes patched at offsets that Layout computes, and run through TerrainBloatData,
 * mostly by way of the Bloat helper. BloatedChunk then picks single sub-chunks out of the result,
 * or the log lines are searched for the reason of a failure. Layout and ListBytes repeat the size
 * rules of the stripped format, so a change of the format has to be made there too.
 */
#include "engine/map/terrain/trndata.h"

#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// A rectangle from the origin that satisfies the header step: 64 x 32 cells give 6144 x 3072.
MapRect RectFor(const TrnTestTerrain &t) {
    return {0, 0, float(t.dims[0] * XY_DIST), float(t.dims[1] * XY_DIST)};
}

// Fills *out on failure too, so a caller can see that nothing was left in the buffer. The task
// count shows that the steps leave no progress task behind, even when one fails.
bool Bloat(const Bytes &stripped, const MapRect &rect, Bytes *out) {
    TrnBloatContext context{rect, 0};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> buffer;
    const bool ok = TerrainBloatData(&context, uint32_t(stripped.size()), stripped.data(), &progress, &buffer);
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    out->assign(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    return ok;
}

// The payload of the bloated sub-chunk with `tag` (the first one).
Bytes BloatedChunk(const Bytes &bloated, uint32_t tag) {
    // The preamble's 8 bytes belong to no sub-chunk. Tag 3 yields the variation map, as the shiny
    // record comes later.
    const uint8_t *cursor = bloated.data() + 8;
    const uint8_t *end = bloated.data() + bloated.size();
    uint32_t found, bytes;
    while (MsChunkReadNext(MAP_STAGE_BLOAT, &cursor, end, &found, &bytes)) {
        if (found == tag)
            return Bytes(cursor, cursor + bytes);
        cursor += bytes;
    }
    ADD_FAILURE() << "no tag " << tag;
    return {};
}

// The byte size of a stripped list, tag not counted. The width grows to that of the largest value
// and starts at 1, since the bloat refuses width 0: {1, 2, 3} needs 2 bits each, (11 + 6 + 7) / 8
// = 3 bytes.
size_t ListBytes(const std::vector<uint8_t> &values) {
    if (values.empty())
        return 1;
    uint32_t width = 1;
    for (uint8_t v : values)
        while (v >> width)
            ++width;
    return (11 + width * values.size() + 7) / 8;
}

// Offsets in a stripped stream: the header word, then the tags of the tile
// ids, tile types, tile surfaces, variation map and shadow sub-chunks.
struct StrippedLayout {
    // header names the word itself, behind its tag; the others name tag bytes, with the payload
    // one further.
    size_t header, tileIds, tileTypes, tileSurfaces, variants, shadows;
};
// Adds up the sub-chunks in stored order, one tag byte before each payload. The heights must be
// encoded to learn their size; a terrain without heights counts as flat at 0.
StrippedLayout Layout(const TrnTestTerrain &t) {
    const uint32_t n = t.dims[0] * t.dims[1];
    const std::vector<float> heights = t.heights.empty() ? std::vector<float>(n, 0.0f) : t.heights;
    StrippedLayout l;
    l.header = 6;
    l.tileIds = l.header + 9 + 1 + TrnTestEncodeHeights(t.dims, heights.data()).size();
    l.tileTypes = l.tileIds + 1 + n;
    l.tileSurfaces = l.tileTypes + 1 + ListBytes(t.tileTypes);
    l.variants = l.tileSurfaces + 1 + ListBytes(t.tileSurfaces);
    l.shadows = l.variants + 1 + n / 4;
    return l;
}

std::vector<std::string> TakeLog(HLogQueue log) {
    std::vector<std::string> lines = MapLogTestLines(log);
    LogQueueDestroy(log);
    return lines;
}

bool Contains(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(TerrainBloat, PreambleHeaderAndListsHaveTheirStoredBytes) {
    TrnTestTerrain t = TrnTestTerrainFor(0, 0, 1024 * 96, 1024 * 96);
    t.radiusChunks = 8;
    t.tileTypes = {1, 2, 3};
    t.tileSurfaces = {};
    const Bytes stripped = TrnTestWriteStripped(t);
    const StrippedLayout l = Layout(t);
    EXPECT_EQ(Bytes(stripped.begin(), stripped.begin() + 5), (Bytes{0x34, 0x11, 0x82, 0x87, 0x11}));
    // 0x88 is mark 10 with radius 8, 0x60 the spacing 96, and 0x1F stands for 1024 / 32 - 1 in
    // both counts.
    EXPECT_EQ(Bytes(stripped.begin() + 6, stripped.begin() + 10), (Bytes{0x88, 0x60, 0x1F, 0x1F}));
    // 00000011, 010, 01, 10, 11, then seven padding bits; the empty list is one byte.
    EXPECT_EQ(Bytes(stripped.begin() + long(l.tileTypes), stripped.begin() + long(l.tileTypes) + 4),
              (Bytes{4, 0x03, 0x4D, 0x80}));
    // The 5 is this list's tag and the 3 the variation map's, right after the zero count.
    EXPECT_EQ(Bytes(stripped.begin() + long(l.tileSurfaces), stripped.begin() + long(l.tileSurfaces) + 3),
              (Bytes{5, 0x00, 3}));

    Bytes bloated;
    ASSERT_TRUE(Bloat(stripped, RectFor(t), &bloated));
    EXPECT_EQ(Bytes(bloated.begin(), bloated.begin() + 8), (Bytes{0x34, 0x11, 0x82, 0x87, 0x11, 0, 0, 0}));
    const Bytes header = BloatedChunk(bloated, TRN_TAG_HEADER);
    ASSERT_EQ(header.size(), TRN_BLOATED_HEADER_BYTES);
    uint32_t dims[2];
    float radius;
    memcpy(dims, header.data(), 8);
    memcpy(&radius, header.data() + 8, 4);
    EXPECT_EQ(dims[0], 1024u);
    EXPECT_EQ(dims[1], 1024u);
    // 8 chunks of 32 cells, 96 units each.
    EXPECT_EQ(radius, 24576.0f);
    EXPECT_EQ(BloatedChunk(bloated, TRN_TAG_TILE_TYPES), (Bytes{3, 1, 2, 3}));
    EXPECT_EQ(BloatedChunk(bloated, TRN_TAG_TILE_SURFACES), (Bytes{0}));
}

TEST(TerrainBloat, IsWhatTheBloatedWriterWritesAndTheSameEveryTime) {
    const TrnTestTerrain t = TrnTestTerrainRich(64, 96);
    const Bytes stripped = TrnTestWriteStripped(t);
    Bytes first, second;
    ASSERT_TRUE(Bloat(stripped, RectFor(t), &first));
    ASSERT_TRUE(Bloat(stripped, RectFor(t), &second));
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == TrnTestWriteBloated(t));

    // Appended after other bytes, the heights sit at an odd offset.
    TrnBloatContext context{RectFor(t), 0};
    TArray<uint8_t> buffer;
    const uint8_t before[3] = {9, 8, 7};
    buffer.AddRange(before, 3);
    // The heights now start at 3 + 8 + 31 + 5 = 47: the bytes before, the preamble, the header
    // sub-chunk, then tag and length of the heights. The run also does without a progress object.
    ASSERT_TRUE(TerrainBloatData(&context, uint32_t(stripped.size()), stripped.data(), nullptr, &buffer));
    ASSERT_EQ(buffer.Count(), 3 + first.size());
    EXPECT_EQ(memcmp(buffer.Ptr(), before, 3), 0);
    EXPECT_EQ(memcmp(buffer.Ptr() + 3, first.data(), first.size()), 0);

    // Without shadows and shininess the list ends with an empty store and
    // the end tag.
    const TrnTestTerrain plain = TrnTestTerrainRich(32, 32, false, false);
    ASSERT_TRUE(Bloat(TrnTestWriteStripped(plain), RectFor(plain), &first));
    EXPECT_TRUE(first == TrnTestWriteBloated(plain));
    const Bytes shadows = BloatedChunk(first, TRN_TAG_SHADOWS);
    EXPECT_EQ(shadows, Bytes(4 + TRN_SHADOW_MASK_BYTES, 0));
    // The 10 bytes are tag and length of the shadow and of the end sub-chunk, 5 each; finding the
    // shadow tag there shows that no shiny record was written.
    const size_t tail = first.size() - 10 - shadows.size();
    EXPECT_EQ(first[tail], TRN_TAG_SHADOWS);
    EXPECT_EQ(Bytes(first.end() - 5, first.end()), (Bytes{255, 0, 0, 0, 0}));
}

// A mask of 0 leaves the word as it is, so that only the rectangle differs.
struct HeaderCase {
    const char *name;
    uint32_t mask, bits;  // header word = (word & ~mask) | bits
    MapRect rect;         // empty: the terrain's own
    const char *log;
};

TEST(TerrainBloat, RefusesHeadersItCannotUse) {
    const TrnTestTerrain t = TrnTestTerrainRich(64, 32);
    const Bytes good = TrnTestWriteStripped(t);
    // The size is compared with the rectangle before the limits, so the last two cases need a
    // rectangle that fits their 8192 cells. Column field 2 means (2 + 1) * 32 = 96 columns against
    // the rectangle's 64.
    const HeaderCase cases[] = {
        {"mark 11", 0xC0, 0xC0, {}, "(header)"},
        {"mark 00", 0xC0, 0x00, {}, "(header)"},
        {"spacing 64", 0xFF00, 64 << 8, {}, "(header)"},
        {"one column too many", 0xFF000000, 2u << 24, {}, "does not match the map rectangle"},
        {"rectangle a sample short", 0, 0, {0, 0, 64 * 96, 32 * 96 - 96}, "does not match the map rectangle"},
        // Row field 255 is 8192 rows, not 0, and too many.
        {"8192 rows", 0xFF0000, 255u << 16, {0, 0, 64 * 96, 8192 * 96}, "too large"},
        {"8192 columns", 0xFF000000, 255u << 24, {0, 0, 8192 * 96, 32 * 96}, "too large"},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stripped = good;
        uint32_t word;
        memcpy(&word, &stripped[6], 4);
        word = (word & ~c.mask) | c.bits;
        memcpy(&stripped[6], &word, 4);
        const MapRect rect = c.rect.x1 > 0 ? c.rect : RectFor(t);
        HLogQueue log = LogQueueCreate(0);
        Bytes out;
        EXPECT_FALSE(Bloat(stripped, rect, &out));
        EXPECT_TRUE(out.empty());
        const std::vector<std::string> lines = TakeLog(log);
        EXPECT_TRUE(Contains(lines, c.log)) << testing::PrintToString(lines);
        EXPECT_TRUE(Contains(lines, "2 Terrain: Failed to bloat data")) << testing::PrintToString(lines);
    }
    // The unchanged stream still bloats, so the refusals above come from the changes.
    Bytes out;
    EXPECT_TRUE(Bloat(good, RectFor(t), &out));
}

TEST(TerrainBloat, RefusesAListOfWidthZero) {
    const TrnTestTerrain t = TrnTestTerrainRich(32, 32);
    const StrippedLayout l = Layout(t);
    for (size_t at : {l.tileTypes, l.tileSurfaces}) {
        Bytes stripped = TrnTestWriteStripped(t);
        // The width fills the top three bits and 0x1F keeps the value bits below: 0x4D would
        // become 0x0D.
        stripped[at + 2] &= 0x1F;  // the width follows the count byte
        HLogQueue log = LogQueueCreate(0);
        Bytes out;
        EXPECT_FALSE(Bloat(stripped, RectFor(t), &out));
        EXPECT_TRUE(Contains(TakeLog(log), "width 0"));
    }
}

TEST(TerrainBloat, DamagedDataFailsWithoutTouchingTheBuffer) {
    const TrnTestTerrain t = TrnTestTerrainRich(32, 32);
    const Bytes good = TrnTestWriteStripped(t);
    const StrippedLayout l = Layout(t);
    std::vector<Bytes> damaged;
    // Every step cut short: at and around each tag, and through the payloads.
    std::vector<size_t> cuts;
    // Size - 19 is the shiny tag (1 + 17 bytes, then the end tag) and size - 1 the end tag. The
    // full size is left out, as it would bloat.
    for (size_t at : {size_t(0), size_t(5), l.header + 9, l.tileIds, l.tileTypes, l.tileSurfaces, l.variants,
                      l.shadows, good.size() - 19, good.size() - 1})
        for (size_t k = at > 2 ? at - 2 : 0; k <= at + 2 && k < good.size(); ++k)
            cuts.push_back(k);
    for (size_t size = 0; size < good.size(); size += 41)
        cuts.push_back(size);
    for (size_t size : cuts)
        damaged.emplace_back(good.begin(), good.begin() + long(size));
    // Wrong magic, version, and each tag.
    const size_t bytesAt[] = {0,           3,         4,          5,         l.header + 9,      l.tileIds,
                              l.tileTypes, l.tileSurfaces, l.variants, l.shadows, good.size() - 19, good.size() - 1};
    // Flipping the shiny tag from 3 to 2 makes its step see no record; the end step then refuses
    // the byte.
    for (size_t at : bytesAt) {
        Bytes b = good;
        b[at] ^= 0x01;
        damaged.push_back(b);
    }
    // Random bytes after a sound header.
    std::mt19937 random(7);
    // The 15 bytes kept are preamble, tag and header; the fixed seed gives the same inputs in
    // every run.
    for (int i = 0; i < 200; ++i) {
        Bytes b(good.begin(), good.begin() + 15);
        b.resize(15 + random() % 3000);
        for (size_t k = 15; k < b.size(); ++k)
            b[k] = uint8_t(random());
        damaged.push_back(b);
    }
    TrnBloatContext context{RectFor(t), 0};
    for (const Bytes &b : damaged) {
        HLogQueue log = LogQueueCreate(0);
        TArray<uint8_t> buffer;
        buffer.Add(42);
        const bool ok = TerrainBloatData(&context, uint32_t(b.size()), b.empty() ? nullptr : b.data(), nullptr, &buffer);
        ASSERT_FALSE(ok) << b.size();
        ASSERT_EQ(buffer.Count(), 1u);
        ASSERT_TRUE(Contains(TakeLog(log), "Terrain: Failed to bloat data"));
    }
}

}  // namespace
