/*
 * Checks how pathing input is gathered and how the path maps are built from it, each half first on
 * small hand-made input. For gathering, points and outlines are written in their bloated form,
 * imported again and passed to PathSegmentsCollect, and the results are compared after the
 * ground's own segments have been cut off. For building, plain squares go straight to
 * PathMapsBuild. A generated map then runs through both in turn, with a checksum over everything
 * gathered. Most cases also check the log, since dropped edges and failures are reported there.
 */
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathmapgen.h"

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/testsupport/mapwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A level 32 × 32 cell terrain over (0, −3072) … (3072, 0).
constexpr MapRect RECT{0, -3072, 3072, 0};
// Lies on the 4 unit grid, so its seed has exactly these coordinates.
constexpr MathVec2 INSIDE{1500, -1500};

// Owns the three imported objects and frees them at the end of the test. Pass it by reference: a
// copy would free them a second time.
struct Inputs {
    CTerrain *terrain = nullptr;
    CProps *props = nullptr;
    MapCollision *collision = nullptr;

    Inputs(const std::vector<PropPathPoint> &points = {}, const std::vector<uint16_t> &planes = {},
           const std::vector<PropPoint> &portals = {},
           const std::vector<std::vector<MapwCollisionVertex>> &shapes = {}) {
        const std::vector<uint8_t> t = TrnTestWriteBloated(TrnTestTerrainFor(RECT.x0, RECT.y0, RECT.x1, RECT.y1));
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        terrain = TerrainCreate(RECT, 0, uint32_t(t.size()), t.data(), u"", &progress);
        const MapwBytes p = MapwPropsBloated({}, {}, points, planes, portals);
        props = PropsImport(RECT, uint32_t(p.size()), p.data(), nullptr, 1);
        // Without shapes collision stays null, so most cases also cover a map that has no
        // collision outlines.
        if (!shapes.empty()) {
            const MapwBytes c = MapwCollisionChunk(shapes);
            collision = MapCollisionImport(uint32_t(c.size()), c.data(), true);
        }
    }
    ~Inputs() {
        TerrainDestroy(terrain);
        PropsDestroy(props);
        MapCollisionFree(collision);
    }
};

struct Collected {
    bool ok = false;
    std::vector<PathSegment> segments;
    std::vector<PathPortalInput> portals;
    std::vector<PathSeed> seeds;
    std::vector<uint16_t> planeTable;
    std::vector<std::string> log;
};

// Runs one collection and copies all it produced into plain vectors, so the result outlives the
// engine's arrays and the log queue.
Collected Collect(const Inputs &in, const std::vector<MathVec2> &starts = {INSIDE}) {
    TArray<PathSegment> segments;
    TArray<PathPortalInput> portals;
    TArray<PathSeed> seeds;
    TArray<uint16_t> planes;
    // The queue has to exist before the call to catch its messages, and is read before it is
    // destroyed. Each line starts with its level, as in "2 Path bloat: ...".
    HLogQueue log = LogQueueCreate(0);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Collected c;
    c.ok = PathSegmentsCollect(0, RECT, 0, uint32_t(starts.size()), starts.data(), in.terrain, in.props,
                               in.collision, &progress, &segments, &portals, &seeds, &planes);
    c.log = MapLogTestLines(log);
    LogQueueDestroy(log);
    c.segments.assign(segments.Ptr(), segments.Ptr() + segments.Count());
    c.portals.assign(portals.Ptr(), portals.Ptr() + portals.Count());
    c.seeds.assign(seeds.Ptr(), seeds.Ptr() + seeds.Count());
    c.planeTable.assign(planes.Ptr(), planes.Ptr() + planes.Count());
    return c;
}

// Segments after the ground's.
std::vector<PathSegment> Added(const Collected &c) {
    // Counted once, on a map without points or outlines, and reused by every later call. It fits
    // only collections from the default start point whose flood traces the same ground. Check ok
    // first: a failed collection may hold fewer segments than are skipped here.
    static const size_t ground = [] {
        Inputs none;
        return Collect(none).segments.size();
    }();
    return {c.segments.begin() + std::ptrdiff_t(ground), c.segments.end()};
}

