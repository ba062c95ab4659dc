// Terrains for the tile-blending tests and benchmark: tile ids and types
// set cell by cell, texture entries built by hand (low tiles of random DXT3
// blocks, atlas slots set directly), and a plain model of the layer choice
// and the low-detail colour image written from the rules.
#pragma once

#include "engine/gr/grimage.h"
#include "engine/map/terrain/testsupport/trndxtplain.h"
#include "engine/map/terrain/trnint.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

struct TrnBlendTestTerrain {
    CTerrain *terrain = nullptr;
    std::vector<TrnTexEntry *> entries;  // ours, by tile index
    std::vector<TrnTexEntry *> saved;    // what the terrain had

    // cellsX × cellsY cells, `types` one per tile id; `textured` tiles get a
    // texture entry (tiles from there on have none).
    TrnBlendTestTerrain(uint32_t cellsX, uint32_t cellsY, const std::vector<uint8_t> &types, uint32_t textured,
                        uint32_t seed = 1) {
        terrain = TerrainCreateDefault(MapRect{0, -float(XY_DIST * cellsY), float(XY_DIST * cellsX), 0}, 0);
        TrnMapSetTileTypes(&terrain->mapMgr, uint32_t(types.size()), types.data());
        TArray<TrnTexEntry *> &table = terrain->tex.atlas.entries;
        saved.assign(table.Ptr(), table.Ptr() + table.Count());
        table.Clear();
        SetAtlas(4, 2);
        std::mt19937 random(seed);
        for (uint32_t t = 0; t < textured; ++t) {
            auto *entry = new TrnTexEntry();
            entry->lowTile = GrImageAlloc(GR_FORMAT_DXT3, Coord2u{LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS, nullptr);
            for (uint32_t lvl = 0; lvl < LTILE_LEVELS; ++lvl)
                FillRandom(static_cast<uint8_t *>(entry->lowTile[lvl]), (1024u >> (2 * lvl)), &random);
            const uint32_t slot = t + 1;  // slot 0 is the blank tile
            entry->atlasU = float(slot % 4) * terrain->tex.atlas.slotSize[0];
            entry->atlasV = float(slot / 4) * terrain->tex.atlas.slotSize[1];
            entries.push_back(entry);
            table.Add(entry);
        }
    }
    ~TrnBlendTestTerrain() {
        TArray<TrnTexEntry *> &table = terrain->tex.atlas.entries;
        table.Clear();
        for (TrnTexEntry *e : saved)
            table.Add(e);
        for (TrnTexEntry *e : entries) {
            GrImageFree(e->lowTile);
            delete e;
        }
        TerrainDestroy(terrain);
    }
    TrnBlendTestTerrain(const TrnBlendTestTerrain &) = delete;
    TrnBlendTestTerrain &operator=(const TrnBlendTestTerrain &) = delete;

    // Random DXT3 blocks: opaque, clear or mixed alpha, any colours.
    static void FillRandom(uint8_t *blocks, uint32_t count, std::mt19937 *random) {
        for (uint32_t b = 0; b < count; ++b, blocks += 16) {
            const uint32_t kind = (*random)() % 4;
            for (uint32_t i = 0; i < 8; ++i)
                blocks[i] = kind == 0 ? 0xFF : kind == 1 ? 0 : uint8_t((*random)());
            for (uint32_t i = 8; i < 16; ++i)
                blocks[i] = uint8_t((*random)());
        }
    }

    // The sizes an atlas of tilesX × tilesY slots has.
    void SetAtlas(uint32_t tilesX, uint32_t tilesY) {
        TrnTexAtlas &a = terrain->tex.atlas;
        a.m_tileDims[0] = tilesX;
        a.m_tileDims[1] = tilesY;
        a.slotSize[0] = 1.0f / float(tilesX);
        a.slotSize[1] = 1.0f / float(tilesY);
        a.texelSize[0] = 1.0f / float(tilesX * HTILE_TEXEL_CX);
        a.texelSize[1] = 1.0f / float(tilesY * HTILE_TEXEL_CY);
        for (uint32_t k = 0; k < 2; ++k)
            a.quadrantSpan[k] = a.slotSize[k] / 2 - 17 * a.texelSize[k];
        for (uint32_t q = 0; q < 4; ++q) {
            a.quadrantOffset[q][0] = float(q & 1) * a.slotSize[0] / 2 + 8.5f * a.texelSize[0];
            a.quadrantOffset[q][1] = float(q >> 1) * a.slotSize[1] / 2 + 8.5f * a.texelSize[1];
        }
        a.blankPosition[0] = a.slotSize[0] / 2;
        a.blankPosition[1] = a.slotSize[1] / 2;
    }

    void SetTile(uint32_t x, uint32_t y, uint8_t id) {
        *static_cast<uint8_t *>(MapTiledGridAt(terrain->mapMgr.tileIds, x, y)) = id;
    }
    uint8_t Tile(uint32_t x, uint32_t y) const {
        return *static_cast<const uint8_t *>(MapTiledGridAt(terrain->mapMgr.tileIds, x, y));
    }
    // Every sample from a function, the border samples repeating the last
    // real ones as the import leaves them.
    template <typename F>
    void FillTiles(F tile) {
        const TrnMap &map = terrain->mapMgr;
        for (uint32_t y = 0; y < map.dims[1]; ++y)
            for (uint32_t x = 0; x < map.dims[0]; ++x)
                SetTile(x, y, uint8_t(tile(x, y)));
        MapTiledGridFillBorders(&terrain->mapMgr.tileIds, map.dims[0], map.dims[1]);
    }
    void SetVariant(uint32_t x, uint32_t y, uint32_t v) {
        TrnMap &map = terrain->mapMgr;
        uint8_t &byte = map.variants[y * (map.dims[0] / 4) + x / 4];
        byte = uint8_t((byte & ~(3u << (2 * (x % 4)))) | v << (2 * (x % 4)));
    }
    uint32_t Variant(uint32_t x, uint32_t y) const {
        const TrnMap &map = terrain->mapMgr;
        return (map.variants[y * (map.dims[0] / 4) + x / 4] >> (2 * (x % 4))) & 3;
    }
};

namespace trnplain {

// The corners of a cell, lowest type first, by the fixed exchange order.
inline std::array<int, 4> CornerOrder(const int types[4]) {
    int t[4] = {types[0], types[1], types[2], types[3]};
    std::array<int, 4> c{0, 1, 2, 3};
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto &p : pairs)
        if (t[p[0]] > t[p[1]]) {
            std::swap(t[p[0]], t[p[1]]);
            std::swap(c[size_t(p[0])], c[size_t(p[1])]);
        }
    return c;
}

struct Group {
    int tile, mask;
};
struct CellLayers {
    int base;
    std::vector<Group> groups;
};

inline CellLayers Layers(const int tiles[4], const int types[4]) {
    const std::array<int, 4> order = CornerOrder(types);
    CellLayers out{tiles[order[0]], {}};
    const int baseType = types[order[0]];
    int last = baseType;
    for (int k = 1; k < 4; ++k) {
        const int c = order[size_t(k)];
        if (types[c] == baseType)
            continue;
        if (out.groups.empty() || types[c] != last) {
            out.groups.push_back({tiles[c], 0});
            last = types[c];
        }
        out.groups.back().mask |= 1 << c;
    }
    return out;
}

// The variants of a chunk's cells in row order.
inline std::vector<int> Variants(const TrnBlendTestTerrain &t, uint32_t cx, uint32_t cy) {
    CRandom random;
    random.Seed(cx << 16 ^ cy);
    std::vector<int> out;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const int v = int(random.Next() & 3);
            const uint32_t forced = t.Variant(cx * 32 + x, cy * 32 + y);
            out.push_back(forced ? int(forced) : v);
        }
    return out;
}

