#include "engine/map/terrain/terrain.h"

#include "base/rtl/rtlhandle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

float Tilted(float x, float y) {
    return 5.0f - 0.1f * x - 0.2f * y;
}

// A default terrain over (0, 0)-(width, height), shaped by f when given.
CTerrain *Make(float width, float height, const std::function<float(float, float)> &f) {
    CTerrain *t = TerrainCreateDefault(MapRect{0, 0, width, height}, 0);
    if (t && f)
        TrnTestShapeHeights(t, f);
    return t;
}

}  // namespace

TEST(TerrainAccessTest, HeightsAreSampledOnTheVertexGridInTiles) {
    // 64 cells a side: two 32-cell blocks per row of samples, and the border.
    CTerrain *t = Make(6144, 6144, Tilted);
    MapTileRect all;
    TerrainGetVertexRectAll(&all, t);
    EXPECT_EQ(all.x1, 65u);
    EXPECT_EQ(all.y1, 65u);
    MapGridIter it;
    TerrainTilesBegin(&it, t, MapTileRect{30, 29, 41, 35});
    uint32_t cells = 0;
    for (; it.current; MapGridIterNext(&it), ++cells) {
        float h;
        memcpy(&h, it.current, 4);
        // Rows run south from the north edge.
        ASSERT_FLOAT_EQ(h, Tilted(float(it.x) * 96, 6144 - float(it.y) * 96)) << it.x << "," << it.y;
    }
    EXPECT_EQ(cells, 11u * 6u);

    std::vector<float> heights(33 * 33);
    uint32_t count = 0;
    EXPECT_EQ(TerrainGetVertices(t, all, 1, &all, heights.data(), &count), 33u * 33u);
    EXPECT_FLOAT_EQ(heights[33 + 1], Tilted(192, 6144 - 192));
    EXPECT_FLOAT_EQ(heights[33 * 33 - 1], Tilted(6144, 0));
    TerrainDestroy(t);
}

TEST(TerrainAccessTest, TilesAndTheirTypes) {
    CTerrain *t = Make(3072, 3072, nullptr);
    // Two tiles in a checkerboard: the type asked is the tile's surface code.
    TrnTestShapeTiles(t, {0, 1}, {8, 12}, [](uint32_t x, uint32_t y) { return uint8_t((x + y) % 2); });
    uint32_t count = 0;
    const uint32_t *surfaces = TerrainGetTileList(t, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(surfaces[0], 8u);
    EXPECT_EQ(surfaces[1], 12u);
    MapByteGridIter it;
    TerrainTileTypesBegin(&it, t, MapTileRect{0, 0, 10, 10});
    uint32_t cells = 0;
    for (; it.current; MapByteGridIterNext(&it), ++cells)
        EXPECT_EQ(*it.current, (it.x + it.y) % 2) << it.x << "," << it.y;
    EXPECT_EQ(cells, 100u);
    // The default terrain is lit fully.
    const uint32_t coord[2] = {1, 1};
    uint8_t colour[4] = {};
    TerrainGetLightColor(t, coord, colour);
    EXPECT_EQ(colour[0], 255u);
    EXPECT_EQ(colour[3], 255u);
    TerrainDestroy(t);
}

// The overview switch keeps its state in the terrain's texturing record.
TEST(TerrainAccessTest, OverviewSwitchWritesTheTerrainsRecord) {
    CTerrain *t = Make(3072, 3072, nullptr);
    TerrainShowOverview(t, 1);
    EXPECT_EQ(t->tex.m_displayMode, 1u);
    TerrainShowOverview(t, 0);
    EXPECT_EQ(t->tex.m_displayMode, 0u);
    TerrainDestroy(t);
}