// Takes the flags before the plane, the other way round from the struct. The flag constants are
// local to pathdata.cpp, so the cases spell them out: 0x1 seed, 0x2 break, 0x4 portal, 0x8 side A,
// 0x10 side B.
PropPathPoint Pt(float x, float y, uint32_t flags = 0, uint32_t plane = 0, uint16_t link = 0, uint16_t target = 0) {
    return PropPathPoint{x, y, 0, plane, flags, link, target};
}

}  // namespace

TEST(PathCollect, StartPointsBecomeSeedsOnAFourUnitGrid) {
    Inputs in;
    const Collected c =
        Collect(in, {INSIDE, {5.6f, -5.6f}, {-2.5f, 2.5f}, {7.5f, -9.5f}, {131070.9f, -131070.9f}});
    ASSERT_TRUE(c.ok);
    // Rounded first, then cut to a multiple of 4 towards zero: 7.5 becomes 8 and stays 8, while
    // -5.6 becomes -6 and ends at -4. The last point rounds to 131071, and 131071 / 4 is 32767,
    // the largest 16-bit value, giving 131068. Points off the terrain get seeds as well.
    const double expected[][2] = {{1500, -1500}, {4, -4}, {0, 0}, {8, -8}, {131068, -131068}};
    ASSERT_EQ(c.seeds.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.seeds[i].x, expected[i][0]) << i;
        EXPECT_EQ(c.seeds[i].y, expected[i][1]) << i;
        EXPECT_EQ(c.seeds[i].map, 0u);
    }
    EXPECT_TRUE(c.portals.empty());
    EXPECT_TRUE(c.planeTable.empty());
}

TEST(PathCollect, FailsOnStartPointsItCannotSeedOrFlood) {
    Inputs in;
    struct Case {
        const char *name;
        std::vector<MathVec2> starts;
        const char *logged;
    };
    // The first three rows fail the range check, where the limit itself is already outside and NaN
    // counts as outside. The last two pass it and fail only once the flood has traced nothing;
    // (-50, 50) is within the limits but off the terrain.
    const Case cases[] = {
        {"x at the limit", {INSIDE, {131071.0f, 0}}, "start point 1 at (131071, 0)"},
        {"y beyond it", {{0, -200000.0f}}, "start point 0 at (0, -200000)"},
        {"no position", {{NAN, 0}}, "start point 0"},
        {"no start point", {}, "no walkable ground found from 0 start points"},
        {"only on the border", {{-50, 50}}, "no walkable ground found from 1 start points"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const Collected c = Collect(in, k.starts);
        EXPECT_FALSE(c.ok);
        // One line only: the collection stops at the first thing that fails it.
        ASSERT_EQ(c.log.size(), 1u);
        EXPECT_EQ(c.log[0].rfind("2 ", 0), 0u) << c.log[0];
        EXPECT_NE(c.log[0].find(k.logged), std::string::npos) << c.log[0];
    }
}

TEST(PathCollect, EdgesRunFromTheirHigherEndWithPortalSidesToMatch) {
    struct Case {
        PropPathPoint a, b;
        double start[2], end[2];
        uint8_t sides;  // 0: no portal
    };
    // Row by row: a rising edge is turned, so side A becomes 2; a level edge from the larger x
    // stays; a level edge from the smaller x is turned, so side B becomes 1; both sides give 3 in
    // either direction; a falling edge stays, so side A is 1. The break on each second point keeps
    // the rows from being joined.
    const Case cases[] = {
        {Pt(0, 0, 0x4 | 0x8, 0, 7, 3), Pt(0, 10, 0x2), {0, 10}, {0, 0}, 2},
        {Pt(10, 5), Pt(0, 5, 0x2), {10, 5}, {0, 5}, 0},
        {Pt(0, 5, 0x4 | 0x10, 0, 8, 0), Pt(10, 5, 0x2), {10, 5}, {0, 5}, 1},
        {Pt(3, 8, 0x4 | 0x8 | 0x10, 0, 9, 1), Pt(1, 2, 0x2), {3, 8}, {1, 2}, 3},
        {Pt(0, 10, 0x4 | 0x8, 0, 10, 2), Pt(0, 0, 0x2), {0, 10}, {0, 0}, 1},
    };
    std::vector<PropPathPoint> points;
    for (const Case &k : cases) {
        points.push_back(k.a);
        points.push_back(k.b);
    }
    Inputs in(points);
    const Collected c = Collect(in);
    ASSERT_TRUE(c.ok);
    const std::vector<PathSegment> added = Added(c);
    ASSERT_EQ(added.size(), std::size(cases));
    // Counts portal rows only. The second row has none, so the third expects index 1 and not 2.
    uint16_t portal = 0;
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &k = cases[i];
        const PathSegment &s = added[i];
        EXPECT_EQ(s.startX, k.start[0]);
        EXPECT_EQ(s.startY, k.start[1]);
        EXPECT_EQ(s.endX, k.end[0]);
        EXPECT_EQ(s.endY, k.end[1]);
        EXPECT_EQ(s.vectorX, k.end[0] - k.start[0]);
        EXPECT_EQ(s.vectorY, k.end[1] - k.start[1]);
        EXPECT_EQ(s.map, 0u);
        if (!k.sides) {
            EXPECT_EQ(s.portal, PATH_PORTAL_NONE);
            continue;
        }
        ASSERT_EQ(s.portal, portal);
        const PathPortalInput &p = c.portals[portal++];
        EXPECT_EQ(p.map, 0u);
        EXPECT_EQ(p.target, k.a.linkedPlane);
        EXPECT_EQ(p.pairId, k.a.link);
        EXPECT_EQ(p.sideFlags, k.sides);
        // The definition is zeroed before it is filled in, so the fields nobody sets are fixed
        // too.
        EXPECT_EQ(p.zero[0], 0u);
        EXPECT_EQ(p.zero[1], 0u);
    }
    EXPECT_EQ(c.portals.size(), portal);
}

