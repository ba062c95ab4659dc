// A generated map bloated end to end: the bytes are the same on every run and
// in every build, the element loads, every path map is sound, and searched
// paths can be walked leg by leg.
#include "base/rtl/rtlcrc.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathbuildread.h"
#include "engine/map/path/testsupport/pathmapgen.h"
#include "engine/map/path/testsupport/pathsearchmaps.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"
#include "engine/model/write/mdlcollwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
// CRC-32 of the map's Bloated payload (stored checksum 0): the same in the
// sanitizer and the Release build.
constexpr uint32_t PINNED_CRC = 0x4F2A0239;

PathGenOptions Options() {
    PathGenOptions options;
    options.cells = 128;
    options.props = 12;
    options.plateaus = 3;
    options.lakes = 2;
    options.walls = 4;
    options.seed = 72;
    return options;
}

std::vector<uint8_t> Bytes(const TArray<uint8_t> &a) {
    return {a.Ptr(), a.Ptr() + a.Count()};
}

// The map, its bloat and the loaded path, made once for the suite.
struct Bloated {
    std::unique_ptr<PathGenMap> gen = PathGenMake(Options());
    PathBloatInput input{};
    std::vector<MathVec2> starts;
    std::vector<uint8_t> bytes;      // bloated with stored checksum 0
    std::vector<PathwMap> maps;      // read back from tag 8
    std::vector<uint16_t> propTable; // tag 12
    CPath *path = nullptr;

    Bloated() {
        input = {0, 0, gen->rect, gen->terrain, gen->props, nullptr, gen->collision};
        starts = gen->startPoints;
        bytes = Bloat(PathwStripped(starts, 0));
        ReadBack();
        static const uint32_t guid[4] = {1, 2, 3, 4};
        path = PathDataLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
    }
    ~Bloated() { PathObjectDestroy(path); }
    std::vector<uint8_t> Bloat(const std::vector<uint8_t> &stripped) const {
        TArray<uint8_t> out;
        if (!PathDataBloat(input, uint32_t(stripped.size()), stripped.data(), nullptr, &out))
            return {};
        return Bytes(out);
    }
    void ReadBack() {
        size_t at = PATH_HEADER_SIZE;
        while (at + 5 <= bytes.size()) {
            uint32_t length;
            memcpy(&length, &bytes[at + 1], 4);
            const uint8_t *payload = bytes.data() + at + 5;
            if (bytes[at] == PATH_TAG_MAPS) {
                uint32_t count;
                memcpy(&count, payload, 4);
                const uint8_t *cursor = payload + 4, *end = payload + length;
                for (uint32_t i = 0; i < count; ++i) {
                    PathwMap map;
                    if (!PathbReadMap(&cursor, end, &map))
                        return;
                    maps.push_back(map);
                }
            } else if (bytes[at] == PATH_TAG_PROP_TABLE) {
                propTable.resize((length - 2) / 2);
                memcpy(propTable.data(), payload + 2, propTable.size() * 2);
            }
            at += 5 + length;
        }
    }
};

class PathBloatEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_data = new Bloated; }
    static void TearDownTestSuite() {
        delete s_data;
        s_data = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(s_data->bytes.empty());
        ASSERT_NE(s_data->path, nullptr);
        const PathMapFrame frame{72, s_data->gen->rect};
        PathSetMapFrame(&frame);
    }
    void TearDown() override { PathSetMapFrame(nullptr); }

    static Bloated *s_data;
};
Bloated *PathBloatEnd::s_data = nullptr;

TEST_F(PathBloatEnd, BloatIsTheSameEveryTimeAndItsCrcIsPinned) {
    const Bloated &d = *s_data;
    EXPECT_EQ(d.Bloat(PathwStripped(d.starts, 0)), d.bytes);
    EXPECT_EQ(CrcCompute(0, d.bytes.data(), d.bytes.size()), PINNED_CRC);
    // Every plane the props declare has its map, and none is empty.
    ASSERT_EQ(d.maps.size(), d.gen->planeTable.size());
    EXPECT_EQ(d.propTable, d.gen->planeTable);
    ASSERT_GE(d.maps.size(), 4u);
    for (uint32_t m = 0; m < d.maps.size(); ++m)
        EXPECT_GT(d.maps[m].trapezoids.size(), 0u) << m;
    EXPECT_EQ(d.path->staticData->map.Count(), d.maps.size());
}

