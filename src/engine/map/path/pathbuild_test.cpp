#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathbuildread.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;

PathSegment Seg(double x0, double y0, double x1, double y1, uint16_t map = 0, uint16_t portal = PATH_PORTAL_NONE) {
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, map, portal};
}

// The closed polyline through the points; portals[i] is the portal index of
// the edge from point i (none when the list is short).
void Ring(std::vector<PathSegment> *out, const std::vector<MathVec2> &points, uint16_t map = 0,
          const std::vector<uint16_t> &portals = {}) {
    for (size_t i = 0; i < points.size(); ++i) {
        const MathVec2 &a = points[i], &b = points[(i + 1) % points.size()];
        out->push_back(Seg(a.x, a.y, b.x, b.y, map, i < portals.size() ? portals[i] : PATH_PORTAL_NONE));
    }
}

std::vector<MathVec2> Box(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

PathPortalInput Portal(uint16_t map, uint16_t target, uint16_t pairId, uint8_t sideFlags = 0) {
    PathPortalInput p{};
    p.map = map;
    p.target = target;
    p.pairId = pairId;
    p.sideFlags = sideFlags;
    return p;
}

struct Built {
    bool ok = false;
    std::vector<uint8_t> bytes;
    PathwMap map;
    bool parsed = false;
};

Built Build(uint32_t mapIndex, const std::vector<PathSegment> &segments, const std::vector<PathSeed> &seeds,
            const std::vector<PathPortalInput> &portals = {}, PortalExtents *extents = nullptr) {
    Built b;
    TArray<uint8_t> out;
    b.ok = PathMapBuild(MAP_STAGE_BLOAT, mapIndex, uint32_t(segments.size()), segments.data(),
                        uint32_t(portals.size()), portals.data(), uint32_t(seeds.size()), seeds.data(), nullptr,
                        extents, &out);
    b.bytes.assign(out.Ptr(), out.Ptr() + out.Count());
    const uint8_t *cursor = b.bytes.data();
    b.parsed = PathbReadMap(&cursor, b.bytes.data() + b.bytes.size(), &b.map) &&
               cursor == b.bytes.data() + b.bytes.size();
    return b;
}

// The invariants every built map holds, and its query tree against a plain
// containment test at pseudo-random points of the box.
void ExpectSound(const Built &b, const std::vector<PathSeed> &seeds, float x0, float y0, float x1, float y1) {
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(b.parsed);
    EXPECT_EQ(PathbCheck(b.map), "");
    for (const PathSeed &s : seeds) {
        const uint32_t t = PathbLookup(b.map, float(s.x), float(s.y));
        ASSERT_NE(t, NONE) << "seed " << s.x << ", " << s.y;
        const std::vector<uint32_t> near = PathbTouching(b.map, float(s.x), float(s.y), 0.02f);
        EXPECT_NE(std::find(near.begin(), near.end(), t), near.end());
    }
    uint32_t state = 12345;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 3000; ++i) {
        const float x = next(x0, x1), y = next(y0, y1);
        const uint32_t found = PathbLookup(b.map, x, y);
        const std::vector<uint32_t> inside = PathbContaining(b.map, x, y, 0.05f);
        const std::vector<uint32_t> near = PathbTouching(b.map, x, y, 0.05f);
        if (inside.size() == 1) {
            EXPECT_EQ(found, inside[0]) << x << ", " << y;
        }
        if (found == NONE) {
            EXPECT_TRUE(inside.empty()) << x << ", " << y;
        } else {
            EXPECT_NE(std::find(near.begin(), near.end(), found), near.end()) << x << ", " << y;
        }
    }
}

struct ExtentsFree {
    void operator()(PortalExtents *e) const { PortalExtentsDestroy(e); }
};
struct Extents : std::unique_ptr<PortalExtents, ExtentsFree> {
    Extents() : std::unique_ptr<PortalExtents, ExtentsFree>(PortalExtentsCreate()) {}
};

