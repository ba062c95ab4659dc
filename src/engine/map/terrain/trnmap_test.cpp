/*
 * Exercises the terrain map on small maps of a few chunks, without building a whole terrain.
 * MapOnly makes the grids and frees them again; the tests shape heights or ids through it, refresh
 * the border samples, and compare what the map functions return with values worked out from the
 * coordinates. Border samples are copies, so a test that writes an edge cell has to refill them
 * before reading past the edge.
 */
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A terrain record with only its grids made, as the map's own code sees it.
struct MapOnly {
    std::unique_ptr<CTerrain> terrain = std::make_unique<CTerrain>();

    // The sizes must be multiples of 32. The default rectangle is 6144 units square, which fits 64
    // × 64 cells at 3072 units a chunk; other sizes keep it unless given their own.
    MapOnly(uint32_t w, uint32_t h, MapRect rect = {-6144, -3072, 0, 3072}) {
        terrain->dims[0] = w;
        terrain->dims[1] = h;
        terrain->gridDims[0] = w / CHUNK_SIZE;
        terrain->gridDims[1] = h / CHUNK_SIZE;
        terrain->worldRect = rect;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is recorded and the test goes on.
        EXPECT_TRUE(TrnMapInit(&terrain->mapMgr, terrain->dims));
    }
    ~MapOnly() { TrnMapFree(&terrain->mapMgr); }
    TrnMap &map() { return terrain->mapMgr; }
    // Every real sample from fn, then the border samples as the import
    // fills them.
    template <class Fn>
    void ShapeHeights(Fn fn) {
        for (uint32_t y = 0; y < map().dims[1]; ++y)
            for (uint32_t x = 0; x < map().dims[0]; ++x) {
                const float h = fn(x, y);
                std::memcpy(MapTiledGridAt(map().heights, x, y), &h, sizeof h);
            }
        // Has to follow the loop, as the borders are copied from the edge samples just written.
        MapTiledGridFillBorders(&map().heights, map().dims[0], map().dims[1]);
    }
    // Leaves the border samples as they were; a test that changes an edge cell and reads beyond it
    // must refill them.
    void SetTileId(uint32_t x, uint32_t y, uint8_t id) {
        *static_cast<uint8_t *>(MapTiledGridAt(map().tileIds, x, y)) = id;
    }
    void FillTileIds(uint8_t id) {
        for (uint32_t y = 0; y < map().dims[1]; ++y)
            for (uint32_t x = 0; x < map().dims[0]; ++x)
                SetTileId(x, y, id);
        MapTiledGridFillBorders(&map().tileIds, map().dims[0], map().dims[1]);
    }
};

// The unequal slopes expose swapped coordinates: (2, 0) gives 1 while (0, 2) gives −6. The values
// are multiples of 0.5 and exact in a float, so tests can compare for equality.
float Height(uint32_t x, uint32_t y) {
    return float(x) * 0.5f - float(y) * 3.0f;
}

}  // namespace

