/*
 * Tests the path element's entry points on small hand-made data, from creation and loading to
 * queries, plane closing and the walkable-tile map. Most tests build bloated bytes with one
 * helper, load them with another, query the resulting path and destroy it before they end. The
 * fixture gives each test its own log queue, so a test can check which lines a query logged as
 * well as what it answered. The tile map test differs: it installs a current map first, because
 * that call takes its rectangle from the current map and not from the path.
 */
#include "engine/map/path/pathapi.h"

#include "base/rtl/rtllog.h"
#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/testsupport/mapquerytest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Words of differing widths show the zero padding when the guid is printed in the log line checked
// below.
const uint32_t GUID[4] = {1, 2, 0xABCDEF, 0xFFFFFFFF};

// A ground of (0, 0)-(1000, 1000) with an obstacle at (500, 500) and three
// prop planes: layers 0 and 1 of prop 5, layer 0 of prop 7.
std::vector<uint8_t> Data(uint8_t differs = 0) {
    PathwData data;
    data.startPoints = {{500, 500}};
    data.maps = {PathwMapFromTrapezoids({PathwBox(0, 0, 1000, 1000)}), PathwMapFromTrapezoids({PathwBox(0, 0, 10, 10)}),
                 PathwMapFromTrapezoids({PathwBox(0, 0, 10, 10)}), PathwMapFromTrapezoids({PathwBox(0, 0, 10, 10)})};
    // One entry per plane. A repeated prop gets the next layer, so planes 1, 2 and 3 become (5,
    // 0), (5, 1) and (7, 0).
    data.propTable = {0, 5, 5, 7};
    const PathObstacleInput obstacle{500, 500, 50};
    TArray<uint8_t> grid;
    PathObstacleBuildWrite(MapRect{0, 0, 1000, 1000}, &obstacle, 1, &grid);
    data.obstacles.assign(grid.Ptr(), grid.Ptr() + grid.Count());
    data.differs = differs;
    return PathwBloated(data);
}

// The caller owns the returned path and must destroy it.
CPath *Load(const std::vector<uint8_t> &bytes) {
    return PathLoad(GUID, uint32_t(bytes.size()), bytes.data(), nullptr);
}

class PathApiTest : public ::testing::Test {
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(m_log); }
    // Reading drains the queue, so a second call returns just the lines logged since the first.
    // Each character is narrowed to a char, which suits the plain ASCII messages compared here.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity = 0;
        while (const char16_t *line = LogQueueRead(m_log, &severity)) {
            std::string s;
            for (const char16_t *c = line; *c; ++c)
                s += char(*c);
            out.push_back(s);
        }
        return out;
    }
    HLogQueue m_log = nullptr;
};

TEST_F(PathApiTest, ACreatedPathFindsNothing) {
    const MathVec2 start{0, 0};
    CPath *path = PathCreate(GUID, 1, &start);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->staticData->startPoints.Count(), 1u);
    EXPECT_EQ(path->staticData->guid[2], 0xABCDEFu);
    MapPathPoint points[4];
    // Starts at a non-zero value, so the 0 expected below proves that the search wrote the count.
    uint32_t count = 9;
    PathFindPath(path, MapPoint{0, 0, 0}, MapPoint{10, 10, 0}, 1000, 4, &count, points);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(PathIsPointOnMap(path, MapPoint{0, 0, 0}));
    // With no trapezoid under the point the answer is false before the obstacles are consulted.
    EXPECT_FALSE(PathIsPointFree(path, MapRect{-10, -10, 10, 10}, MapPoint{0, 0, 0}));
    EXPECT_EQ(PathFindPlane(path, 0, 0), 0u);
    EXPECT_TRUE(PathDataMatches(path));
    int32_t prop = 0, layer = 0;
    // Plane 0 is missing from this path too, yet it is answered without a log line, unlike other
    // unknown planes.
    PathGetProp(path, 0, &prop, &layer);
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    EXPECT_TRUE(Lines().empty());
    // No path maps: no debug model.
    PathToggleDebugModel(path, 0xFFFFFFFF);
    EXPECT_EQ(path->debugModel, nullptr);
    TArray<HGrModel> models;
    PathAddDebugModel(path, &models);
    EXPECT_EQ(models.Count(), 0u);
    PathDestroy(path);
}

// A null payload with a length is the caller's fault.
TEST_F(PathApiTest, LoadAndBloatRefuseANullPayloadWithALength) {
    EXPECT_DEATH(PathLoad(GUID, 4, nullptr, nullptr), "bloatData \\|\\| !bloatDataLength");
    TArray<uint8_t> out;
    // The params are null as well, but the payload assertion comes first, so its message is the
    // one that appears.
    EXPECT_DEATH(PathBloat(3, nullptr, 0, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &out),
                 "stripData \\|\\| !stripDataLength");
}