class LogLines {
public:
    LogLines() : m_queue(LogQueueCreate(0)) {}
    ~LogLines() { LogQueueDestroy(m_queue); }
    std::vector<std::string> Read() { return MdlTestLogLines(m_queue); }

private:
    HLogQueue m_queue;
};

TEST(PathMapBuild, ASquareIsOneTrapezoidWithItsFourCorners) {
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    const std::vector<PathSeed> seeds = {{50, 50, 0}, {10, 90, 0}};
    const Built b = Build(0, segs, seeds);
    ExpectSound(b, seeds, -50, -50, 150, 150);
    ASSERT_EQ(b.map.trapezoids.size(), 1u);
    const PathwTrapezoid &t = b.map.trapezoids[0];
    EXPECT_EQ(t.topY, 100);
    EXPECT_EQ(t.bottomY, 0);
    EXPECT_EQ(t.topXLeft, 0);
    EXPECT_EQ(t.topXRight, 100);
    EXPECT_EQ(t.bottomXLeft, 0);
    EXPECT_EQ(t.bottomXRight, 100);
    for (uint32_t link : {t.above[0], t.above[1], t.below[0], t.below[1]})
        EXPECT_EQ(link, NONE);
    EXPECT_EQ(b.map.vertices.size(), 4u);  // each corner once, shared by two sides
    ASSERT_EQ(b.map.points.size(), 2u);
    EXPECT_EQ(b.map.points[1].x, 10);
    EXPECT_EQ(b.map.points[1].y, 90);
    EXPECT_TRUE(b.map.portals.empty());
    // Tag 11's length field is twice its payload.
    const size_t seedsAt = 5 + 32;
    EXPECT_EQ(b.bytes[seedsAt], 11);
    uint32_t length;
    std::memcpy(&length, &b.bytes[seedsAt + 1], 4);
    EXPECT_EQ(length, 32u);
}

TEST(PathMapBuild, KeysVerticesOnTheHundredthGrid) {
    // The top wall reaches 0.004 and 0.003 past the corners: its ends key to
    // the corners (−0.004 to 0, not −0).
    const std::vector<PathSegment> segs = {Seg(0, 100, 0, 0), Seg(100.003, 100, -0.004, 100), Seg(100, 100, 100, 0),
                                           Seg(100, 0, 0, 0)};
    const Built b = Build(0, segs, {{50, 50, 0}});
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.map.vertices.size(), 4u);
    for (const MathVec2 &v : b.map.vertices) {
        EXPECT_TRUE(v.x == 0 || v.x == 100) << v.x;
        EXPECT_FALSE(std::signbit(v.x));
    }
    EXPECT_EQ(b.map.trapezoids.size(), 1u);
}

// Walls whose ends are level within 0.01 count as horizontal: they never
// cross a trapezoid's line, and the lines they bound take the vertex's x.
// (Coordinates are floats, as every source of segments has them: a cut
// point at t = 1 is then the end point exactly.)
TEST(PathMapBuild, NearlyLevelWallsCloseTheRoom) {
    const double up = 1.0 / 256, low = 3.0 / 512;
    const std::vector<PathSegment> segs = {Seg(0, 100, 0, 0), Seg(100, 100 + up, 0, 100), Seg(100, 100 + up, 100, low),
                                           Seg(100, low, 0, 0), Seg(30, 50 + low, 70, 50)};
    const std::vector<PathSeed> seeds = {{50, 75, 0}, {50, 25, 0}};
    const Built b = Build(0, segs, seeds);
    ExpectSound(b, seeds, -20, -20, 120, 120);
    for (const PathwTrapezoid &t : b.map.trapezoids) {
        EXPECT_GE(t.bottomY, 0);
        EXPECT_LE(t.topY, float(100 + up));
        EXPECT_GE(t.bottomXLeft, 0);
        EXPECT_LE(t.topXRight, 100);
    }
    // Above and below the inner wall, around its ends.
    EXPECT_NE(PathbLookup(b.map, 50, 60), NONE);
    EXPECT_NE(PathbLookup(b.map, 50, 40), NONE);
    EXPECT_NE(PathbLookup(b.map, 10, 50.5f), NONE);
}

