#include "engine/map/neighbours/mapnbterrain.h"

#include "base/rtl/rtlhandle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Tests change the settings in place and leave them so, for example noRoute or record, which is
// why the reset runs before and after.
class MapNbTerrainTest : public testing::Test {
protected:
    void SetUp() override { MapNbTerrainReset(); }
    void TearDown() override {
        // Checked before the reset, so that the count is what the test itself left behind.
        EXPECT_EQ(MapNbTerrainLiveObjects(), 0u);
        MapNbTerrainReset();
    }
};

// A plane with a different slope along x and y, so swapped axes or a flipped row order give wrong
// heights. At (192, 5952) it is 5 - 19.2 - 1190.4 = -1204.6.
float Tilted(float x, float y) {
    return 5.0f - 0.1f * x - 0.2f * y;
}

// A default terrain over (0, 0)-(width, height), shaped by f when given.
CTerrain *Make(float width, float height, const std::function<float(float, float)> &f) {
    CTerrain *t = TerrainCreateDefault(MapRect{0, 0, width, height}, 0);
    // An empty f leaves the default heights. A terrain that could not be made is returned as null,
    // unshaped.
    if (t && f)
        TrnTestShapeHeights(t, f);
    return t;
}

// Builds a chunk of a tag word followed by extra filler bytes: extra 5 gives 9 bytes in all.
std::vector<uint8_t> Tagged(uint32_t element, uint32_t extra) {
    std::vector<uint8_t> data(4 + extra, 0xAB);
    uint32_t tag = MAP_NB_CHUNK_TAG | element;
    memcpy(data.data(), &tag, 4);
    return data;
}

}  // namespace

TEST_F(MapNbTerrainTest, HeightsAreSampledOnTheVertexGridInTiles) {
    // 64 cells a side: two 32-cell blocks per row of samples, and the border.
    CTerrain *t = Make(6144, 6144, Tilted);
    MapTileRect all;
    TerrainGetVertexRectAll(&all, t);
    // Samples sit on both edges, so 64 cells of 96 units (6144) need 65 samples a side.
    EXPECT_EQ(all.x1, 65u);
    EXPECT_EQ(all.y1, 65u);
    MapGridIter it;
    // The rectangle straddles sample 32 in both directions, so the walk has to cross from block to
    // block. Its far edges are exclusive: 41 - 30 = 11 columns and 35 - 29 = 6 rows.
    TerrainTilesBegin(&it, t, MapTileRect{30, 29, 41, 35});
    uint32_t cells = 0;
    for (; it.current; MapGridIterNext(&it), ++cells) {
        float h;
        // The iterator hands out 32-bit cells that hold the bits of a float; copying the bytes
        // keeps them, where a cast would convert the number.
        memcpy(&h, it.current, 4);
        // Rows run south from the north edge.
        ASSERT_FLOAT_EQ(h, Tilted(float(it.x) * 96, 6144 - float(it.y) * 96)) << it.x << "," << it.y;
    }
    EXPECT_EQ(cells, 11u * 6u);

    // Level 1 takes every second sample, which leaves 33 of the 65 a side.
    std::vector<float> heights(33 * 33);
    uint32_t count = 0;
    EXPECT_EQ(TerrainGetVertices(t, all, 1, &all, heights.data(), &count), 33u * 33u);
    // Index 33 + 1 is row 1, column 1 of the thinned grid: sample (2, 2), 192 units from the west
    // and north edges. The last index is the south-east corner.
    EXPECT_FLOAT_EQ(heights[33 + 1], Tilted(192, 6144 - 192));
    EXPECT_FLOAT_EQ(heights[33 * 33 - 1], Tilted(6144, 0));
    TerrainDestroy(t);
}

