// The map view headless: which models each render run holds and with what
// colours, the travel markers, the visible chunk window, the edge frame's
// union rect and the trail.
#include "ui/game/map/mapview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agentview/avfootprint.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliquest.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/mapapi.h"
#include "guild/cli/gucliapi.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/map/maplayerimage.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

constexpr uint32_t WHITE_ARGB = 0xFFFFFFFF;
using Runs = std::vector<std::vector<HGrModel>>;

void Collect(void *context, const HGrModel *models, uint32_t count) {
    static_cast<Runs *>(context)->emplace_back(models, models + count);
}

uint32_t ColorOf(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel[0].color;
}

uint32_t White(uint32_t alpha) {
    return alpha << 24 | 0xFFFFFF;
}

uint32_t Grey(uint32_t a) {
    return a << 24 | a << 16 | a << 8 | a;
}

// World 0 (4 x 3 chunks, no frontiers) on the recording device with the
// run observer, over a character client without an explored grid and an
// archive of the test's own.
class MapViewTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_archive.Open("ksmapview");
        m_world = std::make_unique<CharCliTestWorld>();
        NbReset();
        MapViewSetRunObserver({Collect, &m_runs});
    }
    void TearDown() override {
        MapViewSetRunObserver({});
        if (m_created)
            MapViewDestroy(&m_view);
        m_created = false;
        m_world.reset();
        ExeFileTaskDrain();
        m_archive.Close();
        GrDeviceTest::TearDown();
    }
    void Create(uint32_t flags) {
        MapViewCreate(&m_view, 0, flags);
        m_created = true;
        const float rect[4] = {0, 0, 1024, 768};
        MapViewSetVisibleRect(&m_view, rect);
        MapViewSetViewRect(&m_view, rect);
    }
    Runs Render() {
        m_runs.clear();
        MapViewRender(&m_view);
        GrDeviceFlush(m_device);
        return m_runs;
    }
    // The marker MapViewRenderMarker draws, null for none.
    HGrModel RenderMarker() {
        m_runs.clear();
        MapViewRenderMarker(&m_view);
        GrDeviceFlush(m_device);
        return m_runs.empty() ? nullptr : m_runs[0][0];
    }

    CRtlTestArchive m_archive;  // for tests that write world images
    std::unique_ptr<CharCliTestWorld> m_world;
    CMapView m_view;
    bool m_created = false;
    Runs m_runs;
};