TEST(PathMapBuild, KeepsOnlyWhatTheSeedsReach) {
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    Ring(&segs, Box(30, 30, 60, 70));       // a hole
    Ring(&segs, Box(200, -40, 300, 120));   // a closed room without a seed
    const std::vector<PathSeed> seeds = {{10, 10, 0}};
    const Built b = Build(0, segs, seeds);
    ExpectSound(b, seeds, -50, -80, 350, 150);
    ASSERT_GE(b.map.trapezoids.size(), 4u);
    for (const PathwTrapezoid &t : b.map.trapezoids) {
        EXPECT_GE(t.bottomY, 0);
        EXPECT_LE(t.topY, 100);
        EXPECT_GE(t.bottomXLeft, 0);
        EXPECT_LE(t.topXRight, 100);
    }
    EXPECT_EQ(PathbLookup(b.map, 45, 50), NONE);   // in the hole
    EXPECT_EQ(PathbLookup(b.map, 250, 50), NONE);  // in the unseeded room
    EXPECT_NE(PathbLookup(b.map, 80, 50), NONE);

    // Seeded as well, the room keeps all its trapezoids.
    const std::vector<PathSeed> both = {{10, 10, 0}, {250, 50, 0}};
    const Built c = Build(0, segs, both);
    ExpectSound(c, both, -50, -80, 350, 150);
    EXPECT_EQ(c.map.trapezoids.size(), b.map.trapezoids.size() + 1);
}

TEST(PathMapBuild, AnIdenticalSegmentChangesNothing) {
    std::vector<PathSegment> segs;
    Ring(&segs, {{0, 0}, {10, 90}, {60, 100}, {100, 40}, {70, 0}});
    const std::vector<PathSeed> seeds = {{50, 50, 0}};
    const Built once = Build(0, segs, seeds);
    segs.push_back(segs[2]);
    segs.push_back(Seg(10, 90, 35, 95));  // lies within the edge from (10, 90) to (60, 100)
    const Built twice = Build(0, segs, seeds);
    ASSERT_TRUE(once.ok);
    EXPECT_EQ(once.bytes, twice.bytes);
}

// Star-shaped outlines with many corners, holes and crossing walls: the
// build must hold its invariants and its tree must agree with containment.
TEST(PathMapBuild, IrregularOutlinesHoldTheInvariants) {
    uint32_t state = 99;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1 << 24);
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<PathSegment> segs;
        std::vector<MathVec2> outline;
        const int corners = 6 + round * 4;
        for (int i = 0; i < corners; ++i) {
            const float a = 6.2831853f * float(i) / float(corners);
            const float r = next(300, 1000);
            outline.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
        }
        Ring(&segs, outline);
        // Small obstacles away from the centre, some of them crossing each other.
        for (int k = 0; k < round; ++k) {
            const float cx = next(-200, 200), cy = next(-200, 200);
            if (std::abs(cx) < 40 && std::abs(cy) < 40)
                continue;
            Ring(&segs, {{cx, cy}, {cx + next(5, 60), cy + next(-30, 30)}, {cx + next(-20, 20), cy + next(20, 60)}});
        }
        // Shuffle as the ground's segments arrive.
        for (size_t i = segs.size(); i > 1; --i)
            std::swap(segs[i - 1], segs[size_t(next(0, float(i) - 0.001f))]);
        const std::vector<PathSeed> seeds = {{0.5, 0.25, 0}};
        ExpectSound(Build(0, segs, seeds), seeds, -1100, -1100, 1100, 1100);
    }
}