TEST(PathCollect, DropsEmptyEdgesAndEdgesWithoutAnEnd) {
    // The first edge has no length, and the last point lacks a break and so opens an edge with no
    // end. Only the edge from (20, 30) to (20, 40) is left, stored from its upper end.
    Inputs in({Pt(3, 4, 0x4 | 0x8, 0, 5, 0), Pt(3, 4, 0x2), Pt(20, 30), Pt(20, 40)});
    const Collected c = Collect(in);
    // Both faults in the points are logged and skipped; neither fails the collection.
    ASSERT_TRUE(c.ok);
    const std::vector<PathSegment> added = Added(c);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].startY, 40.0);
    // The empty edge started at a portal point, but it is dropped before a portal is defined.
    EXPECT_TRUE(c.portals.empty());
    ASSERT_EQ(c.log.size(), 2u);
    EXPECT_EQ(c.log[0], "0 Degenerate pathing segment at (3, 4)");
    EXPECT_NE(c.log[1].find("(20, 40)"), std::string::npos) << c.log[1];
}

TEST(PathCollect, PlanesGetTheirOwnSeedsPortalIndicesAndPlaneTable) {
    // A ground portal, then plane 1 (a square with a portal edge and a seed)
    // and plane 2 (one edge); portal indices count within each map index.
    Inputs in({Pt(100, -100, 0x4, 0, 1, 1), Pt(200, -100, 0x2),
               Pt(100, -100, 0x4, 1, 1, 0), Pt(200, -100, 0, 1), Pt(200, -200, 0, 1), Pt(100, -200, 0, 1),
               Pt(100, -100, 0x2, 1), Pt(150, -150, 0x1, 1),
               Pt(0, 0, 0x4, 2, 2, 1), Pt(50, 0, 0x2, 2)},
              {0, 7, 9});
    const Collected c = Collect(in);
    ASSERT_TRUE(c.ok);
    const std::vector<PathSegment> added = Added(c);
    // One ground edge, four sides of the square and one edge of plane 2. The seed point adds none,
    // because the break just before it ends the square.
    ASSERT_EQ(added.size(), 6u);
    const uint16_t maps[] = {0, 1, 1, 1, 1, 2};
    // Plane 2's portal is the third in the list and still has index 0, as counting restarts with
    // each map index.
    const uint16_t portals[] = {0, 0, PATH_PORTAL_NONE, PATH_PORTAL_NONE, PATH_PORTAL_NONE, 0};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(added[i].map, maps[i]) << i;
        EXPECT_EQ(added[i].portal, portals[i]) << i;
    }
    ASSERT_EQ(c.portals.size(), 3u);
    EXPECT_EQ(c.portals[1].map, 1u);
    EXPECT_EQ(c.portals[1].target, 0u);
    EXPECT_EQ(c.portals[2].map, 2u);
    // The first seed is the start point's; the second comes from the seed point of plane 1.
    ASSERT_EQ(c.seeds.size(), 2u);
    EXPECT_EQ(c.seeds[1].x, 150.0);
    EXPECT_EQ(c.seeds[1].y, -150.0);
    EXPECT_EQ(c.seeds[1].map, 1u);
    EXPECT_EQ(c.planeTable, (std::vector<uint16_t>{0, 7, 9}));
}