TEST_F(MapViewTest, DetailAmountPicksTheLayersAndTheirAlphas) {
    Create(0);
    constexpr float T = 0.8f;
    MapViewSetTransparency(&m_view, T);
    const uint32_t a0 = uint32_t(std::floor(T * 255));
    const HGrModel parchment = m_view.parchmentModel, satellite = m_view.satelliteModel;
    const HGrModel pattern = m_view.patternModel, edge = m_view.edgeModel;
    ASSERT_TRUE(parchment && satellite && pattern && edge);
    struct Case {
        float amount;
        Runs runs;
        uint32_t satelliteAlpha;  // of the satellite when drawn
        uint32_t markerAlpha;
    };
    const Case cases[] = {
        // Parchment and satellite only.
        {0, {{parchment}, {satellite}, {}, {pattern}, {edge}}, uint32_t(std::floor(T * 255)), uint32_t(std::floor(T * 255))},
        // Parchment and the (not yet loaded) chunks, no satellite.
        {1, {{parchment}, {}, {}, {pattern}, {edge}}, 0, uint32_t(std::floor(T * 255))},
        // Both: the satellite at T x 0.5, the markers follow the satellite.
        {0.5f, {{parchment}, {}, {satellite}, {}, {pattern}, {edge}}, uint32_t(std::floor(T * 255 * 0.5f)),
         uint32_t(std::floor(T * 255 * 0.5f))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        MapViewSetAmount(&m_view, c.amount);
        EXPECT_EQ(Render(), c.runs);
        EXPECT_EQ(ColorOf(parchment), White(a0));
        if (c.satelliteAlpha) {
            EXPECT_EQ(ColorOf(satellite), White(c.satelliteAlpha));
        }
        const uint32_t a = uint32_t(std::floor(c.amount * 255 * T));
        EXPECT_EQ(ColorOf(pattern), Grey(a));
        EXPECT_EQ(ColorOf(edge), Grey(a0));
        EXPECT_EQ(m_view.markerAlpha, c.markerAlpha);
        // The render leaves an empty list for the next one.
        EXPECT_EQ(m_view.renderList.Count(), 0u);
        ASSERT_EQ(m_view.runEnds.Count(), 1u);
    }
}

TEST_F(MapViewTest, ChunksDrawAtTheFourthRootOfTheAmountAndFadeInOverAQuarterSecond) {
    CMapTestWorld::WriteWorld(0, 0xFF2080E0, 0xFFE0C080, 0xFF406040);
    CMapTestWorld::SetExplored(64, 48, {{1, 1}});
    MapViewCreate(&m_view, 0, 0);
    m_created = true;
    constexpr float T = 0.8f;
    MapViewSetTransparency(&m_view, T);
    // The first pass loads the chunks in view at once, without a fade.
    const float first[4] = {0, 0, 500, 500};
    MapViewSetVisibleRect(&m_view, first);
    MapViewSetViewRect(&m_view, first);
    MapChunk *loaded = HashFindKey8(m_view.chunkCache.hash, 0, 0);
    ASSERT_TRUE(loaded && loaded->model);
    MapViewSetAmount(&m_view, 0.5f);
    Runs runs = Render();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), loaded->model), runs[1].end());
    // 0.5 to the power 1/4 is 0.8409.
    EXPECT_EQ(ColorOf(loaded->model), White(uint32_t(std::floor(T * 0.84089642f * 255))));
    EXPECT_EQ(ColorOf(m_view.satelliteModel), White(uint32_t(std::floor(T * 255 * 0.5f))));

    // Panning east: chunk (2, 0) loads in the background, one per tick, then
    // fades in over 0.25 s of ticks.
    MapViewSetAmount(&m_view, 1);
    const float east[4] = {1100, 0, 1600, 500};
    MapViewSetVisibleRect(&m_view, east);
    MapViewSetViewRect(&m_view, east);
    MapChunk *later = HashFindKey8(m_view.chunkCache.hash, 2, 0);
    ASSERT_NE(later, nullptr);
    for (int i = 0; i < 100 && !later->model; ++i) {
        ExeFileTaskDrain();
        MapViewTick(&m_view, 0);
    }
    ASSERT_NE(later->model, nullptr);
    Render();
    EXPECT_EQ(ColorOf(later->model), White(0));
    MapViewTick(&m_view, 0.125f);
    Render();
    EXPECT_EQ(ColorOf(later->model), White(uint32_t(std::floor(T * 0.5f * 255))));
    MapViewTick(&m_view, 0.125f);
    Render();
    EXPECT_EQ(ColorOf(later->model), White(uint32_t(std::floor(T * 255))));
    // Out of view chunks are not drawn.
    runs = Render();
    EXPECT_EQ(std::find(runs[1].begin(), runs[1].end(), loaded->model), runs[1].end());
    MapViewDestroy(&m_view);
    m_created = false;
    ExeFileTaskDrain();
}