// Walls crossing each other many times need more cut pieces than twice the
// number of walls.
TEST(PathMapBuild, ACrossingGridGrowsTheCutPieceStore) {
    std::vector<PathSegment> segs;
    Ring(&segs, Box(-10, -10, 210, 210));
    for (int i = 0; i < 10; ++i) {
        segs.push_back(Seg(20.0 * i + 5, 200, 20.0 * i + 12, 0));
        segs.push_back(Seg(0, 20.0 * i + 3, 200, 20.0 * i + 9));
    }
    const std::vector<PathSeed> seeds = {{-5, -5, 0}, {15, 12, 0}};
    const Built b = Build(0, segs, seeds);
    ExpectSound(b, seeds, -20, -20, 220, 220);
    EXPECT_GT(b.map.vertices.size(), 100u);  // a vertex at every crossing
}

// The bytes are checksummed against the map file: the same in every build
// (sanitizer or release, either compiler) and from one run to the next.
TEST(PathMapBuild, BuildsTheSameBytesEveryTime) {
    std::vector<PathSegment> segs;
    Ring(&segs, {{0, 0}, {-30, 50}, {0, 120}, {80, 110}, {120, 60}, {90, -20}});
    Ring(&segs, {{20, 20}, {30, 60}, {60, 40}});
    Ring(&segs, {{70.25, 10.5}, {75.125, 30.75}, {100.375, 20.0625}});
    segs.push_back(Seg(-30, 50, 120, 60));  // a wall across everything
    const std::vector<PathSeed> seeds = {{5, 50, 0}, {85, 40, 0}};
    const Built b = Build(0, segs, seeds);
    ExpectSound(b, seeds, -40, -30, 130, 130);
    EXPECT_EQ(b.bytes, Build(0, segs, seeds).bytes);
    EXPECT_EQ(CrcCompute(0, b.bytes.data(), b.bytes.size()), 0xF6F7B00Eu);
}

TEST(PathMapBuild, ASeedOutsideEveryOutlineFailsOnInfiniteBounds) {
    LogLines log;
    log.Read();
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    TArray<uint8_t> out;
    out.Add(0xAB);
    const PathSeed seed{500, 500, 0};
    EXPECT_FALSE(PathMapBuild(MAP_STAGE_BLOAT, 0, uint32_t(segs.size()), segs.data(), 0, nullptr, 1, &seed, nullptr,
                              nullptr, &out));
    EXPECT_EQ(out.Count(), 1u);  // nothing of the failed map is left behind
    const std::vector<std::string> lines = log.Read();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failure: Infinite trapezoid bounds"), lines.end());
}

TEST(PathMapBuild, WithoutSeedsTheMapIsEmpty) {
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    const Built b = Build(2, segs, {});
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(b.parsed);
    EXPECT_TRUE(b.map.trapezoids.empty());
    EXPECT_TRUE(b.map.sinks.empty());
    EXPECT_EQ(PathbLookup(b.map, 50, 50), NONE);
}

TEST(PathMapBuild, RefusesSegmentsItCannotBuild) {
    const double nan = std::nan("");
    const std::vector<PathSegment> bad = {
        {0, 0, 0, 0, 0, 0, 0, PATH_PORTAL_NONE},       // no length
        {0, 0, 0, 10, 0, 10, 0, PATH_PORTAL_NONE},     // runs upward
        {nan, 0, 0, -1, 0, -1, 0, PATH_PORTAL_NONE},   // not a number
        {0, 1e12, 0, 0, 0, -1e12, 0, PATH_PORTAL_NONE}, // beyond what a float keeps apart
    };
    for (const PathSegment &s : bad) {
        TArray<uint8_t> out;
        EXPECT_FALSE(PathMapBuild(MAP_STAGE_BLOAT, 0, 1, &s, 0, nullptr, 0, nullptr, nullptr, nullptr, &out));
        EXPECT_EQ(out.Count(), 0u);
    }
}