TEST(PathCollect, CollisionOutlinesAreGroundEdgesWithPortalsInside) {
    // Group A's second point and group B's first are gates (flag bits 1 and
    // 2); B's last point is flagged too but has no edge and no partner.
    Inputs in({}, {}, {},
              {{{100, -100, 0}, {200, -100, 1}, {200, -200, 0}}, {{300, -300, 2}, {400, -300, 0}, {400, -400, 1}}});
    const Collected c = Collect(in);
    ASSERT_TRUE(c.ok);
    const std::vector<PathSegment> added = Added(c);
    // Two edges for each outline of three points. The break set on an outline's last point
    // prevents a fifth edge from (200, -200) to (300, -300).
    ASSERT_EQ(added.size(), 4u);
    const double expected[4][4] = {
        {200, -100, 100, -100}, {200, -100, 200, -200}, {400, -300, 300, -300}, {400, -300, 400, -400}};
    const uint16_t portal[4] = {PATH_PORTAL_NONE, 0, 1, PATH_PORTAL_NONE};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i].startX, expected[i][0]);
        EXPECT_EQ(added[i].startY, expected[i][1]);
        EXPECT_EQ(added[i].endX, expected[i][2]);
        EXPECT_EQ(added[i].endY, expected[i][3]);
        EXPECT_EQ(added[i].map, 0u);
        EXPECT_EQ(added[i].portal, portal[i]);
    }
    // The flagged last point has a pair number, but the break on it means that no edge and so no
    // portal is made from it.
    ASSERT_EQ(c.portals.size(), 2u);
    EXPECT_EQ(c.portals[0].pairId, 0x8000u);
    EXPECT_EQ(c.portals[0].target, 0u);
    EXPECT_EQ(c.portals[0].sideFlags, 1u);  // bit 1 as stored: the edge kept its direction
    EXPECT_EQ(c.portals[1].pairId, 0x8001u);
    EXPECT_EQ(c.portals[1].sideFlags, 1u);  // bit 2 on an edge stored reversed
    // The message comes from the unpaired portal point that is taken off the list again before the
    // flood.
    ASSERT_EQ(c.log.size(), 1u);
    EXPECT_NE(c.log[0].find("(400, -400)"), std::string::npos) << c.log[0];
}

// ---------------------------------------------------------------------------
// Building every map index.

