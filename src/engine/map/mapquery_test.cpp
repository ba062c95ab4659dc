#include "engine/map/mapint.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/map/zones/znint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr MapRect RECT{-3072, -3072, 3072, 3072};

// The map's path over the whole rectangle with map indices 1 to count on
// layer 0 of props 0 to count - 1.
void PropPlanes(CMapData *map, uint16_t count) {
    MapTestPath path;
    for (uint16_t i = 0; i < count; ++i)
        path.planes.push_back(MapTestPathPlane{i, RECT});
    ASSERT_TRUE(MapTestSetPath(path, map));
}

// The stand-ins start from their defaults in every test; the map is made by
// each test after it set what the stand-ins should hold.
class MapQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        current.Remove();
        LogQueueDestroy(log);
        EXPECT_EQ(ZonesLiveCount(), 0u);
    }
    CMapData *Install() { return current.Install(RECT); }
    std::vector<std::string> LogLines() { return MdlTestLogLines(log); }

    CMapTestCurrent current;
    HLogQueue log = nullptr;
};

TEST_F(MapQueryTest, IdentityAndExtentComeFromTheCurrentMap) {
    EXPECT_FALSE(MapIsLoaded());
    CMapData *map = Install();
    EXPECT_TRUE(MapIsLoaded());
    MapSetId(77);
    EXPECT_EQ(map->mapId, 77u);
    EXPECT_EQ(MapGetId(), 77u);
    MapRect r{};
    EXPECT_EQ(MapGetRect(&r), &r);
    EXPECT_EQ(r.x0, RECT.x0);
    EXPECT_EQ(r.y1, RECT.y1);
    MathVec2 grid{};
    MapGetGridSize(&grid, 0);
    EXPECT_EQ(grid.x, 3072.0f);
    EXPECT_EQ(grid.y, 3072.0f);
    MapGetGridSize(&grid, 1);
    EXPECT_EQ(grid.x, 96.0f);
    EXPECT_EQ(grid.y, 96.0f);
    current.Remove();
    EXPECT_FALSE(MapIsLoaded());
}

TEST_F(MapQueryTest, StartDataIsTheMissionRecords) {
    CMapData *map = Install();
    map->mission.eye = MathVec3{1, 2, 3};
    map->mission.target = MathVec3{4, 5, 6};
    map->mission.points[1] = {MapStartPoint{10, 20, 0.5f, 9}};
    MathVec3 eye{}, target{};
    MapGetStartView(&eye, &target);
    EXPECT_EQ(eye.z, 3.0f);
    EXPECT_EQ(target.x, 4.0f);
    EXPECT_EQ(MapGetStartPointCount(1), 1u);
    EXPECT_EQ(MapGetStartPointCount(0), 0u);
    ASSERT_NE(MapGetStartPoint(1, 0), nullptr);
    EXPECT_EQ(MapGetStartPoint(1, 0)->value, 9u);
    EXPECT_EQ(MapGetStartPoint(1, 1), nullptr);
}

// The height falls by one per unit eastwards and by two per unit southwards,
// so any answered altitude tells where the terrain was asked.
float Slope(float x, float y) {
    return -(x + 2 * y) / 8;
}