TEST(PathMapBuild, ReportsProgressWithinItsShare) {
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    static std::vector<float> s_values;
    s_values.clear();
    MsProgress progress;
    MsProgressInit(&progress, [](uint32_t, uint32_t, float value) { s_values.push_back(value); }, 0);
    TArray<uint8_t> out;
    const PathSeed seed{50, 50, 0};
    ASSERT_TRUE(PathMapBuild(MAP_STAGE_BLOAT, 0, uint32_t(segs.size()), segs.data(), 0, nullptr, 1, &seed, &progress,
                             nullptr, &out));
    ASSERT_GE(s_values.size(), 4u);
    EXPECT_FLOAT_EQ(s_values[0], 0.2f);  // after the first of four segments
    EXPECT_FLOAT_EQ(s_values[3], 0.8f);
    EXPECT_FLOAT_EQ(s_values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(s_values.begin(), s_values.end()));
}

// ---------------------------------------------------------------------------
// Portals.

// Two rooms on the right of one portal wall, apart from each other: only the
// upper room's side is kept.
TEST(PathMapBuild, ANonContiguousPortalKeepsTheTopRun) {
    std::vector<PathSegment> segs = {Seg(0, 100, 0, 0, 0, 0)};
    Ring(&segs, {{0, 100}, {50, 100}, {50, 60}, {0, 60}}, 0, {});
    Ring(&segs, {{0, 40}, {50, 40}, {50, 0}, {0, 0}}, 0, {});
    // The rings' own sides on x = 0 lie on the portal wall and are skipped.
    const std::vector<PathSeed> seeds = {{25, 80, 0}, {25, 20, 0}};
    Extents extents;
    const Built b = Build(0, segs, seeds, {Portal(0, 1, 9)}, extents.get());
    ExpectSound(b, seeds, -20, -20, 70, 120);
    ASSERT_EQ(b.map.portals.size(), 1u);
    const PathwPortal &p = b.map.portals[0];
    EXPECT_EQ(p.target, 1);
    EXPECT_EQ(p.pairId, 9);
    // The upper room and the zero-height piece on its floor line (a portal
    // side keeps it from collapsing); nothing of the lower room.
    ASSERT_EQ(p.count, 2);
    ASSERT_EQ(b.map.portalList.size(), 2u);
    const PathwTrapezoid &t = b.map.trapezoids[b.map.portalList[p.first]];
    EXPECT_EQ(t.topY, 100);
    EXPECT_EQ(t.bottomY, 60);
    for (uint32_t i = 0; i < p.count; ++i) {
        const PathwTrapezoid &r = b.map.trapezoids[b.map.portalList[p.first + i]];
        EXPECT_GE(r.bottomY, 60);
        EXPECT_EQ(r.portalLeft, 0);
    }
    // The lower room's side still names the portal but is not on its run.
    const uint32_t lower = PathbLookup(b.map, 25, 20);
    ASSERT_NE(lower, NONE);
    EXPECT_EQ(b.map.trapezoids[lower].portalLeft, 0);
}

// A portal wall through the middle of a room of its own map index becomes
// two portals, one per side; the one-way bit closes one of them.
TEST(PathMapBuild, ATwoSidedPortalOfItsOwnMapBecomesTwo) {
    struct Case {
        uint8_t flags, first, copy;
    };
    for (const Case &c : {Case{1, 1, PORTAL_FLAG_CLOSED}, Case{2, PORTAL_FLAG_CLOSED, 2}, Case{3, 3, 3}, Case{0, 0, 0}}) {
        SCOPED_TRACE(int(c.flags));
        std::vector<PathSegment> segs;
        Ring(&segs, Box(0, 0, 100, 100), 4);
        segs.push_back(Seg(50, 100, 50, 0, 4, 0));
        const std::vector<PathSeed> seeds = {{25, 50, 4}, {75, 50, 4}};
        const Built b = Build(4, segs, seeds, {Portal(4, 4, 3, c.flags)});
        ExpectSound(b, seeds, -20, -20, 120, 120);
        ASSERT_EQ(b.map.portals.size(), 2u);
        EXPECT_EQ(b.map.portals[0].flags, c.first);
        EXPECT_EQ(b.map.portals[1].flags, c.copy);
        for (const PathwPortal &p : b.map.portals) {
            EXPECT_GE(p.count, 1);
            EXPECT_EQ(p.target, 4);
            EXPECT_EQ(p.pairId, 3);
        }
        const PathwTrapezoid &left = b.map.trapezoids[b.map.portalList[b.map.portals[0].first]];
        const PathwTrapezoid &right = b.map.trapezoids[b.map.portalList[b.map.portals[1].first]];
        EXPECT_EQ(left.topXRight, 50);
        EXPECT_EQ(left.portalRight, 0);
        EXPECT_EQ(right.topXLeft, 50);
        EXPECT_EQ(right.portalLeft, 1);
    }
}

