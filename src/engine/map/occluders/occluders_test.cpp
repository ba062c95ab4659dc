/*
 * Writes chunks with the map writer, imports them and checks both the query results and the tree
 * behind them. Queries return bare points, so a helper turns these back into ids by matching first
 * points; that needs distinct first points and cannot see occluders without any. A larger test
 * compares the tree with a plain distance test, and the last one feeds in damaged chunks.
 */
#include "engine/map/occluders/occluders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/map/write/mapoccwrite.h"

namespace {

COccluders *Import(const MapwBytes &b) {
    return OccludersImport(uint32_t(b.size()), b.data(), nullptr);
}

// A square of side 2 centred at (x, y, z), in the plane z.
MapwOccluder Square(uint32_t id, float x, float y, float z) {
    // The first corner is (x - 1, y - 1, z); the range test below adds 1 to it to get back to the
    // centre.
    return {id, {{x - 1, y - 1, z}, {x + 1, y - 1, z}, {x + 1, y + 1, z}, {x - 1, y + 1, z}}};
}

// The ids of the occluders a query finds, in the order found.
std::vector<uint32_t> Found(COccluders *o, const MathVec3 &at, uint32_t *pointCount = nullptr) {
    TArray<OccluderPoint> points;
    points.Add(OccluderPoint{-1, -1, -1});  // appended to
    // A query must set the count, not add to it; the 99 would show.
    uint32_t count = 99;
    OccludersQuery(o, at, &points, &count);
    std::vector<uint32_t> ids;
    // Starts behind the point put in beforehand and moves on by the whole length of the occluder
    // it matched.
    for (uint32_t i = 1; i < points.Count();) {
        for (uint32_t k = 0; k < o->occluders.Count(); ++k) {
            const Occluder *c = o->occluders[k];
            // The count is tested first, as an occluder without points has no points[0].
            if (c->points.Count() && c->points[0].x == points[i].x && c->points[0].y == points[i].y &&
                c->points[0].z == points[i].z) {
                ids.push_back(c->id);
                i += c->points.Count();
                break;
            }
            // A point that matches no occluder ends the search with an empty result; otherwise the
            // outer loop would never move on.
            if (k + 1 == o->occluders.Count())
                return {};
        }
    }
    EXPECT_EQ(count, ids.size());
    if (pointCount)
        *pointCount = points.Count() - 1;
    return ids;
}

}  // namespace

TEST(Occluders, NoOccludersFindNothing) {
    // An object made empty and one imported from an empty chunk have to behave alike.
    for (COccluders *o : {OccludersCreate(), Import(MapwOccludersChunk({}))}) {
        ASSERT_NE(o, nullptr);
        uint32_t points = 7;
        EXPECT_TRUE(Found(o, MathVec3{0, 0, 0}, &points).empty());
        EXPECT_EQ(points, 0u);
        TArray<HGrModel> models;
        OccludersGetDebugModels(o, &models);
        EXPECT_EQ(models.Count(), 0u);
        OccludersDestroy(o);
    }
    OccludersDestroy(nullptr);
}

TEST(Occluders, ImportKeepsIdPointsAndCentreAndTheTreeTakesPivotsThenSides) {
    COccluders *o = Import(MapwOccludersChunk({Square(7, 0, 0, 0), Square(8, 100, 0, 0), Square(9, 30, 40, 0)}));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->occluders.Count(), 3u);
    EXPECT_EQ(o->occluders[2]->id, 9u);
    EXPECT_EQ(o->occluders[2]->points.Count(), 4u);
    EXPECT_EQ(o->occluders[2]->centre.x, 30.0f);
    EXPECT_EQ(o->occluders[2]->centre.y, 40.0f);
    // Import leaves the tree unbuilt; the first query below does the work.
    EXPECT_EQ(o->dirty, 1u);
    EXPECT_EQ(o->rebuilds, 0u);

    uint32_t points = 0;
    EXPECT_EQ(Found(o, MathVec3{0, 0, 0}, &points), (std::vector<uint32_t>{7, 9, 8}));  // pivot, its child, pivot 1
    EXPECT_EQ(points, 12u);
    EXPECT_EQ(o->rebuilds, 1u);
    EXPECT_EQ(o->root.planes[0], o->occluders[0]);
    EXPECT_EQ(o->root.planes[1], o->occluders[1]);
    // The third is nearer to the first: side 0, whose radius is the distance
    // between their centres.
    ASSERT_NE(o->root.child[0], nullptr);
    EXPECT_EQ(o->root.child[1], nullptr);
    EXPECT_EQ(o->root.child[0]->planes[0], o->occluders[2]);
    // The centres are 30 and 40 apart, which makes 50. The other pivot is about 80.6 away, and its
    // side stays without child or radius.
    EXPECT_EQ(o->root.radius[0], 50.0f);
    EXPECT_EQ(o->root.radius[1], 0.0f);
    // A second query does not rebuild.
    Found(o, MathVec3{0, 0, 0});
    EXPECT_EQ(o->rebuilds, 1u);
    OccludersDestroy(o);
}

