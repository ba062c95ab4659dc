/*
 * Checks the choice of layers from the bottom up: corner order, groups of equal type, variants,
 * and then the codes held for a whole chunk. The lower tests compare with worked values, with a
 * plain model or with a second generator. The chunk tests run on a fixture that owns a log queue,
 * because the count of faulty cells shows only in the logged line. They also depend on the order
 * of calls, since codes stay held until a different chunk is computed.
 */
#include "engine/map/terrain/trntexblend.h"

#include "base/rtl/rtllog.h"
#include "engine/map/terrain/testsupport/trnblendtest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint8_t Code(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3) {
    const uint8_t types[4] = {t0, t1, t2, t3};
    return TrnBlendCodeOf(types);
}

TEST(TrnTexBlend, BlendCodesOrderCornersByTypeWithTheFixedExchanges) {
    // With no exchange the corners stay 0, 1, 2, 3, which packs to 0 + 4 + 32 + 192 = 0xE4.
    EXPECT_EQ(Code(0, 0, 0, 0), 0xE4);
    EXPECT_EQ(Code(5, 5, 5, 5), 0xE4);
    EXPECT_EQ(Code(1, 1, 0, 1), 0xC6);  // corners 2, 1, 0, 3, not 2, 0, 1, 3
    EXPECT_EQ(Code(3, 2, 1, 0), 0x1B);
    // Every combination: a permutation of the corners, types not falling,
    // and the same as the plain model.
    for (uint32_t v = 0; v < 256; ++v) {
        const int t[4] = {int(v & 3), int(v >> 2 & 3), int(v >> 4 & 3), int(v >> 6)};
        const uint8_t code = Code(uint8_t(t[0]), uint8_t(t[1]), uint8_t(t[2]), uint8_t(t[3]));
        const std::array<int, 4> plain = trnplain::CornerOrder(t);
        uint32_t seen = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t c = (code >> (2 * k)) & 3;
            EXPECT_EQ(int(c), plain[k]) << v;
            seen |= 1u << c;
            if (k) {
                EXPECT_LE(t[(code >> (2 * k - 2)) & 3], t[c]) << v;
            }
        }
        // Four corners that set all four bits can hold no corner twice.
        EXPECT_EQ(seen, 15u) << v;
    }
}

TEST(TrnTexBlend, GroupsFollowTheCodeOrder) {
    // Tiles 1 and 2 share type 1, so a group's tile can differ from that of its other members;
    // tile 3 has type 2 and tile 4 type 3.
    TrnBlendTestTerrain t(32, 32, {0, 1, 1, 2, 3}, 5);
    struct Case {
        uint8_t tiles[4];
        uint8_t base;
        std::vector<std::pair<uint8_t, uint8_t>> groups;  // tile, mask
    } cases[] = {
        {{0, 0, 0, 0}, 0, {}},
        // Types (1, 1, 0, 1): the group takes the tile of corner 1, first of
        // its type in code order.
        {{1, 2, 0, 1}, 0, {{2, 11}}},
        {{0, 1, 3, 3}, 0, {{1, 2}, {3, 12}}},
        {{4, 3, 1, 0}, 0, {{1, 4}, {3, 2}, {4, 1}}},  // four types: three groups
        {{2, 1, 1, 1}, 2, {}},                        // two tiles of one type: the base covers both
    };
    for (const Case &c : cases) {
        const uint8_t types[4] = {TrnBlendTileType(t.terrain, c.tiles[0]), TrnBlendTileType(t.terrain, c.tiles[1]),
                                  TrnBlendTileType(t.terrain, c.tiles[2]), TrnBlendTileType(t.terrain, c.tiles[3])};
        TrnBlendGroups g;
        TrnBlendGetGroups(t.terrain, c.tiles, TrnBlendCodeOf(types), &g);
        SCOPED_TRACE(testing::Message() << int(c.tiles[0]) << int(c.tiles[1]) << int(c.tiles[2]) << int(c.tiles[3]));
        EXPECT_EQ(g.baseTile, c.base);
        // Must stop the test on a mismatch, as the loop below indexes the expected groups by the
        // actual count.
        ASSERT_EQ(g.count, c.groups.size());
        for (uint32_t k = 0; k < g.count; ++k) {
            EXPECT_EQ(g.tile[k], c.groups[k].first);
            EXPECT_EQ(g.mask[k], c.groups[k].second);
        }
    }
    // Full detail: a two-entry mask leaves room for no other group.
    TrnBlendGroups g{0, 2, {1, 3}, {6, 8}};
    // Mask 6 takes both upper entries, so the group with mask 8 is left out.
    EXPECT_EQ(TrnBlendHiGroupCount(g), 1u);
    g.mask[0] = 2;
    // Masks 2 and 8 take one entry each and just fit.
    EXPECT_EQ(TrnBlendHiGroupCount(g), 2u);
    g.mask[1] = 9;
    // Mask 9 needs two entries; with the one of mask 2 that makes three, so only the first group
    // stays.
    EXPECT_EQ(TrnBlendHiGroupCount(g), 1u);
    // A tile past the type table counts as type 0.
    EXPECT_EQ(TrnBlendTileType(t.terrain, 200), 0);
}

