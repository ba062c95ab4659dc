/*
 * Tests the props chunk from Stripped bytes through the bloat to the imported object. Chunks are
 * built in memory by the Mapw writers and model files are written to a temporary directory, so the
 * pathing pass reads real outlines. Most cases bloat, import and then compare props, points,
 * planes and portals with values worked out by hand. The damage cases change one thing in a good
 * chunk and expect failure from the import or the bloat. Each imported object must be destroyed by
 * the test that made it.
 */
#include "engine/map/props/prapi.h"
#include "engine/map/props/prcollision.h"

#include "base/rtl/rtllog.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/write/mappropswrite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};

// Gives each test a log queue, so that logged lines can be checked, and an empty place for model
// files.
class PropsDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueCreate(0);
        // The process id keeps test processes that run at the same time out of each other's files.
        m_dir = std::filesystem::temp_directory_path() / ("ksprops" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        LogQueueDestroy(m_log);
    }
    std::vector<std::string> Lines() { return MapLogTestLines(m_log); }
    // Writes a model file and returns the name to list as a dependency. An outline row holds
    // plane, flags, link, linked plane, then x, y and z.
    std::u16string Model(const std::string &name, const std::vector<MapwOutlinePoint> &outline,
                         const std::vector<MapwLayerRecord> &layers = {}) {
        return MapwPropModelFile((m_dir / name).string(), outline, layers);
    }
    // Bloats the stripped chunk; empty on failure.
    std::vector<uint8_t> Bloat(const MapwBytes &stripped, const std::u16string &deps) {
        // On failure the partly written buffer is dropped, so an empty result always means a
        // refused chunk.
        TArray<uint8_t> out;
        if (!PropsBloat(uint32_t(stripped.size()), stripped.data(), deps.c_str(), nullptr, &out))
            return {};
        return std::vector<uint8_t>(out.Ptr(), out.Term());
    }
    CProps *Import(const std::vector<uint8_t> &bloated, const std::u16string &deps, uint32_t keep = 1) {
        return PropsImport(kRect, uint32_t(bloated.size()), bloated.data(), deps.c_str(), keep);
    }
    HLogQueue m_log = nullptr;
    std::filesystem::path m_dir;
};

// Code 0 and the zero angles are compared exactly, as no rounding enters there; the others allow a
// small error.
TEST(PropsCodes, ScaleCodesAndAnglesGiveTheStoredValues) {
    EXPECT_EQ(PropsScaleFromCode(0), 0.0078125f);
    EXPECT_NEAR(PropsScaleFromCode(255), 1.9922180175f, 1e-6f);
    EXPECT_NEAR(PropsScaleFromCode(128), 1.0039f, 1e-4f);
    float up[3], forward[3];
    PropsAnglesToVectors(0, 0, 0, up, forward);
    EXPECT_EQ(forward[0], 0.0f);
    EXPECT_EQ(forward[1], 1.0f);
    EXPECT_EQ(forward[2], 0.0f);
    EXPECT_EQ(up[2], -1.0f);
    // A quarter turn about c turns forward to +x.
    PropsAnglesToVectors(0, 0, 64, up, forward);
    EXPECT_NEAR(forward[0], 1.0f, 1e-6f);
    EXPECT_NEAR(forward[1], 0.0f, 1e-6f);
}

// With no props the bloat must succeed even though the dependency list is empty. The bytes are
// compared with the writer's own Bloated chunk, which pins the headers and the empty tables.
TEST_F(PropsDataTest, AnEmptyChunkBloatsToEmptyTablesWithoutOpeningAModel) {
    const std::vector<uint8_t> out = Bloat(MapwPropsStripped({}), MapwDepNames({}));
    const MapwBytes want = MapwPropsBloated({});
    EXPECT_EQ(out, want);
    CProps *props = Import(out, MapwDepNames({}));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsGetCount(props), 0u);
    EXPECT_EQ(PropsFindById(props, 7), -1);
    PropsDestroy(props);
    EXPECT_TRUE(Lines().empty());
}