TEST(Occluders, TiesGoToSideOneAndTheRangeIsInclusive) {
    COccluders *o = Import(MapwOccludersChunk({Square(1, -10, 0, 0), Square(2, 10, 0, 0), Square(3, 0, 5, 0)}));
    ASSERT_NE(o, nullptr);
    // Called only to get the tree built. The third centre is as far from one pivot as from the
    // other, 10 * 10 + 5 * 5 = 125 squared, so it lands under side 1.
    Found(o, MathVec3{0, 0, 0});
    ASSERT_NE(o->root.child[1], nullptr);
    EXPECT_EQ(o->root.child[0], nullptr);
    OccludersDestroy(o);

    // Exactly on the limit, half a unit beyond it and one unit inside it. With a single occluder
    // the pivot's own distance test decides.
    const struct {
        float distance;
        bool found;
    } cases[] = {{20000.0f, true}, {20000.5f, false}, {19999.0f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.distance);
        COccluders *far = Import(MapwOccludersChunk({Square(1, c.distance, 0, 0)}));
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(Found(far, MathVec3{0, 0, 0}).size(), c.found ? 1u : 0u);
        OccludersDestroy(far);
    }
}

// Every occluder within the range is found, however the tree grew: compared
// with a plain distance test over many placements.
TEST(Occluders, QueryFindsExactlyWhatLiesWithinTheRange) {
    std::vector<MapwOccluder> list;
    // A fixed seed repeats the same number sequence on each run. The unsigned product wraps by
    // definition, and the shift drops the low bits, which vary least; the results run from -50000
    // to 49999.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 100000) - 50000.0f;
    };
    for (uint32_t i = 0; i < 300; ++i)
        list.push_back(Square(i, next(), next(), next() / 10));
    COccluders *o = Import(MapwOccludersChunk(list));
    // C++ does not fix the order in which the three next() arguments above are evaluated, so
    // placements may differ between compilers. The expected ids come from the same list, so this
    // does not matter.
    ASSERT_NE(o, nullptr);
    for (int q = 0; q < 20; ++q) {
        const MathVec3 at{next(), next(), 0};
        std::vector<uint32_t> found = Found(o, at), want;
        for (const MapwOccluder &m : list) {
            const float dx = m.points[0].x + 1 - at.x, dy = m.points[0].y + 1 - at.y, dz = m.points[0].z - at.z;
            if (dx * dx + dy * dy + dz * dz <= OCCLUDERS_RANGE * OCCLUDERS_RANGE)
                want.push_back(m.id);
        }
        // Found ids come in tree order, the wanted ones in rising id order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, want) << q;
    }
    OccludersDestroy(o);
}

TEST(Occluders, QuadsTakeTheFirstFourPointsOfOccludersThatHaveThem) {
    MapwOccluder five = Square(2, 50, 0, 0);
    // The fifth point moves the centre to (50, 1, 0) but must not reach the quads.
    five.points.push_back({50, 5, 0});
    COccluders *o = Import(MapwOccludersChunk({Square(1, 0, 0, 0), five, {3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {4, {}}}));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->occluders[3]->centre.x, 0.0f);  // no points: at the origin
    EXPECT_EQ(o->occluders[3]->centre.y, 0.0f);
    TArray<float> quads;
    uint32_t count = 0;
    OccludersQueryQuads(o, MathVec3{0, 0, 0}, &quads, &count);
    // The triangle and the empty occluder are in range too, yet they do not count: 2 quads of 4
    // corners with 3 floats make 24.
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(quads.Count(), 24u);
    EXPECT_EQ(quads[0], -1.0f);
    EXPECT_EQ(quads[12], 49.0f);
    // The second quad starts at 12 and its fourth corner at 12 + 9 = 21, so 22 is that corner's y.
    // The fifth point would give 5.
    EXPECT_EQ(quads[22], 1.0f);  // the fourth corner, not the fifth point
    OccludersDestroy(o);
}

TEST(Occluders, DamagedChunksFail) {
    // Written without the end tag, so that the byte cut off belongs to the last point.
    MapwBytes cutPoints = MapwOccludersChunk({Square(1, 0, 0, 0)}, UINT32_MAX, false);
    cutPoints.resize(cutPoints.size() - 1);
    // Claims one record but holds only 3 of the 5 bytes of its head.
    MapwBytes cutHead = MapwOccludersChunk({}, 1, false);
    cutHead.insert(cutHead.end(), {4, 1, 0});
    MapwBytes tag1 = MapwOccludersChunk({});
    // Byte 8 is the first one after the 8 bytes of magic and version, where the chunk's tag
    // starts.
    tag1[8] = 1;
    const struct {
        const char *what;
        MapwBytes data;
    } cases[] = {
        {"points cut", cutPoints},
        {"head cut", cutHead},
        {"more records than data", MapwOccludersChunk({Square(1, 0, 0, 0)}, 2)},
        {"no end tag", MapwOccludersChunk({Square(1, 0, 0, 0)}, UINT32_MAX, false)},
        {"version 2", MapwOccludersChunk({}, UINT32_MAX, true, 2)},
        {"wrong magic", MapwOccludersChunk({}, UINT32_MAX, true, OCCLUDERS_VERSION, 0x45425543)},
        {"tag 1", tag1},
        {"header only", MapwBytes{0x42, 0x43, 0x55, 0x46, 1, 0, 0, 0}},
        {"nothing", MapwBytes{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A failed import returns null and has freed what it had read, so there is nothing to
        // destroy.
        EXPECT_EQ(Import(c.data), nullptr);
    }
}