TEST(TrnMap, InitMakesEmptyTablesAndClearedPerChunkData) {
    MapOnly m(96, 64);
    TrnMap &map = m.map();
    EXPECT_EQ(map.GetTileCount(), 0u);
    EXPECT_EQ(map.tileSurfaces.Count(), 0u);
    ASSERT_EQ(map.variants.Count(), 96u * 64 / 4);
    for (uint32_t i = 0; i < map.variants.Count(); ++i)
        ASSERT_EQ(map.variants[i], 0);
    ASSERT_EQ(map.bounds.Count(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(map.bounds[i].minZ == 0 && map.bounds[i].maxZ == 0);
    ASSERT_EQ(map.shadows.records.Count(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(map.shadows.records[i].byteCount, 0u);
        // The chunks' masks share one array, 128 entries apart, so the mask of record 2 starts at
        // entry 256.
        EXPECT_EQ(map.shadows.records[i].mask, map.shadows.masks.Ptr() + 128 * i);
    }
    EXPECT_EQ(map.heights.entrySize, 4u);
    EXPECT_EQ(map.tileIds.entrySize, 1u);
    // One block more than the chunks each way, for the borders: 96 / 32 + 1 = 4 columns and 64 /
    // 32 + 1 = 3 rows.
    EXPECT_EQ(map.intensity.tilesPerRow, 4u);
    EXPECT_EQ(map.intensity.tileRows, 3u);
}

TEST(TrnMap, InitRefusesGridsTooLargeToAllocate) {
    auto map = std::make_unique<TrnMap>();
    const uint32_t dims[2] = {1u << 20, 1u << 16};  // a 256 GiB height grid
    // Both sizes are multiples of 32, so it is the amount of memory that is refused. The
    // TrnMapFree below shows that a map may be freed after a failed TrnMapInit.
    EXPECT_FALSE(TrnMapInit(map.get(), dims));
    EXPECT_EQ(map->heights.tiles, nullptr);
    TrnMapFree(map.get());
}

TEST(TrnMap, TileTablesAndSurfaceLookups) {
    MapOnly m(64, 64);
    const uint8_t types[3] = {7, 0, 200};
    const uint8_t surfaces[3] = {0x80, 0x13, 0xFF};
    TrnMapSetTileTypes(&m.map(), 3, types);
    TrnMapSetTileSurfaces(&m.map(), 3, surfaces);
    ASSERT_EQ(m.map().GetTileCount(), 3u);
    EXPECT_EQ(m.map().tileTypes[2], 200);
    m.FillTileIds(0);
    m.SetTileId(5, 6, 1);
    m.SetTileId(63, 63, 2);
    // Cell (63, 63) changed after FillTileIds had copied the borders. Without a refill, sample
    // (64, 64) would still hold id 0 and read surface 0.
    MapTiledGridFillBorders(&m.map().tileIds, 64, 64);
    // The top bit is dropped: surface 0x80 reads as 0, which the map turns
    // into its default.
    EXPECT_EQ(TrnMapGetSurface(m.terrain.get(), 0, 0), 0u);
    EXPECT_EQ(TrnMapGetSurface(m.terrain.get(), 5, 6), 0x13u);
    EXPECT_EQ(TrnMapGetSurface(m.terrain.get(), 63, 63), 0x7Fu);
    EXPECT_EQ(TrnMapGetSurface(m.terrain.get(), 64, 64), 0x7Fu) << "the border sample repeats the last cell";
    uint32_t count = 0;
    const uint32_t *table = TrnMapGetTileSurfaces(m.terrain.get(), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(table[1], 0x13u);
}

TEST(TrnMap, TileIdsMustBeBelowTheTileCount) {
    struct Case {
        const char *what;
        uint32_t types, surfaces;
        uint32_t x, y;
        uint8_t id;
        bool ok;
    };
    // On a 64 × 96 map, (63, 95) is the last cell of the last chunk. With three types, id 2 is the
    // highest accepted and id 3 the first refused; with none, id 0 is already too high.
    const Case cases[] = {
        {"every id in range", 3, 3, 63, 95, 2, true},
        {"more surfaces than types", 3, 4, 0, 0, 2, true},
        {"id equal to the count at the first cell", 3, 3, 0, 0, 3, false},
        {"id past the count at the last cell", 3, 3, 63, 95, 255, false},
        {"id in a middle chunk", 3, 3, 40, 50, 9, false},
        {"no tile types at all", 0, 0, 0, 0, 0, false},
        {"fewer surfaces than types", 3, 2, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapOnly m(64, 96);
        // Only the counts matter to the check, so zeros serve for both tables. Four bytes cover
        // the largest count among the cases.
        const uint8_t bytes[4] = {};
        TrnMapSetTileTypes(&m.map(), c.types, bytes);
        TrnMapSetTileSurfaces(&m.map(), c.surfaces, bytes);
        m.FillTileIds(0);
        m.SetTileId(c.x, c.y, c.id);
        EXPECT_EQ(TrnMapCheckTileIds(&m.map()), c.ok);
    }
}

TEST(TrnMap, VariantsAreReorderedFromChunkOrderIntoRows) {
    MapOnly m(64, 64);
    // Stored: chunk (cx, cy), its row r, byte b holds cx | cy << 1 | r << 2
    // with b in the top bit.
    std::vector<uint8_t> stored;
    // The fields do not overlap, since r reaches 31 and fills bits 2 to 6. Chunk (1, 0), row 3,
    // byte 7 is 1 | 12 | 128 = 141.
    for (uint32_t cy = 0; cy < 2; ++cy)
        for (uint32_t cx = 0; cx < 2; ++cx)
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t b = 0; b < 8; ++b)
                    stored.push_back(uint8_t(cx | cy << 1 | r << 2 | (b == 7) << 7));
    ASSERT_TRUE(TrnMapReadVariants(&m.map(), stored.data(), uint32_t(stored.size())));
    // The expected byte is rebuilt from its place in row order, 16 bytes to a row: y = 3, xb = 15
    // is chunk column 1, byte 7, and gives the same 141.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t xb = 0; xb < 16; ++xb)
            ASSERT_EQ(m.map().variants[y * 16 + xb],
                      uint8_t(xb / 8 | (y / 32) << 1 | (y % 32) << 2 | (xb % 8 == 7) << 7))
                << xb << "," << y;
    EXPECT_FALSE(TrnMapReadVariants(&m.map(), stored.data(), uint32_t(stored.size() - 1)));
}

TEST(TrnMap, ChunkBoundsTakeTheSharedEdgeSamples) {
    MapOnly m(64, 64);
    // Chunks are numbered row by row, so the low sample belongs to bounds 0 and 1 and the high one
    // to bounds 2. Chunk 3 touches neither and stays flat at 1.
    m.ShapeHeights([](uint32_t x, uint32_t y) {
        if (x == 32 && y == 10)
            return -500.0f;  // west edge of chunk (1, 0), east edge of chunk (0, 0)
        if (x == 20 && y == 63)
            return 900.0f;   // last row: repeated by the border row
        return 1.0f;
    });
    TrnMapUpdateAllChunkBounds(m.terrain.get());
    const TrnChunkBounds *b = m.map().bounds.Ptr();
    EXPECT_EQ(b[0].minZ, -500.0f);
    EXPECT_EQ(b[0].maxZ, 1.0f);
    EXPECT_EQ(b[1].minZ, -500.0f);
    EXPECT_EQ(b[2].maxZ, 900.0f);
    EXPECT_EQ(b[3].minZ, 1.0f);
    EXPECT_EQ(b[3].maxZ, 1.0f);
    // A sample shared with the chunk above also counts there.
    m.ShapeHeights([](uint32_t x, uint32_t y) { return x == 63 && y == 32 ? 7.0f : 0.0f; });
    // Updates chunk (1, 0) alone. Sample (63, 32) is in the first row of the chunk below, so only
    // the shared south edge can bring the 7 in.
    TrnMapUpdateChunkBounds(m.terrain.get(), MapTileRect{1, 0, 2, 1});
    EXPECT_EQ(b[1].maxZ, 7.0f);
    EXPECT_EQ(b[0].maxZ, 1.0f) << "chunks outside the rect keep their bounds";

    TrnChunkBox box;
    TrnMapGetChunkBox(m.terrain.get(), 1, 0, &box);
    EXPECT_EQ(box.x0, -6144.0f + 3072);
    EXPECT_EQ(box.x1, 0.0f);
    EXPECT_EQ(box.y1, 3072.0f);
    EXPECT_EQ(box.y0, 0.0f);
    EXPECT_EQ(box.minZ, 0.0f);
    EXPECT_EQ(box.maxZ, 7.0f);
}

TEST(TrnMap, IteratorsWalkTheGridsIncludingTheBorderSamples) {
    MapOnly m(64, 64);
    m.ShapeHeights(Height);
    // The largest value is 63 + 3 · 63 = 252, so no id wraps in its byte.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            m.SetTileId(x, y, uint8_t(x + 3 * y));
    MapTiledGridFillBorders(&m.map().tileIds, 64, 64);
    // The whole grid with both borders, a corner that crosses chunks and ends in the borders, and
    // a single column.
    for (MapTileRect rect : {MapTileRect{0, 0, 65, 65}, MapTileRect{30, 60, 65, 65}, MapTileRect{63, 0, 64, 3}}) {
        SCOPED_TRACE(testing::Message() << rect.x0 << "," << rect.y0 << " - " << rect.x1 << "," << rect.y1);
        MapGridIter heights;
        MapByteGridIter tiles;
        TrnMapHeightIterBegin(&heights, m.terrain.get(), rect);
        TrnMapTileIterBegin(&tiles, m.terrain.get(), rect);
        for (uint32_t y = rect.y0; y < rect.y1; ++y)
            for (uint32_t x = rect.x0; x < rect.x1; ++x) {
                ASSERT_TRUE(heights.current && tiles.current);
                ASSERT_EQ(heights.x, x);
                ASSERT_EQ(heights.y, y);
                float h;
                std::memcpy(&h, heights.current, sizeof h);
                // Samples at 64 repeat cell 63, so the expected coordinates are clamped.
                const uint32_t sx = x < 64 ? x : 63, sy = y < 64 ? y : 63;
                ASSERT_EQ(h, Height(sx, sy)) << x << "," << y;
                ASSERT_EQ(h, TerrainGetSample(m.terrain.get(), x, y));
                ASSERT_EQ(*tiles.current, uint8_t(sx + 3 * sy)) << x << "," << y;
                MapGridIterNext(&heights);
                MapByteGridIterNext(&tiles);
            }
        // The step past the last cell has to leave no current cell, so a caller can loop on the
        // pointer alone.
        EXPECT_EQ(heights.current, nullptr);
        EXPECT_EQ(tiles.current, nullptr);
    }
    MapGridIter empty;
    // Empty in x only; its four rows must still yield no cell, and stepping must report the end.
    TrnMapHeightIterBegin(&empty, m.terrain.get(), MapTileRect{5, 5, 5, 9});
    EXPECT_EQ(empty.current, nullptr);
    EXPECT_FALSE(MapGridIterNext(&empty));
}

TEST(TrnMap, CopyHeightsLeavesOutTheBorderSamples) {
    MapOnly m(64, 64);
    m.ShapeHeights(Height);
    uint32_t dims[2] = {};
    TArray<float> heights;
    TrnMapCopyHeights(m.terrain.get(), dims, &heights);
    EXPECT_EQ(dims[0], 64u);
    EXPECT_EQ(dims[1], 64u);
    // 64 × 64 = 4096 samples; with the borders there would be 65 × 65 = 4225.
    ASSERT_EQ(heights.Count(), 4096u);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(heights[y * 64 + x], Height(x, y));
    uint32_t got[2] = {};
    TerrainGetDims(m.terrain.get(), got);
    EXPECT_EQ(got[1], 64u);
    EXPECT_EQ(TerrainGetWorldRect(m.terrain.get()).x0, -6144.0f);
}

TEST(TrnMap, HeightsMoveBetweenChunkOrderAndRowOrder) {
    const uint32_t dims[2] = {96, 64};
    std::vector<float> chunks(96 * 64), rows(96 * 64), back(96 * 64);
    // Each sample holds its own index, exact in a float at this size, so a misplaced one tells
    // where it came from. The map is not square, which exposes a mix-up of width and height.
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i] = float(i);
    TrnHeightsToRows(dims, chunks.data(), rows.data());
    // Chunk (2, 1) is the fifth block of 1024; its row 3, column 4 is sample
    // (68, 35).
    EXPECT_EQ(rows[35 * 96 + 68], float(5 * 1024 + 3 * 32 + 4));
    EXPECT_EQ(rows[0 * 96 + 33], float(1024 + 1));
    TrnHeightsToChunks(dims, rows.data(), back.data());
    EXPECT_EQ(back, chunks);
}