// Three props cover the numbering across models: p0 uses a, p1 uses b, and p2 uses b with its
// outline turned off. No outline point is near enough to a line, or alike enough in its bytes, to
// be thinned, so every point can be counted.
TEST_F(PropsDataTest, BloatExpandsRecordsAndBuildsPathingPointsPlanesAndPortals) {
    // Model a: three planes, link 1 on a ground point; model b: two planes.
    const std::u16string a = Model("a.mdl",
                                   {{0, 0, 1, 0, 0, 0, 0},
                                    {0, 0x2, 0, 0, 10, 0, 0},
                                    {1, 0, 0, 0, 0, 10, -5},
                                    {2, 0, 0, 0, 10, 10, -5},
                                    {3, 0x2, 0, 2, 20, 10, -5}},
                                   {{1, 7}, {0, 2}});
    const std::u16string b = Model("b.mdl", {{1, 0x1, 0, 0, 0, 0, 0}, {2, 0x2, 0, 0, 5, 5, 0}});
    MapwStrippedProp p0;
    p0.x = 1000, p0.y = 2000, p0.z = 3;
    p0.scaleCode = 128;
    p0.footprint = {{1, 2}, {-3, 4}};
    MapwStrippedProp p1;
    p1.name = 1;
    p1.x = -500;
    p1.flags = PROP_FLAG_ALWAYS_VISIBLE;
    // Copied from p1, so it has the same model and position, and only the flag and footprint
    // differ.
    MapwStrippedProp p2 = p1;
    p2.flags = PROP_FLAG_NO_OUTLINE;
    p2.footprint = {{5, 5}};
    MapwPropsTail tail;
    // The ids name props out of order, so a lookup cannot pass by returning the id's position in
    // the list.
    tail.ids = {{77, 2}, {78, 0}};
    tail.textures = true;
    // The first entry gives prop 1 the name of a. The second names dependency 9 of 2, which leaves
    // prop 2 without a texture but does not fail the import.
    tail.textureNames = {{1, 0}, {2, 9}};
    tail.version = PROPS_VERSION_NEWER;
    const std::u16string deps = MapwDepNames({a, b});
    const std::vector<uint8_t> out = Bloat(MapwPropsStripped({p0, p1, p2}, tail), deps);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[4], PROPS_VERSION);  // version 18 bloats to 17
    CProps *props = Import(out, deps);
    ASSERT_NE(props, nullptr);
    ASSERT_EQ(PropsGetCount(props), 3u);
    const IProps::Prop *q0 = props->propArray[0];
    EXPECT_NEAR(q0->scale, 1.0039f, 1e-4f);
    EXPECT_EQ(q0->forward[1], 1.0f);
    ASSERT_EQ(q0->footprintCount, 2u);
    // The offset (-3, 4) added to the prop's position (1000, 2000) gives (997, 2004).
    EXPECT_EQ(props->footprints[q0->footprintStart + 1].x, 997.0f);
    EXPECT_EQ(props->footprints[q0->footprintStart + 1].y, 2004.0f);
    // Two props share b's record; ids and textures landed.
    EXPECT_EQ(props->propArray[1]->modelData, props->propArray[2]->modelData);
    EXPECT_EQ(PropsFindById(props, 77), 2);
    EXPECT_EQ(PropsFindById(props, 78), 0);
    EXPECT_EQ(props->propArray[0]->flags & PROP_FLAG_HAS_ID, PROP_FLAG_HAS_ID);
    EXPECT_EQ(std::u16string(props->propArray[1]->textureName), a);
    EXPECT_EQ(props->propArray[2]->textureName, nullptr);  // name 9: none

    // Planes: a owns 1-3, b 4-5; the prop with 0x01 adds none.
    uint32_t planeCount = 0;
    const uint16_t *planes = PropsGetPlaneTable(props, &planeCount);
    // Three planes from a, two from b and the unused entry 0 make six.
    ASSERT_EQ(planeCount, 6u);
    // Entries 1 to 3 name prop 0 and entries 4 and 5 name prop 1. Entry 0 is filler, not a plane
    // of prop 0.
    const uint16_t wantPlanes[6] = {0, 0, 0, 0, 1, 1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(planes[i], wantPlanes[i]) << i;

    TArray<PropPathPoint> points;
    TArray<PropPoint> portals;
    PropsGetPathingPoints(props, &points, &portals);
    // Ground first: footprints (last one flagged 0x02), a's ground outline, p2's footprint; then the planes.
    ASSERT_EQ(points.Count(), 2u + 2u + 1u + 3u + 2u);
    EXPECT_EQ(points[1].flags, PROP_PATH_FOOTPRINT_END);
    const PropPathPoint &linked = points[2];
    // The model point is at the origin, so it lands on the prop's own position.
    EXPECT_EQ(linked.x, std::nearbyint(1000 + q0->scale * 0));
    EXPECT_EQ(linked.flags, PROP_PATH_LINKED);
    // No prop comes before p0, so its link number is not offset.
    EXPECT_EQ(linked.link, 1u);
    // Ten model units at scale 1.0039 are 10.04, which rounds to x = 1010.
    EXPECT_EQ(points[3].x, std::nearbyint(1000 + q0->scale * 10 * 1.0f));
    EXPECT_EQ(points[5].plane, 1u);
    EXPECT_EQ(points[7].plane, 3u);
    EXPECT_EQ(points[8].plane, 4u);  // b's plane 1 after a's three
    EXPECT_EQ(points[9].plane, 5u);
    // One portal pair: the linked point and its successor.
    ASSERT_EQ(portals.Count(), 2u);
    // The linked point is the third ground point and its successor the fourth; the footprints
    // carry no link and so open no portal.
    EXPECT_EQ(portals[0].x, linked.x);
    EXPECT_EQ(portals[1].x, points[3].x);
    // The layer value of a (its first kind 0 record) times the scale.
    PropsDestroy(props);

    // Without keep-pathing the tables are skipped.
    props = Import(out, deps, 0);
    ASSERT_NE(props, nullptr);
    PropsGetPlaneTable(props, &planeCount);
    EXPECT_EQ(planeCount, 0u);
    PropsDestroy(props);
}