namespace {

// A closed square of map index `map` round (x, y) with a seed inside.
void Square(std::vector<PathSegment> *segs, std::vector<PathSeed> *seeds, uint16_t map, double x, double y) {
    const double s = 100;
    // The first corner is repeated at the end so that the fourth side closes the square.
    const double c[5][2] = {{x - s, y + s}, {x + s, y + s}, {x + s, y - s}, {x - s, y - s}, {x - s, y + s}};
    for (int i = 0; i < 4; ++i) {
        const double *a = c[i], *b = c[i + 1];
        // The same order of ends as in s_AddEdge, needed here because these segments reach
        // PathMapsBuild without passing through it.
        const bool aFirst = a[1] > b[1] || (a[1] == b[1] && a[0] > b[0]);
        const double *s0 = aFirst ? a : b, *s1 = aFirst ? b : a;
        segs->push_back({s0[0], s0[1], s1[0], s1[1], s1[0] - s0[0], s1[1] - s0[1], map, PATH_PORTAL_NONE});
    }
    seeds->push_back({x, y, map});
}

struct Built {
    bool ok;
    uint32_t count;
    std::vector<std::string> log;
};

// Builds one square for each entry of maps, 1000 units apart so that they don't touch. The entries
// must ascend, as PathMapsBuild reads the records in runs.
Built BuildMaps(uint32_t planeCount, const std::vector<uint16_t> &maps) {
    std::vector<PathSegment> segs;
    std::vector<PathSeed> seeds;
    for (uint16_t m : maps)
        Square(&segs, &seeds, m, 1000.0 * m, 0);
    TArray<uint8_t> out;
    out.Add(0xAB);  // whatever the element wrote before
    HLogQueue log = LogQueueCreate(0);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Built b;
    // No portals are passed: the null pointer goes with a count of 0 and is never read.
    b.ok = PathMapsBuild(MAP_STAGE_BLOAT, planeCount, uint32_t(segs.size()), segs.data(), 0, nullptr,
                         uint32_t(seeds.size()), seeds.data(), &progress, &out);
    b.log = MapLogTestLines(log);
    LogQueueDestroy(log);
    // Each map's progress task must be closed again, in the rows that fail as well.
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    EXPECT_EQ(out[0], 0xAB);
    // The count sits right behind the byte added at the start, at offset 1, which is why it is
    // copied out and not read through a cast pointer.
    std::memcpy(&b.count, out.Ptr() + 1, 4);
    return b;
}

// The part of the message after the numbers, compared to the letter. A change to the text in
// s_TooFewMaps has to be made here too.
const char TOO_FEW[] =
    "pathing maps were built. This can happen when there are props that have nothing but degenerate pathing "
    "segments. Check for props that have been placed in ways that would invalidate their pathing.  For example a "
    "horizontal walkable plane that has been rotated making it vertical would cause this error.Check VivEvad.log "
    "for the locations of the degenerate pathing data.";

}  // namespace