TEST(PathMapBuild, ATwoSidedPortalToAnotherMapFailsTheBuild) {
    LogLines log;
    log.Read();
    std::vector<PathSegment> segs;
    Ring(&segs, Box(0, 0, 100, 100));
    segs.push_back(Seg(50, 100, 50, 0, 0, 0));
    const std::vector<PathSeed> seeds = {{25, 50, 0}, {75, 50, 0}};
    const Built b = Build(0, segs, seeds, {Portal(0, 2, 3)});
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(b.bytes.empty());
    const std::vector<std::string> lines = log.Read();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failure: Dual-sided portal singleton at (50.000000, 100.000000)"),
              lines.end());
}

// A portal along a wall cut by 1100 corners of the opposite wall has a run
// the stored record cannot count.
TEST(PathMapBuild, APortalRunOf1024OrMoreFailsTheBuild) {
    for (const int corners : {1000, 1100}) {
        SCOPED_TRACE(corners);
        std::vector<PathSegment> segs = {Seg(0, 2 * corners, 0, 0, 0, 0)};
        std::vector<MathVec2> right;
        for (int i = 0; i <= corners; ++i)
            right.push_back({float(100 + (i % 2) * 10), float(2 * corners - 2 * i)});
        for (size_t i = 0; i + 1 < right.size(); ++i)
            segs.push_back(Seg(right[i].x, right[i].y, right[i + 1].x, right[i + 1].y));
        segs.push_back(Seg(0, 2 * corners, right.front().x, right.front().y));
        segs.push_back(Seg(0, 0, right.back().x, right.back().y));
        const Built b = Build(0, segs, {{50, 11, 0}}, {Portal(0, 1, 1)});
        if (corners < 1024) {
            ASSERT_TRUE(b.ok);
            ASSERT_EQ(b.map.portals.size(), 1u);
            EXPECT_GE(b.map.portals[0].count, corners);  // and a zero-height piece at the bottom
            EXPECT_LT(b.map.portals[0].count, 1024);
        } else {
            EXPECT_FALSE(b.ok);
            EXPECT_TRUE(b.bytes.empty());
        }
    }
}