// The data check: a stored checksum of what the bloat builds leaves the flag
// clear, any other sets it.
TEST_F(PathBloatEnd, MatchingChecksumLeavesTheDataCheckClear) {
    const Bloated &d = *s_data;
    const uint32_t check = PathwChecksum(d.bytes);
    const std::vector<uint8_t> stripped = PathwStrippedMatching(d.input, d.starts);
    EXPECT_EQ(stripped, PathwStripped(d.starts, check));
    for (const uint32_t stored : {check, check ^ 1u}) {
        const std::vector<uint8_t> bytes = d.Bloat(PathwStripped(d.starts, stored));
        ASSERT_EQ(bytes.size(), d.bytes.size());
        CPath *path = PathDataLoad(d.path->staticData->guid, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(PathDataMatches(path), stored == check);
        PathObjectDestroy(path);
    }
    EXPECT_FALSE(PathDataMatches(d.path));
}

TEST_F(PathBloatEnd, EveryMapIsSoundAndItsTreeAgreesWithContainment) {
    const Bloated &d = *s_data;
    std::mt19937 random(72);
    const MapRect &r = d.gen->rect;
    std::uniform_real_distribution<float> xs(r.x0 - 100, r.x1 + 100), ys(r.y0 - 100, r.y1 + 100);
    for (uint32_t m = 0; m < d.maps.size(); ++m) {
        SCOPED_TRACE(m);
        const PathwMap &map = d.maps[m];
        const PathMap &loaded = d.path->staticData->map[m];
        ASSERT_EQ(loaded.trapezoidCount, map.trapezoids.size());
        EXPECT_EQ(PathbCheck(map), "");
        auto lookup = [&](float x, float y) {
            const PathTrapezoid *t = PathFindTrapezoid(d.path, MapPoint{x, y, m});
            return t ? uint32_t(t - loaded.trapezoids) : NONE;
        };
        ASSERT_FALSE(map.points.empty());
        for (const MathVec2 &s : map.points) {
            const uint32_t t = lookup(s.x, s.y);
            ASSERT_NE(t, NONE) << "seed " << s.x << ", " << s.y;
            const std::vector<uint32_t> near = PathbTouching(map, s.x, s.y, 0.02f);
            EXPECT_NE(std::find(near.begin(), near.end(), t), near.end()) << "seed " << s.x << ", " << s.y;
        }
        // Prop planes are small: half the points fall near their seeds.
        std::uniform_real_distribution<float> offset(-600, 600);
        uint32_t hits = 0;
        for (int i = 0; i < 3000; ++i) {
            float x = xs(random), y = ys(random);
            if (m && i % 2) {
                x = map.points[0].x + offset(random);
                y = map.points[0].y + offset(random);
            }
            const uint32_t found = lookup(x, y);
            const std::vector<uint32_t> inside = PathbContaining(map, x, y, 0.05f);
            const std::vector<uint32_t> near = PathbTouching(map, x, y, 0.05f);
            if (inside.size() == 1) {
                EXPECT_EQ(found, inside[0]) << x << ", " << y;
            }
            if (found == NONE) {
                EXPECT_TRUE(inside.empty()) << x << ", " << y;
            } else {
                ++hits;
                EXPECT_NE(std::find(near.begin(), near.end(), found), near.end()) << x << ", " << y;
            }
        }
        EXPECT_GT(hits, 100u);
    }
}

// True when the segment p0-p1 crosses one of the plane's walls away from
// both segments' ends.
bool CrossesAWall(const std::vector<MathVec2> &walls, MathVec2 p0, MathVec2 p1) {
    const double rx = p1.x - p0.x, ry = p1.y - p0.y, length = std::hypot(rx, ry);
    for (size_t i = 0; i + 1 < walls.size(); i += 2) {
        const MathVec2 &a = walls[i], &b = walls[i + 1];
        const double sx = b.x - a.x, sy = b.y - a.y, wall = std::hypot(sx, sy);
        const double denominator = rx * sy - ry * sx;
        if (std::fabs(denominator) < 1e-9 * length * wall)
            continue;  // parallel: running along a wall is no crossing
        const double qx = a.x - p0.x, qy = a.y - p0.y;
        const double t = (qx * sy - qy * sx) / denominator, u = (qx * ry - qy * rx) / denominator;
        if (t * length > 0.05 && (1 - t) * length > 0.05 && u * wall > 0.05 && (1 - u) * wall > 0.05)
            return true;
    }
    return false;
}

// Random starts on the ground, goals on the ground or on a prop plane (and
// back): every leg of the found path walks to its next point. The walker
// tilts level and upright directions by 0.001 and may start a leg from a
// corner on a wall in the trapezoid behind it: a leg it cannot finish must
// still lie on the walkable area of its planes and cross none of their walls.
TEST_F(PathBloatEnd, EveryLegOfARandomPathIsWalkable) {
    Bloated &d = *s_data;
    const uint32_t planes = d.path->staticData->map.Count();
    std::vector<std::vector<MathVec2>> walls(planes);
    for (uint32_t m = 0; m < planes; ++m) {
        TArray<MathVec2> points;
        PathDebugWalls(&d.path->staticData->map[m], &points);
        walls[m].assign(points.Ptr(), points.Ptr() + points.Count());
    }
    // The check itself: corner to corner the ground is walled off.
    const MapRect &r = d.gen->rect;
    ASSERT_TRUE(CrossesAWall(walls[0], MathVec2{r.x0 + 10, r.y0 + 10}, MathVec2{r.x1 - 10, r.y1 - 10}));
    std::mt19937 random(1972);
    std::uniform_int_distribution<uint32_t> plane(1, planes - 1), kind(0, 3);
    constexpr uint32_t MAX_POINTS = 256;
    constexpr int PAIRS = 400;
    int reached = 0, legs = 0, unwalked = 0;
    auto onPlanes = [&](float x, float y, uint32_t a, uint32_t b) {
        return !PathbTouching(d.maps[a], x, y, 0.05f).empty() || !PathbTouching(d.maps[b], x, y, 0.05f).empty();
    };
    for (int i = 0; i < PAIRS; ++i) {
        const uint32_t k = kind(random);
        const uint32_t from = k == 3 ? plane(random) : 0, to = k == 2 ? plane(random) : 0;
        const MapPoint start = PathTestRandomPoint(d.path, from, &random);
        const MapPoint goal = PathTestRandomPoint(d.path, to, &random);
        std::vector<MapPathPoint> out(MAX_POINTS);
        uint32_t count = 0;
        PathFindPath(d.path, start, goal, 1e6f, MAX_POINTS, &count, out.data());
        ASSERT_GT(count, 0u) << i;
        ASSERT_LT(count, MAX_POINTS) << i;
        const MapPathPoint &last = out[count - 1];
        reached += last.x == goal.x && last.y == goal.y && last.plane == goal.plane;
        MapPoint at = start;
        for (uint32_t j = 0; j < count; ++j, ++legs) {
            const MapPathPoint &p = out[j];
            MapPathPoint end;
            const bool walked = PathTestWalkLeg(d.path, at, p, &end);
            SCOPED_TRACE(::testing::Message() << "pair " << i << " leg " << j << ": " << at.x << "," << at.y << ","
                                              << at.plane << " -> " << p.x << "," << p.y << "," << p.plane);
            if (!walked) {
                ++unwalked;
                for (int f = 1; f < 16; ++f) {
                    const float x = at.x + (p.x - at.x) * float(f) / 16, y = at.y + (p.y - at.y) * float(f) / 16;
                    ASSERT_TRUE(onPlanes(x, y, at.plane, p.plane)) << "off the walkable area at " << x << "," << y;
                }
                for (const uint32_t m : {at.plane, p.plane})
                    ASSERT_FALSE(CrossesAWall(walls[m], MathVec2{at.x, at.y}, MathVec2{p.x, p.y})) << "plane " << m;
            }
            at = MapPoint{p.x, p.y, p.plane};
        }
    }
    // Every kept trapezoid is reachable from a start point: paths get there.
    EXPECT_EQ(reached, PAIRS);
    EXPECT_LT(unwalked * 5, legs) << unwalked << " of " << legs << " legs the walker does not finish";
    RecordProperty("legs", legs);
    RecordProperty("legsNotWalked", unwalked);
}

}  // namespace

