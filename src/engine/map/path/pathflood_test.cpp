#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

using HeightFn = std::function<float(uint32_t col, uint32_t row)>;

// The flood over w × h samples at corner (0, 0): sample (col, row) lies at
// world (96 col, −96 row).
std::vector<PathSegment> Flood(uint32_t w, uint32_t h, const HeightFn &height, std::vector<MathVec2> starts,
                               std::vector<MathVec2> portals = {}, uint32_t setting = 0, uint32_t flag = 0) {
    std::vector<float> heights(size_t(w) * h);
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t col = 0; col < w; ++col)
            heights[size_t(row) * w + col] = height ? height(col, row) : 0.0f;
    const uint32_t dims[2] = {w, h};
    TArray<PathSegment> out;
    PathFloodTrace(setting, dims, heights.data(), MathVec2{0, 0}, flag, uint32_t(starts.size()), starts.data(),
                   uint32_t(portals.size()), portals.data(), &out);
    return {out.Ptr(), out.Ptr() + out.Count()};
}

using Point = std::pair<double, double>;

// Closed loops the segments form (every end shared by exactly two segments).
size_t LoopCount(const std::vector<PathSegment> &segs) {
    std::map<Point, std::vector<size_t>> ends;
    for (size_t i = 0; i < segs.size(); ++i) {
        ends[{segs[i].startX, segs[i].startY}].push_back(i);
        ends[{segs[i].endX, segs[i].endY}].push_back(i);
    }
    std::vector<size_t> parent(segs.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    std::function<size_t(size_t)> root = [&](size_t i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
    for (const auto &[p, list] : ends) {
        if (list.size() != 2)
            return 0;
        parent[root(list[0])] = root(list[1]);
    }
    size_t loops = 0;
    for (size_t i = 0; i < segs.size(); ++i)
        loops += root(i) == i;
    return loops;
}

bool AnyEndBelow(const std::vector<PathSegment> &segs, double y) {
    return std::any_of(segs.begin(), segs.end(), [y](const PathSegment &s) { return s.endY < y; });
}

auto Key(const PathSegment &s) {
    return std::make_tuple(s.startX, s.startY, s.endX, s.endY, s.vectorX, s.vectorY, s.map, s.portal);
}

}  // namespace

TEST(PathFlood, LevelGroundGivesOneOutlineInsideTheBorder) {
    // The walkable rectangle is the terrain's own, (0, 0) … (1152, −864):
    // its sides are too long for a chord to cut a corner.
    std::vector<PathSegment> segs = Flood(12, 9, nullptr, {{500, -400}});
    std::sort(segs.begin(), segs.end(), [](const PathSegment &a, const PathSegment &b) { return Key(a) < Key(b); });
    const double expected[4][4] = {{0, 0, 0, -864}, {1152, -864, 0, -864}, {1152, 0, 0, 0}, {1152, 0, 1152, -864}};
    ASSERT_EQ(segs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const PathSegment &s = segs[i];
        EXPECT_EQ(s.startX, expected[i][0]);
        EXPECT_EQ(s.startY, expected[i][1]);
        EXPECT_EQ(s.endX, expected[i][2]);
        EXPECT_EQ(s.endY, expected[i][3]);
        EXPECT_EQ(s.vectorX, s.endX - s.startX);
        EXPECT_EQ(s.vectorY, s.endY - s.startY);
        EXPECT_EQ(s.map, 0u);
        EXPECT_EQ(s.portal, PATH_PORTAL_NONE);
    }
}

TEST(PathFlood, StartsThatFloodNothingGiveNoSegments) {
    const MathVec2 cases[] = {
        {-50, 50},             // on the border
        {-5000, 9000},         // outside the grid: clamped onto the border
        {NAN, NAN},            // no position at all
    };
    for (const MathVec2 &start : cases) {
        SCOPED_TRACE(testing::Message() << start.x << ", " << start.y);
        EXPECT_TRUE(Flood(8, 8, nullptr, {start}).empty());
    }
}

TEST(PathFlood, OutlinesKeepStartCellsAndDropWhatSimplifiesAway) {
    // The start point's cell is forced walkable; everything round it is a
    // cliff. Chords may not cut across a start cell, so its square stays.
    auto spikes = [](uint32_t col, uint32_t row) { return (col + row) % 2 ? -400.0f : 0.0f; };
    const std::vector<PathSegment> pocket = Flood(10, 10, spikes, {{500, -500}});
    ASSERT_EQ(pocket.size(), 4u);
    EXPECT_EQ(LoopCount(pocket), 1u);
    for (const PathSegment &s : pocket)
        EXPECT_EQ(std::abs(s.vectorX) + std::abs(s.vectorY), 96.0);

    // Far from any mark, a hole of one water cell stays a square, while the
    // hole of one water triangle (three raised samples) is a right triangle
    // whose sharp corners fold it flat: it is dropped.
    struct HoleCase {
        uint32_t raised;  // samples of quad (20, 20) past the water line, in the order TL, TR, BL, BR
        size_t segments, loops;
    };
    const HoleCase cases[] = {{0, 4, 1}, {4, 8, 2}, {3, 4, 1}};
    for (const HoleCase &c : cases) {
        SCOPED_TRACE(c.raised);
        auto height = [&c](uint32_t col, uint32_t row) {
            const uint32_t order = col == 20 && row == 20   ? 1
                                   : col == 21 && row == 20 ? 2
                                   : col == 20 && row == 21 ? 3
                                   : col == 21 && row == 21 ? 4
                                                            : 99;
            return order <= c.raised ? 40.5f : 40.0f;
        };
        const std::vector<PathSegment> segs = Flood(30, 30, height, {{300, -300}});
        EXPECT_EQ(segs.size(), c.segments);
        EXPECT_EQ(LoopCount(segs), c.loops);
    }
}

TEST(PathFlood, UnreachedIslandGivesNoSegmentsAndEachStartRepeatsItsOutlines) {
    // A ring of water (heights past 40) round an island in the middle.
    auto moat = [](uint32_t col, uint32_t row) {
        const int dc = int(col) - 12, dr = int(row) - 12;
        const int d = std::max(std::abs(dc), std::abs(dr));
        return d >= 4 && d <= 6 ? 100.0f : 0.0f;
    };
    const MathVec2 outside{300, -300}, island{1152, -1152};
    const std::vector<PathSegment> one = Flood(24, 24, moat, {outside});
    ASSERT_FALSE(one.empty());
    for (const PathSegment &s : one)
        EXPECT_FALSE(std::abs(s.startX - 1152) < 400 && std::abs(s.startY + 1152) < 400)
            << s.startX << ", " << s.startY;
    EXPECT_EQ(LoopCount(one), 2u);  // the map's border and the moat's outer shore

    // A second start in the same region emits the same outlines again.
    std::vector<PathSegment> twice = Flood(24, 24, moat, {outside, {200, -2000}});
    ASSERT_EQ(twice.size(), 2 * one.size());
    std::vector<PathSegment> doubled = one;
    doubled.insert(doubled.end(), one.begin(), one.end());
    auto less = [](const PathSegment &a, const PathSegment &b) { return Key(a) < Key(b); };
    std::sort(twice.begin(), twice.end(), less);
    std::sort(doubled.begin(), doubled.end(), less);
    for (size_t i = 0; i < twice.size(); ++i)
        ASSERT_EQ(Key(twice[i]), Key(doubled[i]));

    // A start on the island adds the island's shore.
    const std::vector<PathSegment> both = Flood(24, 24, moat, {outside, island});
    EXPECT_GT(both.size(), twice.size() / 2);
    EXPECT_TRUE(std::any_of(both.begin(), both.end(), [](const PathSegment &s) {
        return std::abs(s.startX - 1152) < 400 && std::abs(s.startY + 1152) < 400;
    }));
}

// A band across rows 9 … 12 splits a 20 × 24 map in two; whether the lower
// half is flooded from a start in the upper one.
struct BandCase {
    const char *name;
    float rise;            // height change per row down the band, kept below it
    float water;           // height of the band's samples besides the rise
    uint32_t setting;
    uint32_t flag;
    bool portal;           // a portal line across the band
    bool crosses;
};

TEST(PathFlood, SlopesWaterPortalsAndTheFloodFlagDecideWhatIsReached) {
    const float tan38 = 96.0f * std::tan(38.0f * 3.14159265f / 180.0f);
    const float tan25 = 96.0f * std::tan(25.0f * 3.14159265f / 180.0f);
    const BandCase cases[] = {
        {"gentle slope", -tan25, 0, 0, 0, false, true},
        {"38 degrees, first setting", -tan38, 0, 0, 0, false, false},
        {"38 degrees, second setting", -tan38, 0, 2, 0, false, true},
        {"38 degrees with a portal line", -tan38, 0, 0, 0, true, true},
        {"water", 0, 100, 0, 0, false, false},
        {"water under the flood flag", 0, 100, 0, 1, false, true},
        {"downhill cliff under the flood flag", tan38, 0, 0, 1, false, true},
    };
    for (const BandCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto height = [&c](uint32_t, uint32_t row) {
            if (row < 9)
                return 0.0f;
            if (row > 12)
                return 3 * c.rise;
            return c.water + c.rise * float(row - 9);
        };
        std::vector<MathVec2> portals;
        if (c.portal)
            portals = {{960, -700}, {960, -1400}};
        const std::vector<PathSegment> segs = Flood(20, 24, height, {{900, -300}}, portals, c.setting, c.flag);
        ASSERT_FALSE(segs.empty());
        EXPECT_EQ(AnyEndBelow(segs, -96.0 * 15), c.crosses);
    }
}

TEST(PathFlood, OddPortalPointIsIgnoredAndLogged) {
    auto water = [](uint32_t, uint32_t row) { return row >= 9 && row <= 12 ? 100.0f : 0.0f; };
    HLogQueue log = LogQueueCreate(0);
    const std::vector<PathSegment> paired = Flood(20, 24, water, {{900, -300}}, {{960, -700}, {960, -1400}});
    EXPECT_TRUE(MapLogTestLines(log).empty());
    const std::vector<PathSegment> odd =
        Flood(20, 24, water, {{900, -300}}, {{960, -700}, {960, -1400}, {300, -1000}});
    const std::vector<std::string> lines = MapLogTestLines(log);
    LogQueueDestroy(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("(300, -1000)"), std::string::npos) << lines[0];
    ASSERT_EQ(odd.size(), paired.size());
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(Key(odd[i]), Key(paired[i]));
}

TEST(PathFlood, ShuffleIsTheSameOnEveryRun) {
    // Gentle hills with steep knolls dotted about.
    auto hills = [](uint32_t col, uint32_t row) {
        const bool knoll = col % 7 == 3 && row % 6 == 2;
        return -40.0f * std::sin(float(col) * 0.3f) * std::cos(float(row) * 0.25f) - (knoll ? 300.0f : 0.0f);
    };
    const std::vector<PathSegment> a = Flood(40, 32, hills, {{1000, -1000}});
    const std::vector<PathSegment> b = Flood(40, 32, hills, {{1000, -1000}});
    ASSERT_GT(a.size(), 8u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(Key(a[i]), Key(b[i]));
    // Shuffled: the segments of one outline do not come in order, but undoing
    // the swaps of a generator seeded with 0 (i from n − 1 down, j = next mod
    // n) puts every outline back edge after edge.
    auto chained = [](const std::vector<PathSegment> &s) {
        size_t n = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            const PathSegment &p = s[i], &q = s[i + 1];
            n += (p.startX == q.startX && p.startY == q.startY) || (p.startX == q.endX && p.startY == q.endY) ||
                 (p.endX == q.startX && p.endY == q.startY) || (p.endX == q.endX && p.endY == q.endY);
        }
        return n;
    };
    const size_t n = a.size();
    EXPECT_LT(chained(a), n / 4);
    std::vector<uint32_t> draws(n);
    CRandom random(0);
    for (uint32_t &d : draws)
        d = random.Next() % uint32_t(n);
    std::vector<PathSegment> undone = a;
    for (size_t i = 0; i < n; ++i)
        std::swap(undone[i], undone[draws[n - 1 - i]]);
    EXPECT_EQ(chained(undone), n - LoopCount(a));
}

// ---------------------------------------------------------------------------
// The walkable-tile map of the ground.

namespace {

struct GroundPath {
    CPathStaticData data;
    CPath path;
    std::vector<PathTrapezoid> trapezoids;

    explicit GroundPath(std::vector<PathTrapezoid> t, bool withMap = true) : trapezoids(std::move(t)) {
        if (withMap) {
            data.map.SetCount(1);
            data.map[0] = PathMap{};
            data.map[0].trapezoidCount = uint32_t(trapezoids.size());
            data.map[0].trapezoids = trapezoids.data();
        }
        path.staticData = &data;
    }
    ~GroundPath() {
        data.map.Free();
        path.staticData = nullptr;
    }
};

PathTrapezoid Trap(float top, float bottom, float tl, float tr, float bl, float br) {
    PathTrapezoid t{};
    t.topY = top;
    t.bottomY = bottom;
    t.topXLeft = tl;
    t.topXRight = tr;
    t.bottomXLeft = bl;
    t.bottomXRight = br;
    return t;
}

// Rows of the 8 × 6 tile map over origin (0, 576), '0' cleared, '1' kept.
std::vector<std::string> TileRows(const std::vector<PathTrapezoid> &t, bool withMap = true) {
    GroundPath g(t, withMap);
    const uint32_t dims[2] = {8, 6};
    std::vector<uint8_t> tiles(48, 1);
    PathGroundTileMap(&g.path, MathVec2{0, 576}, dims, tiles.data());
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < 6; ++r) {
        std::string s;
        for (uint32_t c = 0; c < 8; ++c)
            s += char('0' + tiles[r * 8 + c]);
        rows.push_back(s);
    }
    return rows;
}

}  // namespace