TEST_F(MapNbTerrainTest, TilesAndTheirTypes) {
    CTerrain *t = Make(3072, 3072, nullptr);
    // Two tiles in a checkerboard: the type asked is the tile's surface code.
    TrnTestShapeTiles(t, {0, 1}, {8, 12}, [](uint32_t x, uint32_t y) { return uint8_t((x + y) % 2); });
    uint32_t count = 0;
    const uint32_t *surfaces = TerrainGetTileList(t, &count);
    ASSERT_EQ(count, 2u);
    // The list is indexed by tile id: id 0 has surface 8 and id 1 has surface 12.
    EXPECT_EQ(surfaces[0], 8u);
    EXPECT_EQ(surfaces[1], 12u);
    MapByteGridIter it;
    TerrainTileTypesBegin(&it, t, MapTileRect{0, 0, 10, 10});
    uint32_t cells = 0;
    // The iterator yields the tile id, 0 or 1, and not the surface code that the list holds for
    // it.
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

TEST_F(MapNbTerrainTest, PathImportsAndBloatsCheckTheTagWord) {
    // One row for each kind of chunk; a null bloat skips the append checks.
    struct {
        uint32_t element;
        bool (*import)(const std::vector<uint8_t> &);
        uint32_t (*bloat)(const std::vector<uint8_t> &, TArray<uint8_t> *);
    } cases[] = {
        {MAP_ELEMENT_PATH,
         [](const std::vector<uint8_t> &d) {
             // The result is destroyed whether or not the import worked, so both destroy calls
             // have to take null. Afterwards the pointer is only compared, not followed.
             CPath *p = PathImport(nullptr, uint32_t(d.size()), d.data(), nullptr);
             PathDestroy(p);
             return p != nullptr;
         },
         [](const std::vector<uint8_t> &d, TArray<uint8_t> *out) {
             return PathBloat(3, nullptr, 0, uint32_t(d.size()), d.data(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, out);
         }},
        {MAP_ELEMENT_PATH_ENGINE,
         [](const std::vector<uint8_t> &d) {
             CPathEngine *e = PathEngineImport(uint32_t(d.size()), d.data());
             PathEngineDestroy(e);
             return e != nullptr;
         },
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        // The second chunk differs from the good one in its element alone; the third ends after 3
        // bytes, inside the tag word.
        std::vector<uint8_t> good = Tagged(c.element, 5), other = Tagged(c.element + 1, 5), shorter(good.begin(),
                                                                                                   good.begin() + 3);
        EXPECT_TRUE(c.import(good));
        EXPECT_FALSE(c.import(other));
        EXPECT_FALSE(c.import(shorter));
        if (c.bloat) {
            TArray<uint8_t> out;
            out.Add(7);  // bloats append
            EXPECT_EQ(c.bloat(good, &out), 1u);
            ASSERT_EQ(out.Count(), 1 + good.size());
            EXPECT_EQ(memcmp(out.Ptr() + 1, good.data(), good.size()), 0);
            // A refused chunk must leave the output at its 1 + 9 bytes.
            EXPECT_EQ(c.bloat(other, &out), 0u);
            EXPECT_EQ(out.Count(), 1 + good.size());
        }
        // With the switch on even a good chunk fails. It is turned off again here because the next
        // row expects working imports.
        MapNbTerrainGetSettings().failImports = true;
        EXPECT_FALSE(c.import(good));
        MapNbTerrainGetSettings().failImports = false;
    }
}

TEST_F(MapNbTerrainTest, WalksStopShortOfObstaclesAndHoles) {
    auto &s = MapNbTerrainGetSettings();
    // A circle around (100, 0) of radius 10, and a hole over x 0 to 40 and y 50 to 90.
    s.obstacles = {{100, 0, 10}};
    s.holes = {{0, 50, 40, 90}};
    CPath *path = PathCreate(nullptr, 0, nullptr);
    struct {
        MapPoint start;
        MathVec2 direction;
        float length;
        uint32_t count;
        float x, y;
    } cases[] = {
        {{0, 0, 0}, {1, 0}, 200, 1, 89.99f, 0},  // obstacle edge at 90
        {{0, 0, 0}, {1, 0}, 50, 1, 50, 0},       // short of it
        {{20, 0, 0}, {0, 1}, 200, 1, 20, 49.99f},
        {{20, 60, 0}, {0, 1}, 10, 0, 0, 0},  // starts in a hole
        {{100, 0, 0}, {1, 0}, 50, 1, 100, 0},  // inside an obstacle: no step
    };
    for (const auto &c : cases) {
        MapPathPoint points[4];
        // Starts at a value no case expects, so a walk that fails to write the count is noticed.
        uint32_t count = 9;
        PathWalk(path, c.start, c.direction, c.length, 0, 4, &count, points);
        // A start in a hole gives no point at all, while a start inside an obstacle gives one
        // point, the start itself.
        ASSERT_EQ(count, c.count);
        if (count) {
            // The walk stops 0.01 before the edge (100 - 10 - 0.01 = 89.99). The tolerance is
            // smaller than that gap, so stopping right on the edge would fail.
            EXPECT_NEAR(points[0].x, c.x, 1e-3f);
            EXPECT_NEAR(points[0].y, c.y, 1e-3f);
        }
    }
    // x 95 lies inside the circle, which spans 90 to 110. An obstacle only blocks walking there,
    // but a hole takes the point off the path altogether.
    EXPECT_FALSE(PathIsPointWalkable(path, nullptr, MapPoint{95, 0, 0}));
    EXPECT_TRUE(PathIsPointOnPath(path, MapPoint{95, 0, 0}));
    EXPECT_FALSE(PathIsPointOnPath(path, MapPoint{20, 60, 0}));
    // Obstacle times: a circle of radius 5 moving at 2 units a second.
    const MapRect wide{-1000, -1000, 1000, 1000};
    // Contact is when the centres are 10 + 5 = 15 apart. From x 0 that is 85 units away, and 85 /
    // 2 = 42.5 seconds; from x 88 the gap of 12 is already closer. INFINITY means no contact.
    struct {
        MapPoint from;
        MathVec2 velocity;
        MapRect bounds;
        float seconds;
    } times[] = {
        {{0, 0, 0}, {2, 0}, wide, 42.5f},                        // 85 units to contact
        {{0, 0, 0}, {-2, 0}, wide, INFINITY},                    // moving away
        {{0, 0, 0}, {2, 0}, {-1000, -1000, 80, 1000}, INFINITY},  // obstacle outside the bounds
        {{88, 0, 0}, {2, 0}, wide, 0},                           // already touching, moving in
        {{88, 0, 0}, {-2, 0}, wide, INFINITY},                   // touching, moving out
        {{0, 0, 0}, {0, 0}, wide, INFINITY},                     // standing
    };
    for (const auto &c : times) {
        MathVec2 centre{};
        float radius = 0;
        EXPECT_EQ(PathGetObstacle(path, nullptr, c.from, c.velocity, 5, c.bounds, &centre, &radius), c.seconds)
            << c.from.x << " " << c.velocity.x;
        if (std::isfinite(c.seconds)) {
            // The radius handed back is the obstacle's own, without the mover's 5 added.
            EXPECT_EQ(radius, 10.0f);
            EXPECT_EQ(centre.x, 100.0f);
        }
    }
    PathDestroy(path);
}

TEST_F(MapNbTerrainTest, RoutesFollowTheFactorBothWays) {
    auto &s = MapNbTerrainGetSettings();
    CPath *path = PathCreate(nullptr, 0, nullptr);
    // Adds up the legs from a through the returned points, which do not include the start. A route
    // that was found must end exactly on b, plane included; no route gives a sum of 0.
    auto length = [&](MapPoint a, MapPoint b, float limit, uint32_t *count) {
        MapPathPoint points[20];
        PathFindRoute(path, a, b, limit, 20, count, points);
        float sum = 0, x = a.x, y = a.y;
        for (uint32_t i = 0; i < *count; ++i) {
            sum += std::hypot(points[i].x - x, points[i].y - y);
            x = points[i].x, y = points[i].y;
        }
        if (*count) {
            EXPECT_EQ(points[*count - 1].x, b.x);
            EXPECT_EQ(points[*count - 1].y, b.y);
            EXPECT_EQ(points[*count - 1].plane, b.plane);
        }
        return sum;
    };
    const MapPoint a{0, 0, 0}, b{300, 400, 2};
    uint32_t count;
    // A 3-4-5 triangle: 300 by 400 is 500 in a straight line, so the end point alone is enough.
    EXPECT_FLOAT_EQ(length(a, b, 1000, &count), 500);
    EXPECT_EQ(count, 1u);
    // The factor stretches the route to 500 * 1.5 = 750 by way of one extra point.
    s.pathFactor = 1.5f;
    EXPECT_NEAR(length(a, b, 1000, &count), 750, 1e-2f);
    EXPECT_EQ(count, 2u);
    EXPECT_NEAR(length(MapPoint{b.x, b.y, 0}, MapPoint{a.x, a.y, 2}, 1000, &count), 750, 1e-2f);
    // The limit applies to the stretched length: 750 is over 700, although the straight 500 would
    // fit.
    length(a, b, 700, &count);  // longer than the search limit
    EXPECT_EQ(count, 0u);
    // The limit of 1000 would be enough here, so it is the switch alone that empties the route.
    s.noRoute = true;
    length(a, b, 1000, &count);
    EXPECT_EQ(count, 0u);
    PathDestroy(path);
}

TEST_F(MapNbTerrainTest, CallsAreRecordedWhileRecording) {
    CTerrain *t = Make(3072, 3072, nullptr);
    TerrainShowOverview(t, 1);
    CPath *path = PathCreate(nullptr, 0, nullptr);
    PathPlaneDisable(path, 3);
    // The overview call after this line must not show up in the list. Making the terrain adds no
    // entry either, so the list starts with the first overview call.
    MapNbTerrainGetSettings().record = false;
    TerrainShowOverview(t, 0);
    std::vector<std::string> want = {"TerrainShowOverview 1", "PathCreate 0", "PathPlaneDisable 3"};
    EXPECT_EQ(MapNbTerrainRecords(), want);
    uint32_t prop, layer;
    // Round trip: the plane made from prop 4 and layer 0 has to split into the same two numbers.
    PathGetProp(path, PathGetPlane(path, 4, 0), &prop, &layer);
    EXPECT_EQ(prop, 4u);
    EXPECT_EQ(layer, 0u);
    PathDestroy(path);
    TerrainDestroy(t);
}

// The overview switch keeps its state in the terrain's texturing record.
TEST_F(MapNbTerrainTest, OverviewSwitchWritesTheTerrainsRecord) {
    CTerrain *t = Make(3072, 3072, nullptr);
    TerrainShowOverview(t, 1);
    EXPECT_EQ(t->tex.m_displayMode, 1u);
    // Switching on first makes this check count, since the field now has to be written back to 0.
    TerrainShowOverview(t, 0);
    EXPECT_EQ(t->tex.m_displayMode, 0u);
    TerrainDestroy(t);
}