TEST(PathMapsBuild, CountsTheMapsAndNeedsOneForEveryPlane) {
    struct Case {
        const char *name;
        uint32_t planeCount;
        std::vector<uint16_t> maps;
        bool ok;
        uint32_t count;
        const char *logged;  // start of the one line, or null
    };
    // planeCount includes the ground, so indices 0, 1 and 2 satisfy a count of 3. The short row is
    // noticed only after the loop, with 2 maps built. The skipped row stops inside it: after index
    // 0 the next segment has index 2 where 1 is due, so the count stays at 1.
    const Case cases[] = {
        {"ground only", 0, {0}, true, 1, nullptr},
        {"ground and two planes", 3, {0, 1, 2}, true, 3, nullptr},
        {"more maps than planes", 1, {0, 1}, true, 2, nullptr},
        {"a plane short", 3, {0, 1}, false, 2, "2 This map has 3 pathable props but only 2 "},
        {"a map index skipped", 3, {0, 2}, false, 1, "2 This map has 3 pathable props but only 1 "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const Built b = BuildMaps(k.planeCount, k.maps);
        EXPECT_EQ(b.ok, k.ok);
        EXPECT_EQ(b.count, k.count);
        if (!k.logged) {
            EXPECT_TRUE(b.log.empty());
            continue;
        }
        ASSERT_EQ(b.log.size(), 1u);
        EXPECT_EQ(b.log[0], std::string(k.logged) + TOO_FEW);
    }
}

// ---------------------------------------------------------------------------
// A generated map from end to end.

namespace {

// Writes field by field, since whole structs would bring padding bytes of no fixed value into the
// checksum. The order of the fields and the machine's byte order are part of the result.
std::vector<uint8_t> Serialise(const Collected &c) {
    std::vector<uint8_t> out;
    auto put = [&out](const auto &v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        out.insert(out.end(), p, p + sizeof v);
    };
    for (const PathSegment &s : c.segments) {
        for (double v : {s.startX, s.startY, s.endX, s.endY, s.vectorX, s.vectorY})
            put(v);
        put(s.map);
        put(s.portal);
    }
    for (const PathPortalInput &p : c.portals) {
        put(p.map);
        put(p.target);
        put(p.pairId);
        put(p.sideFlags);
    }
    for (const PathSeed &s : c.seeds) {
        put(s.x);
        put(s.y);
        put(s.map);
    }
    for (uint16_t v : c.planeTable)
        put(v);
    return out;
}

// Passes no progress object, which PathSegmentsCollect allows, and doesn't record the log, so log
// stays empty in the result.
Collected CollectGenerated(const PathGenMap &m) {
    TArray<PathSegment> segments;
    TArray<PathPortalInput> portals;
    TArray<PathSeed> seeds;
    TArray<uint16_t> planes;
    Collected c;
    c.ok = PathSegmentsCollect(0, m.rect, 0, uint32_t(m.startPoints.size()), m.startPoints.data(), m.terrain,
                               m.props, m.collision, nullptr, &segments, &portals, &seeds, &planes);
    c.segments.assign(segments.Ptr(), segments.Ptr() + segments.Count());
    c.portals.assign(portals.Ptr(), portals.Ptr() + portals.Count());
    c.seeds.assign(seeds.Ptr(), seeds.Ptr() + seeds.Count());
    c.planeTable.assign(planes.Ptr(), planes.Ptr() + planes.Count());
    return c;
}

}  // namespace

TEST(PathCollect, GeneratedMapGathersEveryMapIndexInOrder) {
    const std::unique_ptr<PathGenMap> map = PathGenMake();
    const Collected c = CollectGenerated(*map);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.planeTable, map->planeTable);
    // The table has an entry for the ground too, hence one less.
    const uint32_t planes = uint32_t(map->planeTable.size()) - 1;
    ASSERT_GE(planes, 2u);

    // Map indices ascend in runs 0, 1, … planes.
    uint32_t expectedMap = 0;
    for (const PathSegment &s : c.segments) {
        // Each change must be to the next index exactly. A gap or a step back would make
        // PathMapsBuild stop early.
        if (s.map != expectedMap) {
            ASSERT_EQ(s.map, ++expectedMap);
        }
        EXPECT_TRUE(s.vectorX != 0 || s.vectorY != 0);
        EXPECT_TRUE(s.startY > s.endY || (s.startY == s.endY && s.startX > s.endX));
    }
    EXPECT_EQ(expectedMap, planes);
    // One seed per start point and per plane.
    ASSERT_EQ(c.seeds.size(), map->startPoints.size() + planes);
    // The start points' seeds come first, so plane 1's is right behind them, and each plane has
    // exactly one.
    for (uint32_t p = 1; p <= planes; ++p)
        EXPECT_EQ(c.seeds[map->startPoints.size() + p - 1].map, p);
    // The gate of the first wall, and both sides of every plane's portals.
    ASSERT_FALSE(c.portals.empty());
    // Collision outlines are gathered before the props' points, so the gate is the first portal,
    // with the first pair number.
    EXPECT_EQ(c.portals[0].pairId, 0x8000u);
    // One for the gate, and for each plane one on its own map index and one on the ground's.
    EXPECT_EQ(c.portals.size(), 1 + 2 * planes);

    // The same map gathers the same way every time; its fingerprint is fixed.
    const std::vector<uint8_t> bytes = Serialise(c);
    // Compared with a second map generated from scratch, which also shows up differences between
    // two runs of the generator.
    EXPECT_EQ(Serialise(CollectGenerated(*PathGenMake())), bytes);
    // Changes with any gathered value or its position, so a new number here means that the output
    // for existing maps has changed.
    EXPECT_EQ(CrcCompute(0, bytes.data(), bytes.size()), 850303321u);

    TArray<uint8_t> out;
    // The gathered arrays are handed on as they are, so this also proves that their order suits
    // PathMapsBuild, here without a progress object.
    EXPECT_TRUE(PathMapsBuild(MAP_STAGE_BLOAT, uint32_t(c.planeTable.size()), uint32_t(c.segments.size()),
                              c.segments.data(), uint32_t(c.portals.size()), c.portals.data(),
                              uint32_t(c.seeds.size()), c.seeds.data(), nullptr, &out));
    uint32_t count = 0;
    std::memcpy(&count, out.Ptr(), 4);
    // One map for each plane and one for the ground, the same number as the table has entries.
    EXPECT_EQ(count, planes + 1);
}
