/*
 * Checks the atlas coordinates that full-detail cells receive. One test feeds single cells with
 * chosen tiles and compares both the layer codes and the four vertices; the other builds a whole
 * chunk and compares each cell with a plain model of the layers and variants. Both turn expected
 * layer codes into coordinates through the same helper, which works from the atlas fields, so a
 * wrong window, turn or slot shows up as a differing vertex.
 */
#include "engine/map/terrain/trntexblend.h"

#include "engine/map/terrain/testsupport/trnblendtest.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t NONE = TRN_LAYER_NONE;
constexpr uint32_t ROT = TRN_TILE_ROT;

// The tile sits in the low 16 bits, with the quadrant and the turn flag above it.
uint32_t Layer(uint32_t tile, uint32_t quadrant) {
    return tile | quadrant << 16;
}

// The corner coordinates a layer code gives, from the atlas fields.
struct Uv {
    float u, v;
    // Exact float equality is usable because the helper below adds the same atlas fields in the
    // same order as the tested code.
    bool operator==(const Uv &) const = default;
};
std::array<Uv, 4> Expected(const TrnBlendTestTerrain &t, uint32_t code) {
    const TrnTexAtlas &a = t.terrain->tex.atlas;
    const uint32_t tile = code & 0xFFFF;
    // The empty code is tested along with tiles past the textured ones, before any entry is read;
    // both expect the blank tile.
    if (code == NONE || tile >= t.entries.size()) {
        const float cu = a.blankPosition[0], cv = a.blankPosition[1], du = a.texelSize[0], dv = a.texelSize[1];
        return {Uv{cu, cv}, Uv{cu + du, cv}, Uv{cu, cv + dv}, Uv{cu + du, cv + dv}};
    }
    const uint32_t q = (code >> 16) & 3;
    const float x = a.quadrantOffset[q][0] + t.entries[tile]->atlasU, y = a.quadrantOffset[q][1] + t.entries[tile]->atlasV;
    const float su = a.quadrantSpan[0], sv = a.quadrantSpan[1];
    // A turned quadrant is rotated by half a turn: the top-left vertex gets the bottom-right
    // corner of the window, and so on for the others.
    if (code & ROT << 16)
        return {Uv{x + su, y + sv}, Uv{x, y + sv}, Uv{x + su, y}, Uv{x, y}};
    return {Uv{x, y}, Uv{x + su, y}, Uv{x, y + sv}, Uv{x + su, y + sv}};
}

// Vertices run top-left, top-right, bottom-left, bottom-right, and codes[0] is the ground.
void ExpectCell(const TrnBlendTestTerrain &t, const TrnDetailedVertex *cell, const uint32_t codes[3]) {
    for (uint32_t layer = 0; layer < 3; ++layer) {
        const std::array<Uv, 4> want = Expected(t, codes[layer]);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ((Uv{cell[k].layers[layer][0], cell[k].layers[layer][1]}), want[k])
                << "layer " << layer << " vertex " << k;
        }
    }
}

struct HiCase {
    uint8_t tiles[4];
    // Not 0 in any case below, so the ground variant is known without following the generator.
    uint32_t variantOverride;
    uint32_t codes[3];
};