TEST(TrnTexBlend, VariantsComeFromTheGeneratorWhichAlwaysAdvances) {
    TrnBlendTestTerrain t(32, 32, {0}, 1);
    const uint32_t chunk[2] = {3, 5};
    TrnTexSeedChunk(&t.terrain->tex, chunk);
    // A second generator with the same seed predicts the values. It is stepped on forced rounds
    // too, so if the tested function skipped a draw there, the two would part on the rounds that
    // follow.
    CRandom plain;
    plain.Seed(3u << 16 ^ 5u);
    for (uint32_t i = 0; i < 64; ++i) {
        // The forced value is 3 because 0 means that nothing is forced.
        const uint32_t forced = i % 5 == 0 ? 3 : 0;
        const uint32_t expected = plain.Next() & 3;
        EXPECT_EQ(TrnBlendNextVariant(&t.terrain->tex, forced), forced ? forced : expected) << i;
    }
}

// The queue is created before each test body and destroyed after it, so it must exist by the time
// the codes are computed.
struct BlendCodes : ::testing::Test {
    HLogQueue log = nullptr;
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    // The terrain lines logged so far.
    std::vector<std::string> TerrainLines() {
        // Reads until the queue gives null and keeps just the terrain lines, so other messages do
        // not upset the counts. Narrowing each character is enough for the plain ASCII text looked
        // for.
        std::vector<std::string> out;
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            const std::u16string wide(line);
            std::string text(wide.begin(), wide.end());
            if (text.find("Terrain chunk") != std::string::npos)
                out.push_back(text);
        }
        return out;
    }
};

TEST_F(BlendCodes, AreHeldForOneChunkAndReadTheCornerSamples) {
    // The types run against the tile numbers (tile 0 has type 2), so ordering corners by tile
    // instead of type would fail.
    TrnBlendTestTerrain t(64, 64, {2, 0, 1}, 3);
    std::mt19937 random(4);
    t.FillTiles([&](uint32_t, uint32_t) { return random() % 3; });
    TrnTex *tex = &t.terrain->tex;
    const uint32_t chunk[2] = {1, 1};
    TrnTexComputeBlendCodes(tex, t.terrain, chunk);
    EXPECT_EQ(tex->blendChunk[0], 1u);
    EXPECT_EQ(tex->blendChunk[1], 1u);
    // Reads the grid at the time of the call, so after the tiles are changed it gives the new
    // code, not the held one.
    auto expected = [&](uint32_t x, uint32_t y) {
        const uint8_t *types = t.terrain->mapMgr.tileTypes.Ptr();
        return Code(types[t.Tile(x, y)], types[t.Tile(x + 1, y)], types[t.Tile(x, y + 1)], types[t.Tile(x + 1, y + 1)]);
    };
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(tex->blendCodes[y * 32 + x], expected(32 + x, 32 + y)) << x << "," << y;
    // Held: the grid changes, the codes stay until another chunk comes.
    const uint8_t before = tex->blendCodes[0];
    t.SetTile(32, 32, 0);
    t.SetTile(33, 32, 1);
    t.SetTile(32, 33, 2);
    t.SetTile(33, 33, 2);
    TrnTexComputeBlendCodes(tex, t.terrain, chunk);
    EXPECT_EQ(tex->blendCodes[0], before);
    const uint32_t other[2] = {0, 1};
    // Computing another chunk replaces the held coordinates, which makes the next call read the
    // changed tiles.
    TrnTexComputeBlendCodes(tex, t.terrain, other);
    TrnTexComputeBlendCodes(tex, t.terrain, chunk);
    EXPECT_EQ(tex->blendCodes[0], expected(32, 32));
    EXPECT_EQ(expected(32, 32), 0x39);  // types 2, 0, 1, 1: corners 1, 2, 3, 0
}

TEST_F(BlendCodes, CellsThatCannotBeDrawnWhollyAreToldOncePerChunk) {
    // Tiles 0..3 of types 0..3 meet at cell (0, 0); tile 5 has no texture.
    TrnBlendTestTerrain t(64, 32, {0, 1, 2, 3, 0, 1}, 5);
    t.FillTiles([](uint32_t x, uint32_t y) { return x == 1 && y == 0 ? 1 : x == 0 && y == 1 ? 2 : x == 1 && y == 1 ? 3 : 0; });
    // One sample is a corner of four cells, (9, 9) to (10, 10), hence the four untextured cells
    // expected below.
    t.SetTile(10, 10, 5);
    const uint32_t chunk[2] = {0, 0}, other[2] = {1, 0};
    // Cell (0, 0) has three groups above its base, one more than the low path draws. Its
    // neighbours have at most two groups of one entry each and are not counted.
    TrnTexComputeBlendCodes(&t.terrain->tex, t.terrain, chunk);
    TrnTexComputeBlendCodes(&t.terrain->tex, t.terrain, chunk);  // held: not told again
    TrnTexComputeBlendCodes(&t.terrain->tex, t.terrain, other);  // a sound chunk says nothing
    const std::vector<std::string> lines = TerrainLines();
    // Stops the test when no line came, since the first line is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Terrain chunk (0, 0): 1 cells with more tile layers than can be drawn, 4 cells with a "
                            "tile that has no texture."),
              std::string::npos);
}

}  // namespace