TEST_F(MapViewTest, CloudsFadeOutBetweenThreeQuartersAndNineTenthsOfDetail) {
    Create(MAP_VIEW_FLAG_CLOUDS);
    ASSERT_TRUE(m_view.cloudModelA && m_view.cloudModelB);
    MapViewSetTransparency(&m_view, 1);
    const struct {
        float amount;
        uint32_t alphaA;
    } cases[] = {{0, 255}, {0.75f, 255}, {0.85f, 127}, {0.95f, 0}, {1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        MapViewSetAmount(&m_view, c.amount);
        const Runs runs = Render();
        ASSERT_FALSE(runs.empty());
        // Clouds B then A, then the edge, in the last run.
        EXPECT_EQ(runs.back(), (std::vector<HGrModel>{m_view.cloudModelB, m_view.cloudModelA, m_view.edgeModel}));
        EXPECT_NEAR(double(ColorOf(m_view.cloudModelA) >> 24), double(c.alphaA), 1.0);
        const uint32_t a = uint32_t(std::floor(c.amount * 255));
        EXPECT_EQ(ColorOf(m_view.cloudModelB), Grey(a));
    }
}

TEST_F(MapViewTest, MarkerADrawnUntilClearedThenBFadingNearThePlayer) {
    Create(0);
    MapViewSetTransparency(&m_view, 1);
    MapViewSetAmount(&m_view, 1);
    // Before the first render nothing is chosen.
    EXPECT_EQ(RenderMarker(), nullptr);
    MapViewSetMarkers(&m_view, 7, {100, 100}, {300, 300});
    Render();
    EXPECT_EQ(RenderMarker(), m_view.markerA.model);
    EXPECT_EQ(ColorOf(m_view.markerA.model), White(255));
    MapViewSetMarkers(&m_view, 7, MapViewUnsetPoint(), {300, 300});
    Render();
    EXPECT_EQ(RenderMarker(), m_view.markerB.model);
    // Standing 18 units from it: half the alpha; on it: none.
    MapViewSetPlayerPos(&m_view, {300, 318});
    Render();
    RenderMarker();
    EXPECT_EQ(ColorOf(m_view.markerB.model), White(127));
    MapViewSetPlayerPos(&m_view, {300, 300});
    Render();
    RenderMarker();
    EXPECT_EQ(ColorOf(m_view.markerB.model), White(0));
    // Below full detail the marker does not fade.
    MapViewSetAmount(&m_view, 0);
    Render();
    RenderMarker();
    EXPECT_EQ(ColorOf(m_view.markerB.model), White(255));
    // Both cleared: nothing drawn.
    MapViewClearMarkers(&m_view);
    EXPECT_EQ(m_view.markerMission, MAP_VIEW_NO_MISSION);
    Render();
    EXPECT_EQ(RenderMarker(), nullptr);
}

TEST_F(MapViewTest, MarkerAPointsAwayFromTheAreaOrBackTowardsThePlayer) {
    Create(0);
    const uint32_t area[4] = {0, 0, 100, 100};
    MapViewSetAreaRect(&m_view, area);
    // Before any position: from the area's centre outwards (angle 0, east).
    MapViewSetMarkers(&m_view, 3, {200, 50}, MapViewUnsetPoint());
    EXPECT_FLOAT_EQ(m_view.markerA.angle, 0);
    // The first position: the player is beyond the marker, so it points back.
    MapViewSetPlayerPos(&m_view, {250, 50});
    EXPECT_NEAR(std::cos(m_view.markerA.angle), -1, 1e-5);
    // Later positions do not turn it again.
    MapViewSetPlayerPos(&m_view, {0, 50});
    EXPECT_NEAR(std::cos(m_view.markerA.angle), -1, 1e-5);
    // Marker y grows downwards: a marker south of the area points down (-pi/2).
    MapViewSetMarkers(&m_view, 3, {50, 300}, MapViewUnsetPoint());
    EXPECT_NEAR(m_view.markerA.angle, -1.5707963f, 1e-5);
    // An empty area rect leaves the angle 0.
    const uint32_t none[4] = {0, 0, 0, 0};
    MapViewSetAreaRect(&m_view, none);
    MapViewSetMarkers(&m_view, 3, {50, 300}, MapViewUnsetPoint());
    EXPECT_FLOAT_EQ(m_view.markerA.angle, 0);
}

TEST_F(MapViewTest, MarkerBTurnsOnceInSixteenSeconds) {
    Create(0);
    MapViewSetMarkers(&m_view, 3, MapViewUnsetPoint(), {10, 10});
    MapViewTick(&m_view, 4);
    EXPECT_NEAR(m_view.markerB.angle, 3 * 3.14159265f / 2, 1e-4);
    MapViewTick(&m_view, 8);
    EXPECT_NEAR(m_view.markerB.angle, 3.14159265f / 2 + 0, 1e-4);
    EXPECT_NEAR(m_view.time, 12, 1e-5);
}

TEST_F(MapViewTest, VisibleRectSetsTheChunkWindow) {
    Create(0);
    const struct {
        float rect[4];
        uint32_t counts[2];
        int32_t first[2];
    } cases[] = {
        {{0, 0, 1024, 768}, {3, 3}, {0, 0}},
        {{-100, 600, 412, 1112}, {2, 2}, {-1, 1}},
        // Moving without resizing keeps the counts.
        {{700, 30, 1212, 542}, {2, 2}, {1, 0}},
        {{0, 0, 1536.5f, 100}, {5, 2}, {0, 0}},
        // Wider than the world (4 x 3 chunks): the whole world and one more.
        {{-1e30f, 0, 1e30f, 100}, {5, 2}, {-1000000, 0}},
    };
    for (const auto &c : cases) {
        MapViewSetVisibleRect(&m_view, c.rect);
        EXPECT_EQ(m_view.visibleChunkCounts[0], c.counts[0]);
        EXPECT_EQ(m_view.visibleChunkCounts[1], c.counts[1]);
        EXPECT_EQ(m_view.firstVisibleChunk[0], c.first[0]);
        EXPECT_EQ(m_view.firstVisibleChunk[1], c.first[1]);
        EXPECT_EQ(m_view.visibleOrigin[0], c.rect[0]);
    }
    // A rect that is not finite changes nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[4] = {nan, 0, 100, 100};
    MapViewSetVisibleRect(&m_view, bad);
    MapViewSetViewRect(&m_view, bad);
    EXPECT_EQ(m_view.firstVisibleChunk[0], -1000000);
    EXPECT_FALSE(std::isnan(m_view.viewRect[0]));
}

TEST_F(MapViewTest, UnionRectGrowsWithTheViewAndResetsWithTheWorldRect) {
    Create(0);
    // World 0 is (0, 0)-(2048, 1536): model (0, -1536)-(2048, 0).
    EXPECT_EQ(std::vector<float>(m_view.unionRect, m_view.unionRect + 4), (std::vector<float>{0, -1536, 2048, 0}));
    const float wider[4] = {-100, -50, 1000, 2000};
    MapViewSetViewRect(&m_view, wider);
    EXPECT_EQ(std::vector<float>(m_view.unionRect, m_view.unionRect + 4), (std::vector<float>{-100, -2000, 2048, 50}));
    const float inside[4] = {10, 10, 20, 20};
    MapViewSetViewRect(&m_view, inside);
    EXPECT_EQ(std::vector<float>(m_view.unionRect, m_view.unionRect + 4), (std::vector<float>{-100, -2000, 2048, 50}));
    const float world[4] = {100, 200, 900, 700};
    MapViewSetWorldRect(&m_view, world);
    EXPECT_EQ(std::vector<float>(m_view.unionRect, m_view.unionRect + 4), (std::vector<float>{100, -700, 900, -200}));
    EXPECT_EQ(std::vector<float>(m_view.displayedWorldRect, m_view.displayedWorldRect + 4),
              (std::vector<float>{100, -700, 900, -200}));
}

TEST_F(MapViewTest, TrailPointsComeFromTheWalkedSpotsAndRebuildOnlyInAnotherCell) {
    // The footprints keep the spots walked on the loaded map in cells of 1152
    // world units (12 map units) counted from its south-west corner; the area
    // is that map placed at (100, 0) on the world map.
    AvFootprintInit();
    MapRect map{};
    MapGetRect(&map);
    uint32_t across = 0, down = 0;
    ASSERT_NE(AvGetFootprintSpotGrid(&across, &down), nullptr);
    ASSERT_GE(across, 2u);
    const float width = (map.x1 - map.x0) / 96, height = (map.y1 - map.y0) / 96;
    const uint32_t area[4] = {100, 0, 100 + uint32_t(width), uint32_t(std::ceil(height))};
    const float top = float(area[3]);
    // Where the view draws a world point of the map.
    const auto at = [&](float x, float y) {
        return std::pair<float, float>{100 + (x - map.x0) / 96, top - (map.y1 - y) / 96};
    };
    AvFootprintMarkSpot(map.x0, map.y0);                            // the south-west corner
    AvFootprintMarkSpot(map.x0 + 1152 + 576, map.y0 + 1152 + 576);  // inside cell (1, 1)
    Create(0);
    MapViewSetAreaRect(&m_view, area);
    MapViewSetPlayerPos(&m_view, {101, top - 1});
    MapViewSetTransparency(&m_view, 1);
    MapViewSetAmount(&m_view, 0.5f);
    // Disabled: no trail.
    Runs runs = Render();
    EXPECT_EQ(m_view.trailPoints.Count(), 0u);
    MapViewSetTrailEnabled(&m_view, 1);
    runs = Render();
    ASSERT_EQ(m_view.trailPoints.Count(), 2u);
    const auto corner = at(map.x0, map.y0);
    EXPECT_FLOAT_EQ(m_view.trailPoints[0].x, corner.first);
    EXPECT_FLOAT_EQ(m_view.trailPoints[0].y, corner.second);
    // The spot keeps its place within the cell in 63 steps.
    const auto inside = at(map.x0 + 1152 + 31.0f / 63 * 1152, map.y0 + 1152 + 31.0f / 63 * 1152);
    EXPECT_NEAR(m_view.trailPoints[1].x, inside.first, 1e-3);
    EXPECT_NEAR(m_view.trailPoints[1].y, inside.second, 1e-3);
    EXPECT_EQ(runs.back(), (std::vector<HGrModel>{m_view.trailModel, m_view.edgeModel}));
    EXPECT_EQ(ColorOf(m_view.trailModel), Grey(127));
    // A new spot while the player stays in his cell is not picked up...
    AvFootprintMarkSpot(map.x0 + 576, map.y0 + 2 * 1152 + 576);
    Render();
    EXPECT_EQ(m_view.trailPoints.Count(), 2u);
    // ...until he walks into another cell.
    MapViewSetPlayerPos(&m_view, {113, top - 1});
    Render();
    EXPECT_EQ(m_view.trailPoints.Count(), 3u);
    EXPECT_EQ(m_view.trailCell[0], 1u);
    EXPECT_EQ(m_view.trailCell[1], 0u);
    AvFootprintShutdown();
}

TEST_F(MapViewTest, ATrailWithNoSpotWalkedYetDrawsFrameAfterFrame) {
    // A map just entered: nothing walked, the trail rebuilt empty on each
    // frame, its buffers taken and given back each time.
    AvFootprintInit();
    MapRect map{};
    MapGetRect(&map);
    const uint32_t area[4] = {100, 0, 100 + uint32_t((map.x1 - map.x0) / 96),
                              uint32_t(std::ceil((map.y1 - map.y0) / 96))};
    Create(0);
    MapViewSetAreaRect(&m_view, area);
    MapViewSetPlayerPos(&m_view, {101, float(area[3]) - 1});
    MapViewSetTransparency(&m_view, 1);
    MapViewSetAmount(&m_view, 0.5f);
    MapViewSetTrailEnabled(&m_view, 1);
    for (int frame = 0; frame < 3; ++frame) {
        Render();
        EXPECT_EQ(m_view.trailPoints.Count(), 0u) << frame;
    }
    // The first spot walked shows on the next frame.
    AvFootprintMarkSpot(map.x0 + 576, map.y0 + 576);
    MapViewSetPlayerPos(&m_view, {113, float(area[3]) - 1});
    Render();
    EXPECT_EQ(m_view.trailPoints.Count(), 1u);
    AvFootprintShutdown();
}

TEST_F(MapViewTest, WorldWithoutTilesAndMarkersOffTheMapDrawOnlyWhatTheyHave) {
    // World 7 has no chunks, parchment or satellite tiles.
    MapViewCreate(&m_view, 7, MAP_VIEW_FLAG_CLOUDS);
    m_created = true;
    MapViewSetTransparency(&m_view, 1);
    EXPECT_EQ(m_view.parchmentModel, nullptr);
    EXPECT_EQ(m_view.patternModel, nullptr);
    EXPECT_EQ(m_view.cloudModelA, nullptr);
    MapViewTick(&m_view, 1);
    const Runs runs = Render();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), (std::vector<HGrModel>{m_view.edgeModel}));
    // A marker at a place that is not finite is not drawn.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MapViewSetMarkers(&m_view, 1, {nan, 5}, {std::numeric_limits<float>::infinity(), 5});
    Render();
    EXPECT_EQ(RenderMarker(), nullptr);
    MapViewSetMarkers(&m_view, 1, MapViewUnsetPoint(), {5, std::numeric_limits<float>::infinity()});
    Render();
    EXPECT_EQ(RenderMarker(), nullptr);
}