TEST(PathGroundTiles, ClearsTheTilesTrapezoidsCover) {
    // A rectangle over tiles 1 … 3 of rows 1 and 2.
    EXPECT_EQ(TileRows({Trap(480, 288, 96, 300, 96, 300)}),
              (std::vector<std::string>{"11111111", "10001111", "10001111", "11111111", "11111111", "11111111"}));
    // Sides leaning right by a tile a row; a flat one and an unbounded one are left out.
    EXPECT_EQ(TileRows({Trap(576, 288, 0, 100, 288, 388), Trap(200, 200, 0, 700, 0, 700),
                        Trap(192, 0, -INFINITY, 700, -INFINITY, 700)}),
              (std::vector<std::string>{"00111111", "10011111", "11001111", "11111111", "11111111", "11111111"}));
}

TEST(PathGroundTiles, LoadedTrapezoidsOffTheMapAreClipped) {
    // Wider than the map, above and below it, far outside, and no ground map at all.
    EXPECT_EQ(TileRows({Trap(1e6f, -1e6f, -5000, 200, -5000, 200), Trap(200, 100, 500, 1e9f, 500, 1e9f),
                        Trap(-3e38f, -3.1e38f, 0, 1, 0, 1)}),
              (std::vector<std::string>{"00111111", "00111111", "00111111", "00111000", "00111000", "00111111"}));
    EXPECT_EQ(TileRows({Trap(480, 288, 96, 300, 96, 300)}, false),
              (std::vector<std::string>(6, "11111111")));
}