// A prop plane's portal wall reaches beyond the ground's side of the same
// pair: the plane keeps a portal only where the ground has one.
TEST(PathMapBuild, ClipsAPortalToItsPartnersExtent) {
    Extents extents;
    std::vector<PathSegment> ground;
    Ring(&ground, {{0, 20}, {0, 80}, {-100, 80}, {-100, 20}}, 0, {0});  // edge (0, 20)-(0, 80) is the portal
    const std::vector<PathSeed> groundSeeds = {{-50, 50, 0}};
    const Built g = Build(0, ground, groundSeeds, {Portal(0, 1, 6)}, extents.get());
    ExpectSound(g, groundSeeds, -120, 0, 20, 100);
    ASSERT_EQ(g.map.portals.size(), 1u);
    EXPECT_GE(g.map.portals[0].count, 1);

    std::vector<PathSegment> plane;
    Ring(&plane, {{0, 100}, {100, 100}, {100, 0}, {0, 0}}, 1, {PATH_PORTAL_NONE, PATH_PORTAL_NONE, PATH_PORTAL_NONE, 0});
    const std::vector<PathSeed> planeSeeds = {{50, 50, 1}};
    const Built p = Build(1, plane, planeSeeds, {Portal(1, 0, 6)}, extents.get());
    ExpectSound(p, planeSeeds, -20, -20, 120, 120);
    ASSERT_EQ(p.map.portals.size(), 1u);
    const PathwPortal &portal = p.map.portals[0];
    ASSERT_EQ(portal.count, 1);
    const PathwTrapezoid &t = p.map.trapezoids[p.map.portalList[portal.first]];
    EXPECT_EQ(t.topY, 80);
    EXPECT_EQ(t.bottomY, 20);
    EXPECT_EQ(t.portalLeft, 0);
    // The parts above and below lost the portal.
    for (const PathwTrapezoid &other : p.map.trapezoids)
        if (&other != &t) {
            EXPECT_EQ(other.portalLeft, PATH_PORTAL_NONE);
        }
}

}  // namespace

// ---------------------------------------------------------------------------
// Built maps through the path load.

namespace {

// The loaded query tree walked as the run-time lookup does.
const PathTrapezoid *LoadedLookup(const PathMap &m, float x, float y) {
    const PathQueryNode *n = m.root;
    for (uint32_t step = 0; n && step <= m.xNodeCount + m.yNodeCount + m.sinkNodeCount; ++step) {
        if (n->type == SINK_NODE)
            return static_cast<const PathSinkNode *>(n)->trapezoid;
        if (n->type == Y_NODE) {
            const auto *yn = static_cast<const PathYNode *>(n);
            n = (y > yn->y || (y == yn->y && x > yn->x)) ? yn->above : yn->below;
        } else {
            const auto *xn = static_cast<const PathXNode *>(n);
            n = xn->dx * (y - xn->y) - xn->dy * (x - xn->x) > 0 ? xn->left : xn->right;
        }
    }
    return nullptr;
}

TEST(PathMapBuildLoad, BuiltMapsLoadPairAndAnswerLookupsAsBuilt) {
    const uint32_t guid[4] = {7, 7, 7, 7};
    Extents extents;
    // The ground: an irregular room with a pillar, a portal on its east wall
    // into plane 1, and a closed yard nobody reaches.
    std::vector<PathSegment> ground;
    Ring(&ground, {{0, 0}, {-40, 120}, {30, 260}, {200, 240}, {200, 40}, {150, -30}}, 0, {PATH_PORTAL_NONE,
         PATH_PORTAL_NONE, PATH_PORTAL_NONE, 0});
    Ring(&ground, {{60, 60}, {70, 140}, {120, 90}});
    Ring(&ground, {{400, 0}, {400, 100}, {500, 100}, {500, 0}});
    const std::vector<PathSeed> groundSeeds = {{20.5, 100.25, 0}};
    const Built g = Build(0, ground, groundSeeds, {Portal(0, 1, 2)}, extents.get());
    ExpectSound(g, groundSeeds, -60, -50, 520, 280);
    // Plane 1: east of the wall, its portal along the same line.
    std::vector<PathSegment> plane;
    Ring(&plane, {{200, 240}, {300, 240}, {300, 40}, {200, 40}}, 1, {PATH_PORTAL_NONE, PATH_PORTAL_NONE,
         PATH_PORTAL_NONE, 0});
    const std::vector<PathSeed> planeSeeds = {{250.5, 140.5, 1}};
    const Built p = Build(1, plane, planeSeeds, {Portal(1, 0, 2)}, extents.get());
    ExpectSound(p, planeSeeds, 180, 20, 320, 260);
    // Plane 2 has no seed: an empty map.
    std::vector<PathSegment> empty;
    Ring(&empty, Box(0, 0, 10, 10), 2);
    const Built e = Build(2, empty, {});
    ASSERT_TRUE(e.ok);

    // The test writer and the builder agree on the per-map format byte for byte.
    for (const Built *b : {&g, &p, &e})
        EXPECT_EQ(PathwMapChunks(b->map), b->bytes);

    PathwData data;
    data.maps = {g.map, p.map, e.map};
    data.propTable = {0, 5, 6};
    const std::vector<uint8_t> payload = PathwBloated(data);
    CPath *path = PathDataLoad(guid, uint32_t(payload.size()), payload.data(), nullptr);
    ASSERT_NE(path, nullptr);
    const CPathStaticData *sd = path->staticData;
    ASSERT_EQ(sd->map.Count(), 3u);
    const PathMap &m0 = sd->map[0], &m1 = sd->map[1];
    EXPECT_EQ(m0.trapezoidCount, g.map.trapezoids.size());
    EXPECT_EQ(m1.trapezoidCount, p.map.trapezoids.size());
    EXPECT_EQ(sd->map[2].trapezoidCount, 0u);
    ASSERT_EQ(m0.portalCount, 1u);
    ASSERT_EQ(m1.portalCount, 1u);
    EXPECT_EQ(m0.portals[0].pair, &m1.portals[0]);
    EXPECT_EQ(m1.portals[0].pair, &m0.portals[0]);

    uint32_t state = 5;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 2000; ++i) {
        const float x = next(-60, 320), y = next(-50, 280);
        for (const auto &[m, built] : {std::pair{&m0, &g}, std::pair{&m1, &p}}) {
            const PathTrapezoid *t = LoadedLookup(*m, x, y);
            const uint32_t want = PathbLookup(built->map, x, y);
            EXPECT_EQ(t ? uint32_t(t - m->trapezoids) : NONE, want) << x << ", " << y;
        }
    }
    EXPECT_NE(LoadedLookup(m0, 20.5f, 100.25f), nullptr);
    EXPECT_NE(LoadedLookup(m1, 250.5f, 140.5f), nullptr);
    EXPECT_EQ(LoadedLookup(m0, 450, 50), nullptr);
    PathObjectDestroy(path);
}

}  // namespace