TEST_F(MapViewTest, OutOfRangeTransparencyOrAmountIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Create(0);
    EXPECT_DEATH(MapViewSetTransparency(&m_view, 1.5f), "m_transparency >= 0.0f");
    EXPECT_DEATH(MapViewSetAmount(&m_view, -0.1f), "amount >= 0.0f");
}

// Corner positions and texture coordinates of submodel i's quad: {x, y, u, v}
// of its first (bottom-left) and last (top-right) vertex.
std::vector<float> QuadOf(HGrModel model, uint32_t i) {
    const auto *g = static_cast<const CIGrGeoset *>(IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), i));
    const auto *v = reinterpret_cast<const float *>(g->m_data->vertices.Ptr());
    return {v[0], v[1], v[3], v[4], v[15], v[16], v[18], v[19]};
}

TEST_F(MapViewTest, TileGridStepsByTheTileLessItsSharedBorderFromTheTopDown) {
    HGrMaterial m = GrMaterialCreateSolidColor(&WHITE_ARGB);
    const HGrMaterial materials[4] = {m, m, m, m};
    // 2 x 2 tiles of 4 texels over 16 x 16 units: 2 units per texel.
    const float rect[4] = {0, -16, 16, 0};
    const struct {
        uint32_t shared;
        std::vector<float> first, last;  // tile (0, 0) and tile (1, 1)
    } cases[] = {
        {0, {0, -8, 0.125f, 0.875f, 8, 0, 0.875f, 0.125f}, {8, -16, 0.125f, 0.875f, 16, -8, 0.875f, 0.125f}},
        // Shared border: 3 texels (6 units) a tile; the grid stops 2 units short.
        {1, {0, -6, 0.125f, 0.875f, 6, 0, 0.875f, 0.125f}, {6, -12, 0.125f, 0.875f, 12, -6, 0.875f, 0.125f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shared);
        HGrModel grid = MapBuildTileGrid(rect, 2, 2, 4, 4, c.shared, materials);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(QuadOf(grid, 0), c.first);
        EXPECT_EQ(QuadOf(grid, 3), c.last);
        HandleClose(HandleToRec(grid));
    }
    EXPECT_EQ(MapBuildTileGrid(rect, 0, 2, 4, 4, 0, materials), nullptr);
    GrMaterialClose(m);
}

TEST(MapInstanceTile, SecondColumnOfA300By200PictureHoldsElevenBlockColumnsThenBlack) {
    // 75 x 50 blocks, each block's bytes naming its column and row.
    constexpr uint32_t ACROSS = 75, DOWN = 50, TILE = MAP_INSTANCE_TILE_TEXELS / 4;
    std::vector<uint8_t> picture(ACROSS * DOWN * 8);
    for (uint32_t y = 0; y < DOWN; ++y)
        for (uint32_t x = 0; x < ACROSS; ++x)
            for (uint32_t b = 0; b < 8; ++b)
                picture[(y * ACROSS + x) * 8 + b] = uint8_t(b < 4 ? x + 1 : y + 1);
    std::vector<uint8_t> tile(TILE * TILE * 8, 0xEE);
    for (uint32_t column : {0u, 1u}) {
        SCOPED_TRACE(column);
        MapInstanceCopyTile(picture.data(), ACROSS, DOWN, column, 0, tile.data());
        const uint32_t filled = column == 0 ? 64 : 11;
        for (uint32_t i = 0; i < TILE; ++i)
            for (uint32_t j = 0; j < TILE; ++j) {
                const uint8_t *block = &tile[(i * TILE + j) * 8];
                const bool inside = i < DOWN && j < filled;
                ASSERT_EQ(block[0], inside ? uint8_t(column * 64 + j + 1) : 0) << i << "," << j;
                ASSERT_EQ(block[7], inside ? uint8_t(i + 1) : 0) << i << "," << j;
            }
    }
}

}  // namespace