namespace {

// Ground cover over the generated map: level-2 bushes of a model whose
// cylinder gives them a radius, level-1 grass tufts (too fine to stop
// movers) and level-3 props of a model without a size (left out).
struct ZoneCover {
    char dir[32] = "/tmp/pathzonesXXXXXX";
    CZones *zones = nullptr;

    explicit ZoneCover(const Bloated &d) {
        if (!mkdtemp(dir))
            return;
        const std::string path = std::string(dir) + "/bush.mdx";
        const MdlBytes stream = MdlwCollisionStream({}, {}, MdlwCylindersChunk({{30, 120, 0, 1}}), {});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
        const std::u16string bush(path.begin(), path.end());
        const std::u16string names = bush + u'\0' + bush + u'\0' + u"nothing.mdx" + u'\0';
        const uint32_t fade[3] = {}, count[3] = {1, 1, 1}, flags[3] = {1, 1, 1};
        const float spacing[3] = {25, 12, 50}, zero[3] = {}, density[3] = {0.5f, 1, 1},
                    scale[3] = {0.25f, 0, 0}, thresholds[3] = {1, 1, 1};
        const uint8_t pattern[3] = {4, 4, 4};
        zones = ZonesCreate(d.gen->rect, 0);
        ZonesSetTerrain(zones, d.gen->terrain);
        const ZoneDefDesc desc{1,     nullptr, 3,     fade,       spacing,      zero, density,
                               scale, pattern, count, thresholds, names.data(), flags};
        if (!ZoneDefCreate(&zones->defs, desc))
            return;
        // A pentagon over most of the map.
        const MapRect &r = d.gen->rect;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        const MathVec2 v[5] = {{r.x0 + 0.1f * w, r.y0 + 0.1f * h}, {r.x0 + 0.05f * w, r.y0 + 0.7f * h},
                               {r.x0 + 0.5f * w, r.y0 + 0.95f * h}, {r.x0 + 0.95f * w, r.y0 + 0.6f * h},
                               {r.x0 + 0.8f * w, r.y0 + 0.05f * h}};
        IZones::Zone *zone = ZoneAdd(&zones->list, 1, 5, v, 9, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
        if (zone)
            ZoneInsertPartition(&zones->list, zone);
    }
    ~ZoneCover() {
        ZonesDestroy(zones);
        std::filesystem::remove_all(dir);
    }
};

// The obstacle grid's circles, read back from tag 13.
std::vector<std::array<float, 3>> Obstacles(const std::vector<uint8_t> &bytes) {
    std::vector<std::array<float, 3>> out;
    size_t at = PATH_HEADER_SIZE;
    while (at + 5 <= bytes.size()) {
        uint32_t length;
        memcpy(&length, &bytes[at + 1], 4);
        if (bytes[at] == PATH_TAG_OBSTACLES) {
            const uint8_t *p = bytes.data() + at + 5;
            uint16_t columns, rows, circles;
            memcpy(&columns, p, 2);
            memcpy(&rows, p + 2, 2);
            memcpy(&circles, p + 4, 2);
            p += 6 + size_t(columns) * rows * 3;
            for (uint32_t i = 0; i < circles; ++i, p += 12) {
                std::array<float, 3> c;
                memcpy(c.data(), p, 12);
                out.push_back(c);
            }
        }
        at += 5 + length;
    }
    return out;
}

// CRC-32 of the same map bloated with its ground cover.
constexpr uint32_t PINNED_ZONES_CRC = 0x95724263;

}  // namespace

// Level-2 and coarser zone props with a size stand in the way of movers:
// each is a circle of the obstacle grid, the same on every bloat, and the
// data is pinned like the map's without them.
TEST_F(PathBloatEnd, ZonePropsOfLevelTwoAndUpAreTheObstacles) {
    const Bloated &d = *s_data;
    EXPECT_TRUE(Obstacles(d.bytes).empty());
    ZoneCover cover(d);
    ASSERT_EQ(cover.zones->list.m_zones.Count(), 1u);
    TArray<ZonePlacement> placements;
    ZonesCollectPlacements(cover.zones, 2, true, &placements);
    ASSERT_GT(placements.Count(), 0u);
    for (uint32_t i = 0; i < placements.Count(); ++i)
        ASSERT_GE(placements[i].radius, 30.0f * 0.75f) << i;

    PathBloatInput input = d.input;
    input.zones = cover.zones;
    const auto bloat = [&] {
        const std::vector<uint8_t> stripped = PathwStripped(d.starts, 0);
        TArray<uint8_t> out;
        return PathDataBloat(input, uint32_t(stripped.size()), stripped.data(), nullptr, &out) ? Bytes(out)
                                                                                               : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> bytes = bloat();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bloat(), bytes);
    EXPECT_EQ(CrcCompute(0, bytes.data(), bytes.size()), PINNED_ZONES_CRC);
    // Every placement is a circle of each grid cell its box touches.
    const std::vector<std::array<float, 3>> circles = Obstacles(bytes);
    for (uint32_t i = 0; i < placements.Count(); ++i) {
        const ZonePlacement &p = placements[i];
        const auto same = [&](const std::array<float, 3> &c) {
            return c[0] == p.position.x && c[1] == p.position.y && c[2] == p.radius;
        };
        EXPECT_NE(std::find_if(circles.begin(), circles.end(), same), circles.end()) << i;
    }
    // The path loads with them: a free point of the ground under a bush is
    // free no more.
    CPath *path = PathDataLoad(d.path->staticData->guid, uint32_t(bytes.size()), bytes.data(), nullptr);
    ASSERT_NE(path, nullptr);
    uint32_t blocked = 0;
    for (uint32_t i = 0; i < placements.Count(); ++i) {
        const MapPoint at{placements[i].position.x, placements[i].position.y, 0};
        if (PathIsPointFree(d.path, d.gen->rect, at)) {
            EXPECT_FALSE(PathIsPointFree(path, d.gen->rect, at)) << i;
            ++blocked;
        }
    }
    EXPECT_GT(blocked, 0u);
    PathObjectDestroy(path);
}