// Five points go in and four come out. Only (10,1) is dropped: it has the same bytes as the first
// point and is 1 unit from the line to (20,0). The last point has flag 0x2 and ends the outline.
TEST_F(PropsDataTest, SimplifyDropsPointsNearTheLineWithTheSameBytes) {
    const std::u16string m = Model("line.mdl", {{0, 0, 0, 0, 0, 0, 0},
                                                {0, 0, 0, 0, 10, 1, 0},   // 1 from the line: dropped
                                                {0, 0, 0, 0, 20, 0, 0},   // kept (the point after)
                                                {0, 0, 0, 0, 30, 5, 0},   // 2.5 away: kept
                                                {0, 0x2, 0, 0, 40, 0, 0}});
    MapwStrippedProp p;
    p.scaleCode = 128;
    const std::u16string deps = MapwDepNames({m});
    CProps *props = Import(Bloat(MapwPropsStripped({p}), deps), deps);
    ASSERT_NE(props, nullptr);
    TArray<PropPathPoint> points;
    TArray<PropPoint> portals;
    PropsGetPathingPoints(props, &points, &portals);
    EXPECT_EQ(points.Count(), 4u);
    PropsDestroy(props);
}

// Each case starts from a chunk with one prop and one dependency name and breaks a single rule, so
// a null result points at that rule.
TEST_F(PropsDataTest, DamagedChunksFailTheImport) {
    MapwBloatedProp one;
    MapwPropsTail tail;
    const std::u16string deps = MapwDepNames({u"x.mdl"});
    struct Case {
        const char *what;
        MapwBytes bytes;
    };
    std::vector<Case> cases;
    MapwPropsTail bad = tail;
    bad.magic = 1;
    cases.push_back({"magic", MapwPropsBloated({one}, bad)});
    bad = tail;
    bad.version = 16;
    cases.push_back({"version", MapwPropsBloated({one}, bad)});
    bad = tail;
    bad.ids = {{5, 1}};  // prop 1 of 1
    cases.push_back({"id beyond the props", MapwPropsBloated({one}, bad)});
    bad = tail;
    bad.textures = true;
    // Prop 3 of 1. Unlike a texture name out of range, which is skipped, a prop index out of range
    // fails the import.
    bad.textureNames = {{3, 0}};
    cases.push_back({"texture beyond the props", MapwPropsBloated({one}, bad)});
    bad = tail;
    bad.textures = true;
    bad.textureFormat = 1;
    cases.push_back({"texture format", MapwPropsBloated({one}, bad)});
    MapwBloatedProp named = one;
    // Index 1 is the first one past a list with one name.
    named.name = 1;
    cases.push_back({"name index", MapwPropsBloated({named})});
    // Both limits are exclusive, so 0 and 10000 themselves are refused, and NaN is refused because
    // it compares false with either.
    for (float scale : {0.0f, -1.0f, 10000.0f, NAN}) {
        MapwBloatedProp scaled = one;
        scaled.scale = scale;
        cases.push_back({"scale a model cannot take", MapwPropsBloated({scaled})});
    }
    bad = tail;
    bad.end = false;
    cases.push_back({"no end", MapwPropsBloated({one}, bad)});
    MapwBytes cut = MapwPropsBloated({one});
    // The header, chunk header and count take 5 + 5 + 2 bytes, which leaves 18 of the record's 48.
    cut.resize(30);
    cases.push_back({"cut record", cut});
    // Pathing points of 57 bytes under tag 1 (two and a bit records).
    MapwBytes points = MapwPropsBloated({one}, tail, {PropPathPoint{}, PropPathPoint{}});
    // Offset of the points chunk: file header 5, tag 0 header 5, prop count 2 and one record of 48
    // without a footprint, 60 in all. The assertion below catches a layout change before the edit
    // hits the wrong bytes.
    const size_t tag1 = 5 + 5 + 2 + 48;
    ASSERT_EQ(points[tag1], 1);
    points[tag1 + 1] = 4 + 57;
    points.insert(points.begin() + tag1 + 5 + 4 + 48, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"57 bytes of points", points});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.bytes, deps), nullptr);
    }
    // The good one imports.
    CProps *props = Import(MapwPropsBloated({one}, tail), deps);
    ASSERT_NE(props, nullptr);
    PropsDestroy(props);
}