inline CellLayers LayersAt(const TrnBlendTestTerrain &t, uint32_t x, uint32_t y) {
    const TArray<uint8_t> &types = t.terrain->mapMgr.tileTypes;
    const int tiles[4] = {t.Tile(x, y), t.Tile(x + 1, y), t.Tile(x, y + 1), t.Tile(x + 1, y + 1)};
    int ty[4];
    for (int k = 0; k < 4; ++k)
        ty[k] = uint32_t(tiles[k]) < types.Count() ? types[uint32_t(tiles[k])] : 0;
    return Layers(tiles, ty);
}

// Image level lvl − L of a chunk's low-detail colour texture: each cell's
// blocks composited from its layers' low-tile cells (two groups at most; a
// tile without an entry is opaque white).
inline std::vector<uint8_t> LowLevel(const TrnBlendTestTerrain &t, uint32_t cx, uint32_t cy, uint32_t lvl) {
    const uint32_t n = 8 >> lvl, row = 32 * n;
    std::vector<uint8_t> out(size_t(row) * row * 8);
    const std::vector<int> variants = Variants(t, cx, cy);
    static const uint8_t clear[16] = {};
    static const uint8_t white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    auto cell = [&](int tile, int index, uint32_t block) -> const uint8_t * {
        if (size_t(tile) >= t.entries.size())
            return white;
        return static_cast<const uint8_t *>(t.entries[size_t(tile)]->lowTile[lvl]) + (size_t(index) * n * n + block) * 16;
    };
    static constexpr int BASE_CELL[4] = {12, 2, 5, 8};
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const CellLayers l = LayersAt(t, cx * 32 + x, cy * 32 + y);
            for (uint32_t b = 0; b < n * n; ++b) {
                const uint8_t *base = cell(l.base, BASE_CELL[variants[y * 32 + x]], b);
                const uint8_t *l1 = l.groups.size() > 0 ? cell(l.groups[0].tile, l.groups[0].mask, b) : clear;
                const uint8_t *l2 = l.groups.size() > 1 ? cell(l.groups[1].tile, l.groups[1].mask, b) : clear;
                const auto block = Composite(base, l1, l2);
                std::memcpy(&out[((size_t(y) * n + b / n) * row + x * n + b % n) * 8], block.data(), 8);
            }
        }
    }
    return out;
}

