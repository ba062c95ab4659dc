#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include "engine/map/mapapi.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grid.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/write/mdlcollwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 256 level-0 cells a side; level 4's window covers it all.
const MapRect kRect{0, 0, 24576, 24576};
const float kCell = 96.0f;

uint32_t s_stored[ZONE_LEVEL_COUNT];

// The terrain host's store, counted per level.
void CountingStore(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                   uint32_t mask) {
    ++s_stored[level];
    ZoneMapStoreCell(&static_cast<CZones *>(ctx)->map, level, x, y, props, count, mask);
}

MathVec3 AtCell(int32_t cx, int32_t cy) {
    return {float(cx) * kCell + 48.0f, float(cy) * kCell + 48.0f, -100.0f};
}

// A flat default terrain, every visibility bit set, and one zone over the
// whole map growing one pattern-4 entry on every level (no models made).
class ZoneMapTest : public testing::Test {
protected:
    void SetUp() override {
        MapVisInit();
        MapVisSetAllVisible();
        ZonesSetDensity(1);
        zones = ZonesCreate(kRect, 0);
        terrain = TerrainCreateDefault(kRect, 0);
        ASSERT_NE(terrain, nullptr);
        ZonesSetTerrain(zones, terrain);
        zones->map.host.createModel = nullptr;
        zones->map.host.storeCell = CountingStore;
        AddZone();
        ResetCounts();
    }
    void TearDown() override {
        ZonesDestroy(zones);
        TerrainDestroy(terrain);
        MapVisShutdown();
        EXPECT_EQ(ZonesLiveCount(), 0u);
    }
    void AddZone() {
        // Spacing picks the level: 5 → 0, 12 → 1, 25 → 2, 50 → 3, 100 → 4.
        const uint32_t fade[5] = {}, count[5] = {1, 1, 1, 1, 1}, flags[5] = {1, 1, 1, 1, 1};
        const float spacing[5] = {5, 12, 25, 50, 100}, zero[5] = {}, density[5] = {1, 1, 1, 1, 1},
                    scale[5] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, thresholds[5] = {1, 1, 1, 1, 1};
        const uint8_t pattern[5] = {4, 4, 4, 4, 4};
        std::u16string names;
        for (const char16_t *n : {u"grass", u"z1.mdl", u"z2.mdl", u"z3.mdl", u"z4.mdl"}) {
            names += n;
            names.push_back(u'\0');
        }
        ZoneDefDesc desc{1,       nullptr, 5,          fade,         spacing,      zero, density,
                         scale,   pattern, count,      thresholds,   names.data(), flags};
        ASSERT_NE(ZoneDefCreate(&zones->defs, desc), nullptr);
        const MathVec2 v[4] = {{kRect.x0, kRect.y0}, {kRect.x0, kRect.y1}, {kRect.x1, kRect.y1}, {kRect.x1, kRect.y0}};
        IZones::Zone *zone = ZoneAdd(&zones->list, 1, 4, v, 0x33, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
        ASSERT_NE(zone, nullptr);
        ZoneInsertPartition(&zones->list, zone);
    }
    static void ResetCounts() { std::memset(s_stored, 0, sizeof(s_stored)); }
    void View(const MathVec3 &camera) { ZonesUpdateView(zones, camera, MathVec3{camera.x, camera.y + 500, 0}); }
    ZoneBox Window(uint32_t level) const { return zones->map.levels[level].window; }
    // Every stored record of every level's window, cell by cell.
    std::vector<uint8_t> Snapshot() const {
        std::vector<uint8_t> out;
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const ZoneBox w = Window(level);
            for (int32_t y = w.y0; y < w.y1; ++y)
                for (int32_t x = w.x0; x < w.x1; ++x) {
                    uint32_t count = 0, mask = 0;
                    const ZoneProp *props = ZoneMapReadCell(&zones->map, level, x, y, &count, &mask);
                    out.push_back(uint8_t(count));
                    out.push_back(uint8_t(mask));
                    const auto *bytes = reinterpret_cast<const uint8_t *>(props);
                    if (props)
                        out.insert(out.end(), bytes, bytes + count * sizeof(ZoneProp));
                }
        }
        return out;
    }