TEST(TrnBlendHi, CellsGetTheirQuadrantWindowsOrTheBlankTile) {
    // Tiles 0..4 of types 0, 1, 1, 2, 3; tile 5 (type 1) has no texture.
    TrnBlendTestTerrain t(32, 32, {0, 1, 1, 2, 3, 1}, 5);
    const HiCase cases[] = {
        // One type: the ground only, the upper slots on the blank tile.
        {{2, 2, 2, 2}, 3, {Layer(2, 3), NONE, NONE}},
        // Tile 1 over corners 0, 1, 3 (mask 11): quadrant 0 turned, then 3.
        {{1, 1, 0, 1}, 2, {Layer(0, 2), Layer(1, ROT), Layer(1, 3)}},
        // Two groups of one entry each: masks 2 and 12.
        {{0, 1, 3, 3}, 1, {Layer(0, 1), Layer(1, 1), Layer(3, 0)}},
        // A two-entry mask first (6: 1 turned, 1) leaves no slot for tile 3.
        {{0, 1, 1, 3}, 1, {Layer(0, 1), Layer(1, 1 | ROT), Layer(1, 1)}},
        // Four types: masks 4 and 2 fit, the highest (mask 1) does not.
        {{4, 3, 1, 0}, 1, {Layer(0, 1), Layer(1, 1 | ROT), Layer(3, 1)}},
        // A tile without a texture samples the blank tile.
        {{5, 0, 0, 0}, 2, {Layer(0, 2), Layer(5, 3 | ROT), NONE}},
    };
    for (const HiCase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tiles[0]) << int(c.tiles[1]) << int(c.tiles[2]) << int(c.tiles[3]));
        const uint8_t types[4] = {TrnBlendTileType(t.terrain, c.tiles[0]), TrnBlendTileType(t.terrain, c.tiles[1]),
                                  TrnBlendTileType(t.terrain, c.tiles[2]), TrnBlendTileType(t.terrain, c.tiles[3])};
        // The code has to be made from the types of the same tiles, or the groups would come out
        // in the wrong order.
        const uint8_t code = TrnBlendCodeOf(types);
        TrnCellLayers layers;
        TrnBlendHiLayers(&t.terrain->tex, t.terrain, c.tiles, code, c.variantOverride, &layers);
        EXPECT_EQ(layers.code[0], c.codes[0]);
        EXPECT_EQ(layers.code[1], c.codes[1]);
        EXPECT_EQ(layers.code[2], c.codes[2]);
        TrnDetailedVertex cell[4] = {};
        // Chooses the layers a second time and so draws from the generator again; the forced
        // variant keeps both results equal.
        TrnBlendHiCell(&t.terrain->tex, t.terrain, c.tiles, code, c.variantOverride, cell);
        ExpectCell(t, cell, c.codes);
    }
    // The blank slot's corners lie one texel apart at slot 0's centre.
    TrnDetailedVertex cell[4] = {};
    const uint8_t tiles[4] = {0, 0, 0, 0};
    // Four equal tiles have the code 0xE4 and no groups, so layers 1 and 2 fall on the blank tile
    // while layer 0 shows variant 1.
    TrnBlendHiCell(&t.terrain->tex, t.terrain, tiles, 0xE4, 1, cell);
    EXPECT_EQ(cell[0].layers[1][0], 0.125f);
    EXPECT_EQ(cell[0].layers[1][1], 0.25f);
    EXPECT_EQ(cell[3].layers[2][0], 0.125f + 1.0f / 1024);
    EXPECT_EQ(cell[3].layers[2][1], 0.25f + 1.0f / 512);
    // Quadrant 1 of tile 0 (slot 1) starts 8.5 texels into its quadrant.
    EXPECT_EQ(cell[0].layers[0][0], 0.25f + 0.125f + 8.5f / 1024);
    // The quadrant is 128 texels wide and the window stays 8.5 texels inside it on both sides,
    // which leaves 111 texels. These values are whole multiples of 1/2048, so the float comparison
    // is exact.
    EXPECT_EQ(cell[1].layers[0][0] - cell[0].layers[0][0], 0.125f - 17.0f / 1024);
}

TEST(TrnBlendHi, TheDetailedChunkDrawsTheSameLayersAndVariantsAsTheLowPath) {
    TrnBlendTestTerrain t(64, 64, {0, 1, 2, 1, 0}, 4, 3);
    std::mt19937 random(8);
    // Patches of 3 × 5 samples with random steps give plain areas as well as cells where several
    // types meet.
    t.FillTiles([&](uint32_t x, uint32_t y) { return (x / 3 + y / 5 + random() % 2) % 5; });
    // About a quarter of the cells get a stored variant. Some of these are 0, which leaves the
    // choice to the generator, so forced and drawn variants are mixed.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (random() % 4 == 0)
                t.SetVariant(x, y, random() % 4);
    // Chunk (1, 1) begins at cell (32, 32), so mixing up chunk and map coordinates would not pass
    // unnoticed.
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, 1, 1);
    TrnChunkSetPosition(chunk, 1, 1, t.terrain->worldRect);
    TrnUpdate *update = &t.terrain->update;
    TrnGeoBuildDetailed(update, t.terrain, chunk);
    const auto *v = reinterpret_cast<const TrnDetailedVertex *>(update->detailedVertices);
    const std::vector<int> variants = trnplain::Variants(t, 1, 1);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const trnplain::CellLayers l = trnplain::LayersAt(t, 32 + x, 32 + y);
            uint32_t codes[3] = {Layer(uint32_t(l.base), uint32_t(variants[y * 32 + x])), NONE, NONE};
            // Slot 0 is already taken by the ground, so the groups fill slots 1 and 2.
            uint32_t n = 1;
            for (const trnplain::Group &g : l.groups) {
                const uint32_t entries = tileVar[g.mask][1] == TRN_TILE_NONE ? 1 : 2;
                // Leaving the loop, rather than skipping the group, matters: a higher group must
                // not be drawn once a lower one has been left out.
                if (n + entries > 3)
                    break;
                for (uint32_t e = 0; e < entries; ++e)
                    codes[n++] = Layer(uint32_t(g.tile), tileVar[g.mask][e]);
            }
            // Each cell owns four vertices in a row and a cell row has 32 cells, so cell (2, 1)
            // starts at vertex 136.
            ExpectCell(t, v + 4 * (y * 32 + x), codes);
        }
    }
    // After the build the blend codes are held for this chunk, ready for a later pass over the
    // same one.
    EXPECT_EQ(t.terrain->tex.blendChunk[0], 1u);
    EXPECT_EQ(t.terrain->tex.blendChunk[1], 1u);
}

}  // namespace