// The level below a DXT1 level of `side` texels a side.
inline std::vector<uint8_t> ReduceLevel(const std::vector<uint8_t> &above, uint32_t side) {
    const uint32_t s = side / 2;
    if (s >= 4) {
        const uint32_t blocks = s / 4, stride = 2 * blocks;
        std::vector<uint8_t> out(size_t(blocks) * blocks * 8);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                const uint8_t *tl = &above[(size_t(2 * by) * stride + 2 * bx) * 8];
                const auto b = Reduce(tl, tl + 8, tl + stride * 8, tl + stride * 8 + 8);
                std::memcpy(&out[(size_t(by) * blocks + bx) * 8], b.data(), 8);
            }
        return out;
    }
    // Within one block: 2 × 2 groups of the used texels, repeated.
    const Texels in = Decode(above.data());
    const uint32_t half = s;
    Texels t;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t rr = 2 * (r % half), cc = 2 * (c % half);
            const Rgb a = in[4 * rr + cc], b = in[4 * rr + cc + 1], d = in[4 * rr + 4 + cc], e = in[4 * rr + 4 + cc + 1];
            t[4 * r + c] = {(a.r + b.r + d.r + e.r) / 4, (a.g + b.g + d.g + e.g) / 4, (a.b + b.b + d.b + e.b) / 4};
        }
    const auto b = Encode(t);
    return std::vector<uint8_t>(b.begin(), b.end());
}

}  // namespace trnplain