// The bloat has its own checks, reached before any import: the texture format, the name index, the
// dependency list and the length.
TEST_F(PropsDataTest, DamagedStrippedChunksFailTheBloat) {
    const std::u16string deps = MapwDepNames({u"x.mdl"});
    MapwStrippedProp p;
    MapwPropsTail bad;
    bad.textures = true;
    bad.textureFormat = 1;
    EXPECT_TRUE(Bloat(MapwPropsStripped({p}, bad), deps).empty());
    MapwStrippedProp named = p;
    // With a single name index 3 has no model, and the pathing pass refuses it.
    named.name = 3;
    EXPECT_TRUE(Bloat(MapwPropsStripped({named}), deps).empty());
    EXPECT_TRUE(Bloat(MapwPropsStripped({p}), MapwDepNames({})).empty());  // props but no names
    MapwBytes cut = MapwPropsStripped({p});
    cut.resize(cut.size() - 8);
    EXPECT_TRUE(Bloat(cut, deps).empty());
    // A model file id the archive lacks stops the bloat with a line.
    const char16_t missing[] = {0x100 + 5, 0x100, 0, 0};
    EXPECT_TRUE(Bloat(MapwPropsStripped({p}), std::u16string(missing, 4)).empty());
    // Searches within each line, so other text or other lines in the log do not matter.
    bool logged = false;
    for (const std::string &l : Lines())
        logged = logged || l.find("Prop FileExists: 00000006") != std::string::npos;
    EXPECT_TRUE(logged);
    // Without tag 6 the bloat goes on.
    EXPECT_FALSE(Bloat(MapwPropsStripped({p}), deps).empty());
}

}  // namespace