    CZones *zones = nullptr;
    CTerrain *terrain = nullptr;
};

bool SameBox(const ZoneBox &a, const ZoneBox &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST_F(ZoneMapTest, SmallMovesRefillOnlyTheLevelsWhoseCellChanged) {
    View(AtCell(129, 128));
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_GT(s_stored[level], 0u) << level;
    ZoneBox before[ZONE_LEVEL_COUNT];
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        before[level] = Window(level);

    // 129 → 130: level 1's cell changes (64 → 65); level 0 stays in its 4 × 4 block.
    ResetCounts();
    View(AtCell(130, 128));
    EXPECT_EQ(s_stored[0], 0u);
    EXPECT_GT(s_stored[1], 0u);
    EXPECT_LE(s_stored[1], zones->map.levels[1].height);  // one column
    for (uint32_t level = 2; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(s_stored[level], 0u) << level;
    EXPECT_EQ(Window(1).x0, before[1].x0 + 1);
    EXPECT_TRUE(SameBox(Window(0), before[0]));

    // 130 → 131: no level's cell changes.
    ResetCounts();
    View(AtCell(131, 128));
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(s_stored[level], 0u) << level;

    // 131 → 132 leaves the level-0 block: four new columns.
    ResetCounts();
    View(AtCell(132, 128));
    EXPECT_GT(s_stored[0], 0u);
    EXPECT_LE(s_stored[0], 4 * zones->map.levels[0].height);
    EXPECT_EQ(Window(0).x0, before[0].x0 + 4);

    // A 33-cell jump recentres every level on the new cell.
    ResetCounts();
    View(AtCell(165, 128));
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ZoneLevelGrid &g = zones->map.levels[level];
        const int32_t n = int32_t(g.width / 2), cx = level ? 165 >> level : 164, cy = level ? 128 >> level : 128;
        const ZoneBox want{std::max(cx - n, g.bounds.x0), std::max(cy - n, g.bounds.y0), std::min(cx + n, g.bounds.x1),
                           std::min(cy + n, g.bounds.y1)};
        EXPECT_TRUE(SameBox(Window(level), want)) << level;
    }
    // Level 3 (768-unit cells) only shrinks at the map's east edge.
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_GT(s_stored[level], 0u) << level;
}

TEST_F(ZoneMapTest, MovingTheTargetAloneRegathersWithoutScrolling) {
    const MathVec3 camera = AtCell(100, 100);
    ZonesUpdateView(zones, camera, MathVec3{camera.x, camera.y + 500, 0});
    const uint32_t seen = zones->map.visibleProps[0].Count();
    ASSERT_GT(seen, 0u);
    EXPECT_EQ(zones->map.visibleProps[1].Count(), seen);
    // Nothing is visible any more, but an unchanged view keeps its lists.
    MapVisShutdown();
    MapVisInit();
    ResetCounts();
    ZonesUpdateView(zones, camera, MathVec3{camera.x, camera.y + 500, 0});
    EXPECT_EQ(zones->map.visibleProps[0].Count(), seen);
    // A new target gathers again (finding nothing) and fills no cell.
    ZonesUpdateView(zones, camera, MathVec3{camera.x + 1, camera.y + 500, 0});
    EXPECT_EQ(zones->map.visibleProps[0].Count(), 0u);
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(s_stored[level], 0u) << level;
    EXPECT_EQ(zones->map.target.x, camera.x + 1);
}

// Level-1 visibility bits are 384-unit squares: one per level-2 cell and one
// per 4 × 4 block of level-0 cells, in a map of 25 × 25 tiles of 3072 units
// centred on the camera's tile, rows from the north.
void VisOnly(uint32_t kind, uint32_t row, uint32_t col) {
    const uint32_t *end = nullptr;
    auto *bits = const_cast<uint32_t *>(MapVisGetMap(kind, 1, &end));
    std::fill(bits, const_cast<uint32_t *>(end), 0u);
    bits[row * 7 + col / 32] |= 1u << (col % 32);
}

TEST_F(ZoneMapTest, GatheringTakesTheCellsAndBlocksWhoseBitIsSet) {
    const MathVec3 camera = AtCell(100, 100);  // tile (3, 4) from the west and the north
    View(camera);
    // Level 2 cell (25, 25): 8 × 8 bits a tile, column (25 & 7) + (25 / 8 − 3 + 12) × 8 = 97, its row
    // from the north 64 − 1 − 25 = 38 → (38 & 7) + (38 / 8 − 4 + 12) × 8 = 102. Cell (25, 40): row 87.
    VisOnly(0, 102, 97);
    VisOnly(1, 87, 97);
    // Nothing of levels 1, 3 and 4 (visibility levels 0, 2 and 3) is seen.
    for (uint32_t kind = 0; kind < 2; ++kind)
        for (uint32_t level : {0u, 2u, 3u}) {
            const uint32_t *end = nullptr;
            auto *bits = const_cast<uint32_t *>(MapVisGetMap(kind, level, &end));
            std::fill(bits, const_cast<uint32_t *>(end), 0u);
        }
    // The level-0 block of cells 100..103 shares the direct bit; give every
    // block of the window a (stand-in) model to be gathered.
    const ZoneBox w = Window(0);
    for (int32_t y = w.y0; y < w.y1; y += 4)
        for (int32_t x = w.x0; x < w.x1; x += 4)
            ZoneMapClusterAt(&zones->map, x, y)->model = reinterpret_cast<HGrModel>(uintptr_t(0x100));
    ZonesUpdateView(zones, camera, MathVec3{camera.x, camera.y + 900, 0});
    uint32_t count = 0, mask = 0;
    const ZoneProp *direct = ZoneMapReadCell(&zones->map, 2, 25, 25, &count, &mask);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(zones->map.visibleProps[0].Count(), count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(zones->map.visibleProps[0][i], direct + i);
    const ZoneProp *mirrored = ZoneMapReadCell(&zones->map, 2, 25, 40, &count, &mask);
    ASSERT_NE(mirrored, nullptr);
    ASSERT_EQ(zones->map.visibleProps[1].Count(), count);
    EXPECT_EQ(zones->map.visibleProps[1][0], mirrored);
    ASSERT_EQ(zones->map.visibleClusters[0].Count(), 1u);
    EXPECT_EQ(zones->map.visibleClusters[0][0], ZoneMapClusterAt(&zones->map, 100, 100));
    EXPECT_EQ(zones->map.visibleClusters[1].Count(), 0u);  // that block lies outside the level-0 window
    for (int32_t y = w.y0; y < w.y1; y += 4)
        for (int32_t x = w.x0; x < w.x1; x += 4)
            ZoneMapClusterAt(&zones->map, x, y)->model = nullptr;
    zones->map.visibleClusters[0].SetCount(0);
}

// Without a terrain nothing grows; the terrain, once linked, fills the
// windows the view already has.
TEST_F(ZoneMapTest, ATerrainLinkedLateFillsTheWindows) {
    ZonesSetTerrain(zones, nullptr);
    View(AtCell(100, 100));
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(s_stored[level], 0u) << level;
    ZonesSetTerrain(zones, terrain);
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_GT(s_stored[level], 0u) << level;
    EXPECT_EQ(zones->map.m_propsInvalid, 1u);
    ResetCounts();
    ZonesSetTerrain(zones, terrain);  // the same link again: nothing to do
    EXPECT_EQ(s_stored[0], 0u);
}

TEST_F(ZoneMapTest, ACellScrolledOutAndBackHasTheSameProps) {
    View(AtCell(100, 100));
    const std::vector<uint8_t> before = Snapshot();
    ASSERT_GT(before.size(), 0u);
    View(AtCell(200, 30));  // every window elsewhere
    View(AtCell(100, 100));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ZoneMapTest, CollectingPlacementsRepeatsAndLeavesTheWindows) {
    View(AtCell(60, 70));
    const std::vector<uint8_t> before = Snapshot();
    ZoneBox windows[ZONE_LEVEL_COUNT];
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        windows[level] = Window(level);
    TArray<ZonePlacement> first, second;
    ZonesCollectPlacements(zones, 2, false, &first);
    ZonesCollectPlacements(zones, 2, false, &second);
    // Levels 2 to 4 over the whole map: 64 × 64 level-2 cells, 5 slots each
    // at most, none collected twice.
    ASSERT_GT(first.Count(), 0u);
    EXPECT_LE(first.Count(), 5u * (64 * 64 + 32 * 32 + 16 * 16));
    ASSERT_EQ(second.Count(), first.Count());
    for (uint32_t i = 0; i < first.Count(); ++i) {
        const ZonePlacement &a = first[i], &b = second[i];
        ASSERT_EQ(a.modelName, b.modelName) << i;
        ASSERT_EQ(std::memcmp(&a.position, &b.position, 9 * sizeof(float)), 0) << i;
        ASSERT_EQ(a.radius, b.radius) << i;
        ASSERT_EQ(a.scale, b.scale) << i;
        ASSERT_EQ(a.modelName[0], u'z');
    }
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_TRUE(SameBox(Window(level), windows[level])) << level;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(zones->map.m_propsInvalid, 1u);
    // The placements of one level-4 cell are those the window holds.
    uint32_t count = 0, mask = 0;
    const ZoneProp *props = ZoneMapReadCell(&zones->map, 4, 5, 5, &count, &mask);
    ASSERT_NE(props, nullptr);
    uint32_t found = 0;
    for (uint32_t i = 0; i < first.Count(); ++i)
        for (uint32_t k = 0; k < count; ++k)
            found += std::memcmp(&first[i].position, &props[k].position, sizeof(MathVec3)) == 0;
    EXPECT_EQ(found, count);
}

// The path and sight builds ask for props with a size: those of a model
// without one are left out, the others carry the model's radius times
// their scale.
TEST_F(ZoneMapTest, PlacementsWithoutASizeAreSkippedWhenAsked) {
    char dir[] = "/tmp/znmapXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/tree.mdx";
    const MdlBytes stream = MdlwCollisionStream({}, {}, MdlwCylindersChunk({{20, 300, 0, 1}}), {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
    const std::u16string tree(path.begin(), path.end());
    std::u16string names = tree + u'\0' + u"missing.mdx" + u'\0';
    // Level 3 trees of the file, level 2 props of a missing file (no size).
    const uint32_t fade[2] = {}, count[2] = {1, 1}, flags[2] = {1, 1};
    const float spacing[2] = {50, 25}, zero[2] = {}, density[2] = {1, 1}, scale[2] = {0.5f, 0.5f},
                thresholds[2] = {1, 1};
    const uint8_t pattern[2] = {4, 4};
    CZones *own = ZonesCreate(kRect, 0);
    ZonesSetTerrain(own, terrain);
    own->map.host.createModel = nullptr;
    ZoneDefDesc desc{1,       nullptr, 2,     fade,       spacing,      zero, density,
                     scale,   pattern, count, thresholds, names.data(), flags};
    ASSERT_NE(ZoneDefCreate(&own->defs, desc), nullptr);
    const MathVec2 v[4] = {{0, 0}, {0, 6144}, {6144, 6144}, {6144, 0}};
    IZones::Zone *zone = ZoneAdd(&own->list, 1, 4, v, 7, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(zone, nullptr);
    ZoneInsertPartition(&own->list, zone);

    TArray<ZonePlacement> placements, all;
    ZonesCollectPlacements(own, 2, true, &placements);
    ZonesCollectPlacements(own, 2, false, &all);
    ASSERT_GT(placements.Count(), 0u);
    EXPECT_GT(all.Count(), placements.Count());
    for (uint32_t i = 0; i < placements.Count(); ++i) {
        const ZonePlacement &p = placements[i];
        ASSERT_EQ(std::u16string(p.modelName), tree);
        EXPECT_GE(p.scale, 0.5f);
        EXPECT_LE(p.scale, 1.5f);
        EXPECT_EQ(p.radius, p.scale * 20.0f);
        EXPECT_LT(p.position.x, 6144.0f);
    }
    ZonesDestroy(own);
    EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
}

TEST_F(ZoneMapTest, ACellKeepsItsSlotMaskAndRunsAreReused) {
    CZoneMap *map = &zones->map;
    ZoneLevelGrid &g = map->levels[2];
    g.window = ZoneBox{10, 10, 20, 20};
    g.originX = g.originY = 10;
    ZoneProp props[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        props[i].level = 2;
        props[i].position = {float(i), 0, 0};
    }
    ZoneMapStoreCell(map, 2, 12, 13, props, 3, 0x15);  // slots 0, 2 and 4
    uint32_t count = 0, mask = 0;
    const ZoneProp *read = ZoneMapReadCell(map, 2, 12, 13, &count, &mask);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(mask, 0x15u);
    EXPECT_EQ(std::memcmp(read, props, sizeof(props)), 0);
    const uint32_t word = g.cells[uint32_t(13 - 10) * g.width + uint32_t(12 - 10)];
    EXPECT_EQ(word >> ZONE_CELL_COUNT_SHIFT, 3u);
    EXPECT_EQ((word >> ZONE_CELL_SLOT_SHIFT) & 0x1F, 0x15u);
    // Outside the window a cell reads empty.
    EXPECT_EQ(ZoneMapReadCell(map, 2, 9, 13, &count, &mask), nullptr);
    EXPECT_EQ(count, 0u);
    // A cleared run is what the next cell of three takes.
    const uint32_t poolSize = map->pools[2].Count();
    ZoneMapClear(zones, 2, ZoneBox{12, 13, 13, 14});
    EXPECT_EQ(ZoneMapReadCell(map, 2, 12, 13, &count, &mask), nullptr);
    ZoneMapStoreCell(map, 2, 15, 15, props, 3, 0x7);
    EXPECT_EQ(map->pools[2].Count(), poolSize);
    EXPECT_EQ(ZoneMapReadCell(map, 2, 15, 15, &count, &mask), read);
}

TEST_F(ZoneMapTest, PropsFadeToTheirLevelsFarDistance) {
    const ZoneDefEntry *entry = &ZoneDefsFind(&zones->defs, 1)->entries[2];  // level 2
    const float far = ZoneLevelFar(2, 1);
    ASSERT_EQ(far, 7296.0f);
    ASSERT_EQ(entry->fadeStart, 6796.0f);
    zones->map.camera = {0, 0, 0};
    ZoneProp prop{};
    prop.level = 2;
    prop.entry = entry;
    prop.animStamp = -1;
    prop.opacity = 1.0f;
    prop.occlusionTimer = 1.5f;
    const struct {
        float x, opacity;
    } cases[] = {{far, 0.0f}, {far + 1, 0.0f}, {6796.0f, 1.0f}, {0.0f, 1.0f}, {7046.0f, 0.5f}};
    for (const auto &c : cases) {
        prop.position = {c.x, 0, 0};
        // The distance is the fast table root: a few units off.
        EXPECT_NEAR(ZoneMapPlacedOpacity(&zones->map, prop), c.opacity, 0.06f) << c.x;
    }
    // Drawn: the prop at the far distance is left out of the direct pass
    // and drawn in the reflection pass.
    ZoneProp atFar = prop, near = prop;
    atFar.position = {far, 0, 0};
    near.position = {100, 0, 0};
    zones->map.visibleProps[0].SetCount(0);
    zones->map.visibleProps[0].Add(&atFar);
    zones->map.visibleProps[0].Add(&near);
    zones->map.visibleProps[1].SetCount(0);
    zones->map.visibleProps[1].Add(&atFar);
    zones->map.m_propsInvalid = 0;
    TArray<HGrModel> models;
    ZonesDraw(zones, 0, 0.1f, 1.0f, 7, &models);
    EXPECT_EQ(atFar.animStamp, -1);
    EXPECT_EQ(near.animStamp, 7);
    EXPECT_EQ(near.opacity, 1.0f);
    ZonesDraw(zones, 1, 0.1f, 1.0f, 7, &models);
    EXPECT_EQ(atFar.animStamp, 7);
}

TEST(ZoneMapAnim, APropAdvancesOncePerFrameAtTheNextSpeedFactor) {
    ZoneProp a{}, b{};
    a.animStamp = b.animStamp = -1;
    uint32_t counter = 9;
    EXPECT_EQ(ZoneMapAnimTime(a, 9, 2.0f, &counter), 2.0f * 0.99f);  // 10 mod 4 = 2
    EXPECT_EQ(ZoneMapAnimTime(b, 9, 2.0f, &counter), 2.0f * 1.005f);
    a.animStamp = 9;  // drawn in the direct pass; the reflection pass does not advance it
    uint32_t again = 9;
    EXPECT_EQ(ZoneMapAnimTime(a, 9, 2.0f, &again), 0.0f);
    EXPECT_EQ(again, 9u);
    EXPECT_EQ(ZoneMapAnimTime(a, 10, 2.0f, &again), 2.0f * 0.99f);  // a new frame
}

TEST(ZoneMapFade, AnOccluderHoldsThenFadesAndComesBackAfterAPause) {
    ZoneProp prop{};
    prop.opacity = 1.0f;
    prop.occlusionTimer = 1.5f;
    auto step = [&](float dt, bool occluding) {
        ZoneMapFadeOccluded(&prop, dt, occluding);
        return std::vector<float>{prop.occlusionTimer, prop.opacity};
    };
    // 1.5 s at full opacity.
    EXPECT_EQ(step(0.5f, true), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(step(1.0f, true), (std::vector<float>{0.0f, 1.0f}));
    // Then 2 per second down to 0.2, where it stays.
    EXPECT_EQ(step(0.125f, true), (std::vector<float>{0.0f, 0.75f}));
    EXPECT_EQ(step(0.25f, true), (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(step(0.125f, true), (std::vector<float>{0.0f, 0.2f}));
    EXPECT_EQ(step(1.0f, true), (std::vector<float>{0.0f, 0.2f}));
    // Clear: 0.5 s wait, then 4 per second back to 1 with the hold restored.
    EXPECT_EQ(step(0.25f, false), (std::vector<float>{0.25f, 0.2f}));
    EXPECT_EQ(step(0.5f, false), (std::vector<float>{0.5f, 0.2f}));
    EXPECT_EQ(step(0.125f, false), (std::vector<float>{0.5f, 0.7f}));
    EXPECT_EQ(step(0.125f, false), (std::vector<float>{1.5f, 1.0f}));
    EXPECT_EQ(step(0.125f, false), (std::vector<float>{1.5f, 1.0f}));
}

TEST_F(ZoneMapTest, ThePhaseTurnsWithTheRateAndWraps) {
    View(AtCell(50, 50));
    TArray<HGrModel> models;
    ZonesDraw(zones, 1, 2.0f, 0.25f, 1, &models);
    EXPECT_EQ(zones->map.phase, 0.5f);
    ZonesDraw(zones, 1, 10.0f, 1.0f, 2, &models);
    EXPECT_FLOAT_EQ(zones->map.phase, std::fmod(10.5f, 6.2831855f));
    EXPECT_EQ(models.Count(), 0u);  // no models made here
}

// Level-2 props of a real model file: made with the map's layer, drawn once
// per frame in both passes, closed with the zones.
class ZoneMapModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksznmap");
        ModelSetKeepUnusedFiles(0);
        MapVisInit();
        MapVisSetAllVisible();
        ZonesSetDensity(1);
        terrain = TerrainCreateDefault(kRect, 0);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        MapVisShutdown();
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    CRtlTestArchive files;
    CTerrain *terrain = nullptr;
};

TEST_F(ZoneMapModelTest, PropsGetModelsThatDrawOncePerFrame) {
    const std::u16string name = MdlTestPutModel(0x7301, MdlTestModelFile(MdlTestQuadGeometry(), {}, {u"t0"}));
    std::u16string names = name + u'\0';
    const uint32_t fade = 0, count = 1, flags = 1;
    const float spacing = 25, zero = 0, density = 1, scale = 0, threshold = 1;
    const uint8_t pattern = 4;
    CZones *zones = ZonesCreate(kRect, 0);
    ZonesSetTerrain(zones, terrain);
    ZoneDefDesc desc{1, nullptr, 1, &fade, &spacing, &zero, &density, &scale, &pattern, &count, &threshold,
                     names.data(), &flags};
    ASSERT_NE(ZoneDefCreate(&zones->defs, desc), nullptr);
    const MathVec2 v[4] = {{9216, 9216}, {9216, 10752}, {10752, 10752}, {10752, 9216}};
    IZones::Zone *zone = ZoneAdd(&zones->list, 1, 4, v, 3, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(zone, nullptr);
    ZoneInsertPartition(&zones->list, zone);

    ZonesUpdateView(zones, MathVec3{10000, 10000, -200}, MathVec3{10000, 10100, 0});
    const TArray<ZoneProp *> &seen = zones->map.visibleProps[0];
    ASSERT_GT(seen.Count(), 0u);
    EXPECT_EQ(zones->map.visibleProps[1].Count(), seen.Count());
    for (uint32_t i = 0; i < seen.Count(); ++i) {
        ASSERT_NE(seen[i]->model, nullptr);
        EXPECT_EQ(seen[i]->level, 2u);
        EXPECT_EQ(seen[i]->opacity, 1.0f);  // well within the fade start
    }
    TArray<HGrModel> direct, mirrored;
    ZonesDraw(zones, 0, 0.5f, 1.0f, 4, &direct);
    EXPECT_GE(direct.Count(), seen.Count());
    for (uint32_t i = 0; i < seen.Count(); ++i)
        EXPECT_EQ(seen[i]->animStamp, 4);
    ZonesDraw(zones, 1, 0.5f, 1.0f, 4, &mirrored);
    EXPECT_EQ(mirrored.Count(), direct.Count());
    // Twice the elapsed time at rate 1, and the sway constant with it.
    EXPECT_EQ(zones->map.phase, 1.0f);
    const std::vector<float> &constants = IGrDeviceFromHandle(nullptr)->m_shaderConstants;
    const size_t reg = GrMatConstRegister("znAfs");
    ASSERT_GE(constants.size(), reg * 4 + 4);
    EXPECT_EQ(std::vector<float>(constants.begin() + reg * 4, constants.begin() + reg * 4 + 4),
              (std::vector<float>{16.0f, 0.2f, 0.0f, 1.0f}));
    // Moving away closes the models of the cells left behind.
    ZonesUpdateView(zones, MathVec3{22000, 22000, -200}, MathVec3{22000, 22100, 0});
    EXPECT_EQ(zones->map.visibleProps[0].Count(), 0u);
    ZonesDestroy(zones);
}

// A cross of two upright squares 400 units a side, both windings, so that a
// level ray through the model's origin meets it whatever its heading.
MdlExpGeometry CrossGeometry() {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    s.vertexCount = 8;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 8);
    const size_t stride = s.vertices.size() / 8;
    const float pos[8][3] = {{-200, 0, -200}, {200, 0, -200}, {-200, 0, 200}, {200, 0, 200},
                             {0, -200, -200}, {0, 200, -200}, {0, -200, 200}, {0, 200, 200}};
    for (size_t i = 0; i < 8; ++i)
        std::memcpy(s.vertices.data() + i * stride, pos[i], sizeof(pos[i]));
    s.indexes[0] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1, 4, 5, 6, 6, 5, 7, 4, 6, 5, 6, 7, 5};
    return g;
}

// A prop standing between the camera and its target keeps full opacity for
// 1.5 s, then fades; one out of the line stays.
TEST_F(ZoneMapModelTest, APropHidingTheTargetFadesAfterItsHold) {
    const uint32_t id = 0x7302;
    const std::u16string name = MdlTestPutModel(id, MdlTestModelFile(CrossGeometry(), {}, {u"t0"}));
    MdlTestWriteStream(id, MDL_STREAM_COLLISION, MdlwCollisionStream({}, {}, MdlwCylindersChunk({{30, 100, 0, 1}}), {}));
    std::u16string names = name + u'\0';
    const uint32_t fade = 0, count = 1, flags = 1;
    const float spacing = 25, zero = 0, density = 1, scale = 0, threshold = 1;
    const uint8_t pattern = 4;
    CZones *zones = ZonesCreate(kRect, 0);
    ZonesSetTerrain(zones, terrain);
    ZoneDefDesc desc{1, nullptr, 1, &fade, &spacing, &zero, &density, &scale, &pattern, &count, &threshold,
                     names.data(), &flags};
    ASSERT_NE(ZoneDefCreate(&zones->defs, desc), nullptr);
    const MathVec2 v[4] = {{9216, 9216}, {9216, 10752}, {10752, 10752}, {10752, 9216}};
    IZones::Zone *zone = ZoneAdd(&zones->list, 1, 4, v, 3, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(zone, nullptr);
    ZoneInsertPartition(&zones->list, zone);
    ZonesUpdateView(zones, MathVec3{10000, 10000, -200}, MathVec3{10000, 10100, 0});
    const TArray<ZoneProp *> &seen = zones->map.visibleProps[0];
    ASSERT_GT(seen.Count(), 1u);
    ZoneProp *hider = seen[0];
    ASSERT_EQ(hider->entry->models[0]->height, 100.0f);
    // Look along y through the prop, level with its middle.
    CZoneMap &map = zones->map;
    map.camera = {hider->position.x, hider->position.y - 300, hider->position.z - 50};
    map.target = {hider->position.x, hider->position.y + 300, hider->position.z - 50};
    map.direction = {0, 1, 0};
    map.distance = 600;
    auto frame = [&, stamp = 10u](float dt) mutable {
        TArray<HGrModel> models;
        ZonesDraw(zones, 0, dt, 1.0f, ++stamp, &models);
        return hider->opacity;
    };
    EXPECT_EQ(frame(0.5f), 1.0f);
    EXPECT_EQ(frame(0.5f), 1.0f);
    EXPECT_EQ(frame(0.5f), 1.0f);
    EXPECT_EQ(hider->occlusionTimer, 0.0f);
    EXPECT_EQ(frame(0.25f), 0.5f);
    EXPECT_EQ(frame(0.5f), 0.2f);
    // Switched off (a cut scene), the line counts as clear.
    ZonesEnableOcclusionFade(zones, 0);
    frame(0.5f);
    EXPECT_EQ(frame(0.125f), 0.7f);
    for (uint32_t i = 1; i < seen.Count(); ++i) {
        if (std::fabs(seen[i]->position.x - hider->position.x) > 100) {
            EXPECT_EQ(seen[i]->opacity, 1.0f) << i;
        }
    }
    ZonesDestroy(zones);
}

}  // namespace

// A view that is not finite keeps the last one, and lists made stale in the
// meantime are gathered from it: the frame can still be drawn.
TEST_F(ZoneMapTest, ABrokenViewStillLeavesAFrameToDraw) {
    View(AtCell(60, 70));
    TArray<ZonePlacement> placements;
    ZonesCollectPlacements(zones, 2, true, &placements);
    ASSERT_EQ(zones->map.m_propsInvalid, 1u);
    const float nan = std::nanf("");
    ZonesUpdateView(zones, MathVec3{nan, 0, 0}, MathVec3{0, 0, 0});
    EXPECT_EQ(zones->map.m_propsInvalid, 0u);
    TArray<HGrModel> models;
    ZonesDraw(zones, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_EQ(zones->map.camera.x, AtCell(60, 70).x);
}