namespace {

// Random walls in a closed box, many crossing, on a coarse grid every third
// round (shared end points, collinear overlaps, level ends). A build either
// fails and writes nothing or holds the invariants with a tree that agrees
// with containment.
TEST(PathMapBuild, RandomWallsBuildSoundlyOrFailCleanly) {
    uint32_t state = 1;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1 << 24);
    };
    int built = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::vector<PathSegment> segs;
        Ring(&segs, Box(0, 0, 1000, 1000));
        const double grid = round % 3 == 0 ? 100 : 1;
        for (int i = 0; i < 1 + round % 40; ++i) {
            double c[4];
            for (double &v : c)
                v = std::round(next(0, 1000) / grid) * grid;
            if (c[0] != c[2] || c[1] != c[3])
                segs.push_back(Seg(c[0], c[1], c[2], c[3]));
        }
        for (size_t i = segs.size(); i > 1; --i)
            std::swap(segs[i - 1], segs[size_t(next(0, float(i) - 0.001f))]);
        std::vector<PathSeed> seeds;
        for (int i = 0; i < 3; ++i)
            seeds.push_back({next(1, 999), next(1, 999), 0});
        const Built b = Build(0, segs, seeds);
        if (!b.ok) {
            EXPECT_TRUE(b.bytes.empty());
            continue;
        }
        ++built;
        ASSERT_TRUE(b.parsed);
        EXPECT_EQ(PathbCheck(b.map), "");
        for (int i = 0; i < 300; ++i) {
            const float x = next(-10, 1010), y = next(-10, 1010);
            const std::vector<uint32_t> inside = PathbContaining(b.map, x, y, 0.05f);
            if (inside.size() == 1) {
                EXPECT_EQ(PathbLookup(b.map, x, y), inside[0]) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(built, 140);
}

}  // namespace