namespace {

// A camera of the test's own: zoom 1, centred on the mission rect.
class CTestCamera : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void AdjustVisible(float size[2], float centre[2]) const override {
        (void)size;
        (void)centre;
    }
    float GetZoom() const override { return zoom; }
    uint32_t IsZoomable() const override { return 1; }
    float zoom = 1;
    void SetCentre(const float point[2], bool immediate) override {
        (void)immediate;
        smoothing.current[0] = smoothing.target[0] = point[0];
        smoothing.current[1] = smoothing.target[1] = point[1];
    }
};

class MapLayerWorldTest : public MapViewTest {
protected:
    CharQuestNotice Notice(uint32_t quest, float x, float y) {
        CharQuestNotice n{};
        n.questId = quest;
        n.position = {x, y, 0, 0};
        return n;
    }
};

TEST_F(MapLayerWorldTest, FollowsTheCameraAndTakesTheActiveQuestsMarkersOnly) {
    const uint32_t mission[4] = {100, 100, 300, 300}, clamp[4] = {0, 0, 2048, 1536};
    CTestCamera camera(0, 0, mission, clamp);
    camera.width = 512;
    camera.height = 256;
    CMapLayerWorld layer(&camera);
    CMapView &view = layer.mapView;
    EXPECT_EQ(view.amount, 1);
    EXPECT_EQ(view.m_transparency, 1);
    EXPECT_EQ(std::vector<uint32_t>(view.areaRect, view.areaRect + 4), (std::vector<uint32_t>{100, 100, 300, 300}));
    EXPECT_EQ(view.markerMission, MAP_VIEW_NO_MISSION);

    layer.Update(0.5f);
    EXPECT_EQ(std::vector<float>(view.viewRect, view.viewRect + 4), (std::vector<float>{-56, 72, 456, 328}));
    EXPECT_EQ(view.playerPos.x, 200);
    EXPECT_EQ(view.playerPos.y, 200);
    EXPECT_FLOAT_EQ(view.time, 0.5f);

    // No active quest: any quest's notice places the markers; a marker at
    // x +infinity leaves B unset.
    const CharQuestNotice nine = Notice(9, 1000, 2000);
    layer.OnNotify(UI_MSG_QUEST_PLACED, &nine);
    EXPECT_EQ(view.markerMission, 9u);
    MathVec2 want;
    MapWorldToMap(&want, {100, 100, 300, 300}, {1000, 2000});
    EXPECT_EQ(view.markerB.point.x, want.x);
    EXPECT_EQ(view.markerB.point.y, want.y);
    EXPECT_FALSE(MapViewPointIsSet(view.markerA.point));

    // With quest 5 active, notices of other quests leave the markers.
    CharTestWire wire;
    ASSERT_TRUE(wire.Send(CharTestRecv(73, {5u, 0, 0, 0, 10, 0, u"five", u"log", u"t3", 4})));
    CharCliQuestSetActive(5);
    const CharQuestNotice five = Notice(5, std::numeric_limits<float>::infinity(), 0);
    for (uint32_t code : {UI_MSG_QUEST_UPDATED, UI_MSG_QUEST_ACTIVE_MOVED, UI_MSG_QUEST_ACTIVATED, UI_MSG_QUEST_PLACED}) {
        layer.OnNotify(code, &nine);
        EXPECT_EQ(view.markerMission, 9u) << code;
    }
    layer.OnNotify(UI_MSG_QUEST_ACTIVATED, &five);
    EXPECT_EQ(view.markerMission, 5u);
    EXPECT_FALSE(MapViewPointIsSet(view.markerB.point));

    // Removing another quest keeps them; removing theirs clears them.
    uint32_t id = 9;
    layer.OnNotify(UI_MSG_QUEST_REMOVED, &id);
    EXPECT_EQ(view.markerMission, 5u);
    id = 5;
    layer.OnNotify(UI_MSG_QUEST_REMOVED, &id);
    EXPECT_EQ(view.markerMission, MAP_VIEW_NO_MISSION);
    layer.OnNotify(UI_MSG_QUEST_ACTIVATED, &five);
    layer.OnNotify(UI_MSG_QUEST_ACTIVE_CLEARED, nullptr);
    EXPECT_EQ(view.markerMission, MAP_VIEW_NO_MISSION);
    // Notices without data are ignored; explored and frontier refreshes run.
    layer.OnNotify(UI_MSG_QUEST_PLACED, nullptr);
    layer.OnNotify(UI_MSG_MAP_EXPLORED, nullptr);
    layer.OnNotify(UI_MSG_GUILD_LOCATIONS, nullptr);
    EXPECT_EQ(view.markerMission, MAP_VIEW_NO_MISSION);
}