TEST_F(MapQueryTest, PointsOnTheEdgeAreAnsweredInPlaceAndPointsBeyondAreMovedInside) {
    Install();
    MapTestShapeTerrain(Slope);
    struct Case {
        float x, y;
        float askedX, askedY;  // where the terrain is asked
        bool logged;
    };
    const Case cases[] = {
        {3072, -3072, 3072, -3072, false},  // corners are on the map
        {-3072, 3072, -3072, 3072, false},
        {3072.5f, 0, 3071, 0, true},  // beyond: at least one unit inside
        {-5000, 9000, -3071, 3071, true},
        {100, -3073, 100, -3071, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        LogLines();
        float altitude = 1;
        MathVec3 normal{};
        EXPECT_TRUE(MapQueryAltitude(MapPoint{c.x, c.y, 0}, -10000, &altitude, &normal));
        // The terrain's own answer there: the highest ground within its
        // smallest circle.
        float asked = 0;
        ASSERT_TRUE(TerrainQueryAltitude(MapGetCurrent()->terrain, MathCircle{c.askedX, c.askedY, 0}, &asked, nullptr));
        EXPECT_EQ(altitude, asked);
        EXPECT_NEAR(altitude, Slope(c.askedX, c.askedY), 0.3f);
        const std::vector<std::string> lines = LogLines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("MapQueryAltitude() invalid params point=(", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("mapRect=(-3072.000000,-3072.000000,3072.000000,3072.000000)"),
                      std::string::npos)
                << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(MapQueryTest, PropPlaneAltitudeAsksThePlanesPropLayerAndNeedsItsAnswer) {
    CMapData *map = Install();
    MapwPropsInstall(map, 2);
    PropPlanes(map, 2);
    MapTestShapeTerrain([](float, float) { return -50.0f; });
    const uint32_t plane = PathFindPlane(map->path, 1, 0);
    ASSERT_EQ(plane, 2u);

    // The terrain answered, but the plane's prop did not: no altitude.
    float altitude = 0;
    MathVec3 normal{1, 1, 1};
    EXPECT_FALSE(MapQueryAltitude(MapPoint{10, 20, plane}, -1000, &altitude, &normal));
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_EQ(MapGetAltitude(MapPoint{10, 20, plane}, -1000), 0.0f);
    // Without an altitude output the props are not asked.
    EXPECT_TRUE(MapQueryAltitude(MapPoint{10, 20, plane}, -1000, nullptr, &normal));

    EXPECT_EQ(MapGetAltitude(MapPoint{10, 20, 0}, -1000), -50.0f);
    EXPECT_EQ(MapGetTerrainAltitude(MathVec2{10, 20}, -1000), -50.0f);
}

TEST_F(MapQueryTest, GroundNormalOnAPropPlaneIsUp) {
    CMapData *map = Install();
    MapwPropsInstall(map, 2);
    PropPlanes(map, 2);
    MapTestShapeTerrain([](float, float) { return -50.0f; });
    const uint32_t plane = PathFindPlane(map->path, 1, 0);
    MathVec3 normal{};
    MapGetGroundNormal(MapPoint{10, 20, plane}, -1000, &normal);
    EXPECT_EQ(normal.z, -1.0f);
}

// The path engine has no library, so no mesh: the terrain answers.
TEST_F(MapQueryTest, ThePathEngineHasNoMeshAndTheTerrainAnswers) {
    CMapData *map = Install();
    ASSERT_NE(map->pathEngine, nullptr);
    EXPECT_FALSE(PathEngineHasMesh(map->pathEngine));
    float altitude = 0;
    MathVec3 normal{};
    EXPECT_TRUE(MapQueryAltitude(MapPoint{10, 10, 0}, -1000, &altitude, &normal));
    EXPECT_EQ(altitude, -100.0f);
    EXPECT_EQ(MapGetTerrainAltitude(MathVec2{10, 10}, -1000), -100.0f);
}

TEST_F(MapQueryTest, TerrainSurfaceIsTheTileTypeCodeOrFour) {
    struct Case {
        uint32_t type, code;
    };
    const Case cases[] = {{0, 4}, {0x3C, 0x3C}, {0x14, 0x14}, {0xC3, 4}, {0xFF, 0x3C}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Install();
        MapTestSetTerrainSurface(uint8_t(c.type));
        EXPECT_EQ(MapGetSurfaceType(MapPoint{10, 10, 0}), c.code);
    }
}

// A thin wall at x 0.3 from y -100 to 100 stands between the two sides: a
// search goes round it, so a straight answer shows none was made.
TEST_F(MapQueryTest, SameSidePointsNeverSearchAndDistanceIsSymmetric) {
    CMapData *map = Install();
    MapTestPath path;
    path.holes = {MapRect{0.3f, -100, 0.3f, 100}};
    ASSERT_TRUE(MapTestSetPath(path, map));
    struct Case {
        MapPoint a, b;
        bool straightOnly;
        bool searches;
    };
    const uint32_t plane = 0;
    const Case cases[] = {
        {{0, 0, plane}, {0.6f, 0.8f, plane}, false, false},  // exactly 1.0 apart
        {{0, 0, plane}, {0.5f, 0.5f, plane}, false, false},
        {{0, 0, plane}, {300, 400, plane}, true, false},
        {{0, 0, plane}, {300, 400, plane}, false, true},
        {{0, 0, plane}, {0.6f, 0.9f, plane}, false, true},
        {{0, 7, plane}, {500, 7, plane}, false, true},  // same y: still one order
        {{0, 0, plane}, {0.5f, 0.5f, plane + 1}, false, true},  // another plane: none there
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y << " straight " << c.straightOnly);
        const float ab = MapGetPathDistance(c.a, c.b, 10000, c.straightOnly);
        const float ba = MapGetPathDistance(c.b, c.a, 10000, c.straightOnly);
        EXPECT_EQ(ab, ba);
        const float straight = std::hypot(c.b.x - c.a.x, c.b.y - c.a.y);
        if (c.searches)
            EXPECT_GT(ab, straight + 1.0f);
        else
            EXPECT_FLOAT_EQ(ab, straight);
    }
}

TEST_F(MapQueryTest, PathDistanceIsCappedAtMaximumPlusOne) {
    CMapData *map = Install();
    const MapPoint a{0, 0, 0}, b{300, 400, 0};
    EXPECT_FLOAT_EQ(MapGetPathDistance(a, b, 10000, false), 500.0f);
    EXPECT_EQ(MapGetPathDistance(a, b, 100, false), 101.0f);
    EXPECT_EQ(MapGetPathDistance(a, b, 100, true), 101.0f);
    // The goal in a hole far from its edge: no route.
    MapTestPath path;
    path.holes = {MapRect{0, 200, 600, 600}};
    ASSERT_TRUE(MapTestSetPath(path, map));
    EXPECT_EQ(MapGetPathDistance(a, b, 10000, false), 10001.0f);
}

TEST_F(MapQueryTest, FindPathWalksStraightWhenItCanAndSearchesOtherwise) {
    CMapData *map = Install();
    MapPathPoint points[16] = {};
    uint32_t count = 0;
    const MapPoint from{0, 0, 0};

    // The same spot: the target alone.
    MapFindPath(from, MapPoint{0, 0.0001f, 0}, 1000, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].y, 0.0001f);

    // Open ground: one walk that ends exactly on the target.
    const MapPoint to{300, 400, 0};
    MapFindPath(from, to, 1000, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 300.0f);
    EXPECT_EQ(points[0].y, 400.0f);

    // A target inside an obstacle is not free: the search answers, and it
    // does not look at obstacles.
    MapTestPath blocked;
    blocked.obstacles = {PathObstacleInput{300, 400, 20}};
    ASSERT_TRUE(MapTestSetPath(blocked, map));
    EXPECT_FALSE(MapIsPointWalkable(to));
    MapFindPath(from, to, 1000, 16, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(points[count - 1].x, 300.0f);

    // A hole across the line stops the walk short; the search goes around.
    MapTestPath wall;
    wall.holes = {MapRect{-100, 150, 250, 250}};
    ASSERT_TRUE(MapTestSetPath(wall, map));
    MapFindPath(from, to, 2000, 16, &count, points);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(points[count - 1].x, 300.0f);
    EXPECT_EQ(points[count - 1].y, 400.0f);
}

TEST_F(MapQueryTest, PathWalkOfNoLengthIsTheStartAlone) {
    Install();
    MapPathPoint points[8] = {};
    uint32_t count = 0;
    MapPathWalk(MapPoint{5, 6, 0}, MathVec2{0, 0}, 0, 8, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 5.0f);
    EXPECT_EQ(points[0].y, 6.0f);
    MapPathWalk(MapPoint{5, 6, 0}, MathVec2{30, 40}, 0, 8, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_LE(count, 8u);
    // Walked the vector's length and half a unit more.
    EXPECT_NEAR(points[count - 1].x, 5 + 0.6f * 50.5f, 0.01f);
}

TEST_F(MapQueryTest, PropPathPlanesAreSwitchedByPropId) {
    CMapData *map = Install();
    MapwPropsInstall(map, 1, {{42, 0}});
    PropPlanes(map, 1);
    const uint32_t plane = PathFindPlane(map->path, 0, 0);
    ASSERT_EQ(plane, 1u);
    MapSetPropPathEnabled(7, 0, false);  // no such prop
    EXPECT_EQ(map->path->planeFlags[plane], 0u);
    MapSetPropPathEnabled(42, 1, false);  // no such layer
    EXPECT_EQ(map->path->planeFlags[plane], 0u);
    MapSetPropPathEnabled(42, 0, false);
    EXPECT_EQ(map->path->planeFlags[plane], PATH_PLANE_CLOSED);
    MapSetPropPathEnabled(42, 0, true);
    EXPECT_EQ(map->path->planeFlags[plane], 0u);
}

TEST_F(MapQueryTest, SightTestsTheTerrainOnlyWithFlag10) {
    // A ridge 100 high across x = 500..700.
    CMapData *map = Install();
    MapTestShapeTerrain([](float x, float) { return (x > 400 && x < 800) ? -100.0f : 0.0f; });
    const MathVec3 from{0, 0, -20}, to{1000, 0, -20};
    float distance = -1;
    EXPECT_FALSE(MapSightTest(from, from, 0x10, &distance, 1e9f));
    EXPECT_FALSE(MapSightTest(from, to, 0, &distance, 1e9f));
    EXPECT_TRUE(MapSightTest(from, to, 0x10, &distance, 1e9f));
    const float ridge = distance;
    // The sight data's own blocker is nearer: it stays.
    const auto blockAt = [&](float x) {
        StDestroy(map->sight);
        const MapwBytes chunk = MapwSightBoxesChunk({{{x, -10, -40}, {x + 10, 10, 0}}});
        map->sight = StCreate(map->params.masked, MapRect{0, 0, 1000, 1000}, uint32_t(chunk.size()), chunk.data());
        ASSERT_NE(map->sight, nullptr);
    };
    blockAt(100);
    float nearer = -1;
    EXPECT_TRUE(MapSightTest(from, to, 0x18, &nearer, 0));
    EXPECT_NEAR(nearer, 0.1f, 1e-5f);
    // A blocker beyond the ridge: the ridge is reported.
    blockAt(900);
    float farther = -1;
    EXPECT_TRUE(MapSightTest(from, to, 0x18, &farther, 0));
    EXPECT_EQ(farther, ridge);
    float alone = -1;
    EXPECT_TRUE(MapSightTest(from, to, 0x8, &alone, 0));
    EXPECT_NEAR(alone, 0.9f, 1e-5f);
    EXPECT_LT(ridge, 0.9f);
}

// Footstep codes of a prop plane come from its model's class flags.
class MapQuerySurfaceModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmapquery");
    }
    void TearDown() override {
        current.Remove();
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // Props of the named models (prop i at (x + 100 i, y, 0)), their models
    // made, and `bare` more props whose models are not.
    void InstallModels(CMapData *map, const std::vector<std::u16string> &names, uint32_t bare, float x = 0,
                       float y = 0) {
        std::vector<MapwBloatedProp> props(names.size() + bare);
        for (uint32_t i = 0; i < props.size(); ++i) {
            props[i].name = uint16_t(std::min<size_t>(i, names.size() - 1));
            props[i].position[0] = x + 100.0f * float(i);
            props[i].position[1] = y;
        }
        PropsDestroy(map->props);
        map->props = MapwPropsMake(RECT, names, props);
        ASSERT_NE(map->props, nullptr);
        for (uint32_t i = 0; i < names.size(); ++i)
            PropModelCreate(map->props, map->props->propArray[i]);
    }
    CRtlTestArchive files;
    CMapTestCurrent current;
};

TEST_F(MapQuerySurfaceModelTest, ClassFlagsGiveTheCodeInTheirOrder) {
    struct Case {
        uint32_t flags, code;
    };
    const Case cases[] = {{0x190, 28}, {0x90, 40}, {0x80, 12}, {0x40, 0}, {0, 0}};
    std::vector<std::u16string> names;
    uint32_t id = 0x5001;
    for (const Case &c : cases) {
        MdlExpGeometry g = MdlTestQuadGeometry();
        g.classFlags = c.flags;
        names.push_back(MdlTestPutModel(id++, MdlTestModelFile(g, MdlExpSkeleton{}, {u"t"})));
    }
    CMapData *map = current.Install(RECT);
    InstallModels(map, names, 1);  // and one more without a model
    PropPlanes(map, uint16_t(names.size() + 1));
    for (uint32_t i = 0; i <= names.size(); ++i) {
        SCOPED_TRACE(i);
        const uint32_t plane = PathFindPlane(map->path, i, 0);
        ASSERT_NE(plane, 0u);
        EXPECT_EQ(MapGetSurfaceType(MapPoint{0, 0, plane}), i < std::size(cases) ? cases[i].code : 0u);
    }
}

// A prop of a model whose one walkable layer is the square x, y in -10..10
// at the given height above the model.
std::u16string LayerModel(uint32_t id, float height) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpMesh m;
    m.positions = {-10, -10, -height, 10, -10, -height, 10, 10, -height, -10, 10, -height};
    m.indexes = {0, 2, 1, 0, 3, 2};
    g.meshes = {m};
    return MdlTestPutModel(id, MdlTestModelFile(g, MdlExpSkeleton{}, {u"t"}));
}

TEST_F(MapQuerySurfaceModelTest, PropPlaneAltitudeIsTheHigherOfTerrainAndLayer) {
    CMapData *map = current.Install(RECT);
    InstallModels(map, {LayerModel(0x5101, 80)}, 0, 10, 20);  // 30 above the ground
    PropPlanes(map, 1);
    MapTestShapeTerrain([](float, float) { return -50.0f; });
    const uint32_t plane = PathFindPlane(map->path, 0, 0);
    float altitude = 0;
    EXPECT_TRUE(MapQueryAltitude(MapPoint{10, 20, plane}, -1000, &altitude, nullptr));
    EXPECT_NEAR(altitude, -80.0f, 1e-3f);
    // A start below the layer finds no layer under it.
    EXPECT_FALSE(MapQueryAltitude(MapPoint{10, 20, plane}, -60, &altitude, nullptr));
}

TEST_F(MapQuerySurfaceModelTest, RaysReportTheNearerOfPropLayerAndTerrain) {
    // Flat ground at 0; the ray goes straight down from 50 above it.
    const MathVec3 start{100, 200, -50};
    const MathVec3 down{0, 0, 1};
    struct Case {
        float layerHeight;
        bool propPlane;
    };
    const Case cases[] = {{-50, false}, {20, true}};  // a layer below the ground; one 20 above it
    uint32_t id = 0x5201;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layerHeight);
        CMapData *map = current.Install(RECT);
        InstallModels(map, {LayerModel(id++, c.layerHeight)}, 0, 100, 200);
        PropPlanes(map, 1);
        MapTestShapeTerrain([](float, float) { return 0.0f; });
        // The walkable test asks the props of the last view.
        PropsUpdateView(map->props, start, MathVec3{100, 200, 0}, 30000, nullptr, nullptr);
        MathVec3 hit{};
        uint32_t plane = 99;
        EXPECT_TRUE(MapIntersectRay(start, down, &hit, &plane));
        EXPECT_EQ(plane, c.propPlane ? 1u : 0u);
        EXPECT_NEAR(hit.z, c.propPlane ? -20.0f : 0.0f, 0.01f);
        EXPECT_EQ(hit.x, 100.0f);
    }
    // Upwards nothing is hit.
    current.Install(RECT);
    MapTestShapeTerrain([](float, float) { return 0.0f; });
    MathVec3 hit{1, 1, 1};
    uint32_t plane = 5;
    EXPECT_FALSE(MapIntersectRay(start, MathVec3{0, 0, -1}, &hit, &plane));
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(hit.x, 0.0f);
    EXPECT_EQ(hit.z, 0.0f);
}

TEST_F(MapQuerySurfaceModelTest, PickPropAsksTheBoundsThenTheDrawnModels) {
    CMapData *map = current.Install(RECT);
    InstallModels(map, {LayerModel(0x5301, 5)}, 0, 100, 0);
    float distance = 1000;
    uint32_t index = 9;
    // Not drawn in a view pass yet: nothing is picked.
    EXPECT_FALSE(MapPickProp(MathVec3{0, 0, 0}, MathVec3{1, 0, 0}, &distance, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(distance, 1000.0f);
}

}  // namespace