TEST_F(PathApiTest, PlanesMapToPropLayersAndBack) {
    CPath *path = Load(Data());
    ASSERT_NE(path, nullptr);
    struct Case {
        uint32_t prop, layer, plane;
    };
    // The last three pairs are not in the table and give 0, the same value as the ground plane, so
    // 0 also means not found.
    const Case cases[] = {{5, 0, 1}, {5, 1, 2}, {7, 0, 3}, {7, 1, 0}, {6, 0, 0}, {0, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(PathFindPlane(path, c.prop, c.layer), c.plane) << c.prop << " " << c.layer;
    struct Back {
        uint32_t plane;
        int32_t prop, layer;
    };
    const Back backs[] = {{0, -1, -1}, {1, 5, 0}, {2, 5, 1}, {3, 7, 0}};
    for (const Back &b : backs) {
        int32_t prop = 0, layer = 0;
        PathGetProp(path, b.plane, &prop, &layer);
        EXPECT_EQ(prop, b.prop) << b.plane;
        EXPECT_EQ(layer, b.layer) << b.plane;
    }
    EXPECT_TRUE(Lines().empty());

    // A plane the data does not have: both lines, then the ground's answer.
    int32_t prop = 0, layer = 0;
    // The data has planes 0 to 3, so 4 is the first index out of range.
    PathGetProp(path, 4, &prop, &layer);
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"PathGetProp: Map=4 (guid=00000001-00000002-00abcdef-ffffffff)",
                                                 "PathGetProp: mission=0 map=4"}));
    PathDestroy(path);
}

TEST_F(PathApiTest, PlanesCloseAndOpen) {
    CPath *path = Load(Data());
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->planeFlags.Count(), 4u);
    PathClosePlane(path, 2);
    EXPECT_EQ(path->planeFlags[2], PATH_PLANE_CLOSED);
    // Closing sets a flag and keeps no count: a single open below undoes both closes.
    PathClosePlane(path, 2);
    EXPECT_EQ(path->planeFlags[2], PATH_PLANE_CLOSED);
    EXPECT_EQ(path->planeFlags[1], 0u);
    PathOpenPlane(path, 2);
    EXPECT_EQ(path->planeFlags[2], 0u);
    // The index equals the plane count, the smallest value the range assertion rejects.
    EXPECT_DEATH(PathClosePlane(path, 4), "index < m_count");
    PathDestroy(path);
}

TEST_F(PathApiTest, PointsAreFreeOnTheWalkableAreaOutsideObstacles) {
    CPath *path = Load(Data());
    ASSERT_NE(path, nullptr);
    const MapRect rect{0, 0, 1000, 1000};
    struct Case {
        MapPoint p;
        bool free, onMap;
    };
    // The obstacle has radius 50 about (500, 500): 549 is 49 away and blocked, 551 is 51 away and
    // free. At 1020 no trapezoid holds the point, so it is not free, but the buffered lookup still
    // counts it as on the map.
    const Case cases[] = {
        {{100, 100, 0}, true, true},
        {{500, 500, 0}, false, true},   // in the obstacle
        {{549, 500, 0}, false, true},
        {{551, 500, 0}, true, true},
        {{1000, 500, 0}, true, true},   // on the edge
        {{1020, 500, 0}, false, true},  // within the lookup's 50 units
        {{1100, 500, 0}, false, false},
        {{5, 5, 1}, true, true},        // a prop plane
        {{5, 5, 9}, false, false},      // no such plane
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.plane);
        EXPECT_EQ(PathIsPointFree(path, rect, c.p), c.free);
        EXPECT_EQ(PathIsPointOnMap(path, c.p), c.onMap);
    }
    // The obstacle ray reads the loaded grid.
    MathVec2 centre{};
    float radius = 0;
    // The centre is 100 away; taking off the obstacle's 50 and the mover's 10 leaves 40.
    EXPECT_FLOAT_EQ(PathObstacleRay(path, rect, MapPoint{400, 500, 0}, MathVec2{1, 0}, 10, rect, &centre, &radius),
                    40.0f);
    EXPECT_EQ(centre.x, 500.0f);
    EXPECT_EQ(radius, 50.0f);
    // Here the centre is 45 away, less than the combined radius of 60, so the mover already
    // touches the obstacle and the distance is 0.
    EXPECT_EQ(PathObstacleRay(path, rect, MapPoint{455, 500, 0}, MathVec2{1, 0}, 10, rect, &centre, &radius), 0.0f);
    PathDestroy(path);
}

TEST_F(PathApiTest, DataMatchesUnlessTheLoadFoundItDiffers) {
    CPath *same = Load(Data(0));
    CPath *differs = Load(Data(1));
    ASSERT_NE(same, nullptr);
    ASSERT_NE(differs, nullptr);
    EXPECT_TRUE(PathDataMatches(same));
    EXPECT_FALSE(PathDataMatches(differs));
    PathDestroy(same);
    PathDestroy(differs);
}

// The walkable-tile map of the current map: 1 where no ground trapezoid
// covers a 96-unit tile, counted from the rectangle's top-left corner.
TEST_F(PathApiTest, TileMapClearsTheTilesTheGroundCovers) {
    CMapTestCurrent current;
    CMapData *map = current.Install(MapRect{-3072, -3072, 3072, 3072});
    MapTestPath path;
    // The first hole is the left half, 3072 / 96 = 32 columns; the second is a strip four tiles
    // high along the bottom of the right half.
    path.holes = {MapRect{-3072, -3072, 0, 3072}, MapRect{0, -3072, 3072, -3072 + 96 * 4}};
    ASSERT_TRUE(MapTestSetPath(path, map));
    uint32_t dims[2] = {0, 0};
    TArray<uint8_t> tiles;
    PathBuildTileMap(map->path, dims, &tiles);
    // Each side is 6144 units, and 6144 / 96 = 64 tiles.
    ASSERT_EQ(dims[0], 64u);
    ASSERT_EQ(dims[1], 64u);
    ASSERT_EQ(tiles.Count(), 64u * 64u);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // Row 0 lies at the top, at y = 3072, so the bottom strip falls in rows 60 to 63.
            const uint8_t want = x < 32 || y >= 60 ? 1 : 0;
            ASSERT_EQ(tiles[y * 64 + x], want) << x << "," << y;
        }
    }
}

}  // namespace