TEST_F(MapViewTest, InstanceEdgeFrameIsRebuiltOnlyWhenTheViewGrowsPastItsCover) {
    const uint32_t rect[4] = {0, 0, 300, 200};
    CTestCamera camera(0, 0, rect, rect);
    camera.width = 200;
    camera.height = 100;
    const float centre[2] = {150, 100};
    camera.SetCentre(centre, true);
    // No picture: nothing to draw, but the edge frame follows the view.
    CMapLayerInstance layer(&camera, nullptr);
    EXPECT_EQ(layer.tilesModel, nullptr);
    ASSERT_NE(layer.edgeModel, nullptr);
    const std::vector<float> first = {50, -150, 250, -50};
    EXPECT_EQ(std::vector<float>(layer.cover, layer.cover + 4), first);
    // Zooming in stays inside the cover.
    camera.zoom = 2;
    layer.Update(0.1f);
    EXPECT_EQ(std::vector<float>(layer.cover, layer.cover + 4), first);
    // Zooming out past it takes the new view.
    camera.zoom = 0.5f;
    layer.Update(0.1f);
    EXPECT_EQ(std::vector<float>(layer.cover, layer.cover + 4), (std::vector<float>{-50, -200, 350, 0}));
    m_runs.clear();
    layer.Render();
    EXPECT_TRUE(m_runs.empty());
}

}  // namespace
