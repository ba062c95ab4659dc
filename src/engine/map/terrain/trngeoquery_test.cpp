/*
 * Checks the terrain queries that return geometry under a circle or quad and surface normals at a
 * point or under a circle. The geometry tests build a small terrain, run the query and read the
 * resulting geoset back as sorted 2D triangles. For random shapes, a brute-force pass over the
 * window's chunks works out the expected triangles with its own overlap maths, so the two lists
 * can be compared as sets. The normal tests compare against slopes computed directly from the
 * sample heights. World y falls as the sample row grows, which is why rows are subtracted or
 * negated throughout.
 */
#include "engine/map/terrain/trnint.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grgeo.h"
#include "engine/map/terrain/testsupport/trnquerytest.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A triangle as three (x, y) pairs, for comparing sets of triangles.
using Tri = std::array<float, 6>;

// Reads the vertices in storage order, three floats each, and drops z. The result is sorted
// because the callers use std::includes and std::binary_search on it. A null handle gives an empty
// list, which stands for a query that found nothing.
std::vector<Tri> GeosetTriangles(HGrGeoset geoset) {
    std::vector<Tri> out;
    if (!geoset)
        return out;
    const GrGeosetData &data = *IGrGeosetFromHandle(geoset)->m_data;
    EXPECT_EQ(data.vertexFvf, 1u);
    EXPECT_EQ(data.indices.Count(), data.vertexCount);
    const auto *v = reinterpret_cast<const float *>(data.vertices.Ptr());
    // One step takes three vertices, so the float pointer moves by nine. An incomplete triangle at
    // the end would be left out.
    for (uint32_t i = 0; i + 3 <= data.vertexCount; i += 3, v += 9)
        out.push_back({v[0], v[1], v[3], v[4], v[6], v[7]});
    std::sort(out.begin(), out.end());
    return out;
}

struct P2 {
    double x, y;
};

// Negative when p lies to the right of the direction a to b with y up, zero on the line. For a =
// (0,0), b = (1,0), p = (0,-1) it gives -1, so the inside of a clockwise polygon is negative.
double Cross(P2 a, P2 b, P2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Squared distance from p to the nearest point of the segment. The projection divides by the
// squared length, so a and b must differ.
double SegmentDist2(P2 p, P2 a, P2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    // Without the clamp the distance would be to the infinite line, and a circle beyond the end of
    // an edge could count as touching it.
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// Convex polygons (clockwise) overlap: no separating edge.
bool ConvexOverlap(const std::vector<P2> &a, const std::vector<P2> &b) {
    // Edges of both polygons have to be tried, as the separating edge may belong to either one.
    // The test is strict, so polygons that merely share a border count as overlapping.
    for (const auto *poly : {&a, &b}) {
        const auto &other = poly == &a ? b : a;
        for (size_t k = 0; k < poly->size(); ++k) {
            const P2 s = (*poly)[k], e = (*poly)[(k + 1) % poly->size()];
            // Clockwise: the inside has Cross < 0; separated when the other
            // lies wholly on the outer side.
            if (std::all_of(other.begin(), other.end(), [&](P2 p) { return Cross(s, e, p) > 0; }))
                return false;
        }
    }
    return true;
}

// The shape of one query, either a circle or a quad, with the flag telling which member is valid.
// The quad must be clockwise with y up, as ConvexOverlap expects.
struct Shape {
    bool circle;
    MathCircle c;
    MathVec2 quad[4];

    bool Touches(const std::vector<P2> &tri) const {
        if (!circle) {
            std::vector<P2> q;
            for (const MathVec2 &p : quad)
                q.push_back({p.x, p.y});
            return ConvexOverlap(tri, q);
        }
        const P2 o{c.x, c.y};
        const double r2 = double(c.radius) * c.radius;
        // Covers a circle that lies wholly inside the triangle, where no edge is within the
        // radius. Zero is accepted, so a centre on an edge counts as inside.
        if (Cross(tri[0], tri[1], o) <= 0 && Cross(tri[1], tri[2], o) <= 0 && Cross(tri[2], tri[0], o) <= 0)
            return true;
        for (int k = 0; k < 3; ++k)
            if (SegmentDist2(o, tri[k], tri[(k + 1) % 3]) < r2)
                return true;
        return false;
    }
};

// Every drawn triangle of the window's chunks that touches the shape.
std::vector<Tri> Expected(const CTerrain *t, const Shape &shape) {
    std::vector<Tri> out;
    // Turns chunk-local sample coordinates into world positions from the chunk's top-left corner.
    // The key keeps the vertex order, so a match needs the same starting corner as well as the
    // same triangle.
    auto take = [&](float x0, float y1, uint32_t const xs[3], uint32_t const ys[3]) {
        std::vector<P2> tri;
        Tri key;
        for (int k = 0; k < 3; ++k) {
            const float x = x0 + 96.0f * float(xs[k]), y = y1 - 96.0f * float(ys[k]);
            tri.push_back({x, y});
            key[2 * k] = x;
            key[2 * k + 1] = y;
        }
        if (shape.Touches(tri))
            out.push_back(key);
    };
    const MapTileRect &w = t->update.window;
    for (uint32_t cy = w.y0; cy < w.y1; ++cy)
        for (uint32_t cx = w.x0; cx < w.x1; ++cx) {
            // A chunk is 32 cells of 96 units, hence 3072.
            const float x0 = t->worldRect.x0 + 3072.0f * float(cx), y1 = t->worldRect.y1 - 3072.0f * float(cy);
            const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, cx, cy);
            if (chunk) {
                for (const TrnQueryTestTriangle &tri : TrnQueryTestDrawnTriangles(chunk->drawnBoxes))
                    take(x0, y1, tri.x, tri.y);
                continue;
            }
            // A chunk without a mesh counts as raw cells, each split along the diagonal from its
            // top-right to its bottom-left corner. Both halves are listed clockwise.
            for (uint32_t j = 0; j < 32; ++j)
                for (uint32_t i = 0; i < 32; ++i) {
                    const uint32_t xs1[3] = {i, i + 1, i}, ys1[3] = {j, j, j + 1};
                    const uint32_t xs2[3] = {i + 1, i + 1, i}, ys2[3] = {j, j + 1, j + 1};
                    take(x0, y1, xs1, ys1);
                    take(x0, y1, xs2, ys2);
                }
        }
    std::sort(out.begin(), out.end());
    return out;
}

float Rough(std::mt19937 &rng) {
    return std::uniform_real_distribution<float>(-600, 600)(rng);
}

// Holds a query's in and out values across calls and closes the geoset at the end of the scope.
// The initial 7 is neither 0 nor 1, so a query that leaves changed unwritten fails the checks.
struct Result {
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 7;
    ~Result() { HandleCloseSafe(HandleToRec(geoset)); }
};

TEST(TerrainGetGeometry, DrawnTrianglesUnderRandomShapes) {
    std::mt19937 rng(21);
    TrnQueryTestTerrain t(96, 96, [&](uint32_t, uint32_t) { return Rough(rng); });
    t.OpenWindow();
    // Must follow OpenWindow, or the narrowed window could be overwritten. 96 cells a side make 3
    // by 3 chunks, and this keeps rows 0 and 1.
    t.terrain->update.window = MapTileRect{0, 0, 3, 2};  // the bottom row stays out
    // Meshes go to columns 0 and 1, leaving column 2 raw, so one query can cross from meshed to
    // raw chunks.
    for (uint32_t cy = 0; cy < 2; ++cy)
        for (uint32_t cx = 0; cx < 2; ++cx) {
            TrnChunk *chunk = t.BuildChunk(cx, cy);
            if (cx == 1 && cy == 1)
                TrnBoxStateSetFull(chunk->drawnBoxes);
            else
                TrnQueryTestRandomMesh(chunk->drawnBoxes, &rng, 0.6, 0.6);
        }
    // The terrain spans 9216 units, so these ranges put some centres up to about 500 units outside
    // it.
    std::uniform_real_distribution<float> x(-500, 9700), y(-9700, 500), r(1, 700), angle(0, 6.2831853f),
        half(20, 600);
    for (int n = 0; n < 120; ++n) {
        Shape shape{};
        shape.circle = n % 2 == 0;
        Result got;
        if (shape.circle) {
            shape.c = {x(rng), y(rng), r(rng)};
            TerrainGetGeometryCircle(t.terrain, shape.c, &got.geoset, &got.checksum, &got.changed);
        } else {
            // A rotated rectangle, clockwise with y up.
            const float cx = x(rng), cy = y(rng), a = angle(rng), hw = half(rng), hh = half(rng);
            const float ux = std::cos(a), uy = std::sin(a);
            const float corners[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
            for (int k = 0; k < 4; ++k)
                shape.quad[k] = {cx + corners[k][0] * ux - corners[k][1] * uy,
                                 cy + corners[k][0] * uy + corners[k][1] * ux};
            TerrainGetGeometryQuad(t.terrain, shape.quad, &got.geoset, &got.checksum, &got.changed);
        }
        SCOPED_TRACE(n);
        const std::vector<Tri> expected = Expected(t.terrain, shape);
        // Holds for shapes that hit nothing too, although the result starts out empty.
        EXPECT_EQ(got.changed, 1u);
        // Raw cells are kept by the bounding square alone: compare the
        // chunks with a mesh exactly and require the rest to be a superset.
        const std::vector<Tri> triangles = GeosetTriangles(got.geoset);
        EXPECT_EQ(got.checksum != 0, !triangles.empty());
        EXPECT_TRUE(std::includes(triangles.begin(), triangles.end(), expected.begin(), expected.end()));
        for (const Tri &tri : triangles) {
            // The top-left corner of the triangle's bounds identifies its chunk. A triangle ending
            // exactly at x = 6144 still has a smaller minimum, so it counts to column 1.
            const float cx = std::min({tri[0], tri[2], tri[4]}), cy = std::max({tri[1], tri[3], tri[5]});
            const bool meshed = cx < 6144 && cy > -6144;
            if (meshed) {
                EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), tri));
            }
            EXPECT_LT(cx, 9216.0f);
            EXPECT_GT(cy, -6144.0f) << "a chunk outside the window";
        }
    }
}

TEST(TerrainGetGeometry, RawCellsUnderTheBoundingSquare) {
    TrnQueryTestTerrain t(64, 64, [](uint32_t x, uint32_t y) { return float(x * 3 + y); });
    t.OpenWindow();
    Result got;
    // Radius 100 around (500, -500): the square spans x 400..600, y -600..-400,
    // cells 4..6 in both directions.
    TerrainGetGeometryCircle(t.terrain, {500, -500, 100}, &got.geoset, &got.checksum, &got.changed);
    const std::vector<Tri> triangles = GeosetTriangles(got.geoset);
    // Three by three cells with two triangles each. Cell (6, 6) is included although its nearest
    // corner, (576, -576), is about 107 from the centre and so outside the radius. The assertion
    // also guards the dereference of the geoset below.
    ASSERT_EQ(triangles.size(), 18u);
    const GrGeosetData &data = *IGrGeosetFromHandle(got.geoset)->m_data;
    const auto *v = reinterpret_cast<const float *>(data.vertices.Ptr());
    for (uint32_t k = 0; k < data.vertexCount; ++k) {
        const float x = v[3 * k], y = v[3 * k + 1], z = v[3 * k + 2];
        // Vertices sit on multiples of 96, so the division gives the sample indices exactly.
        EXPECT_EQ(z, t.Height(uint32_t(x / 96), uint32_t(-y / 96)));
        EXPECT_GE(x, 384.0f);
        EXPECT_LE(x, 672.0f);
    }
    // Every triangle is clockwise, as the drawn ones.
    for (const Tri &tri : triangles)
        EXPECT_LT((tri[2] - tri[0]) * (tri[5] - tri[1]) - (tri[3] - tri[1]) * (tri[4] - tri[0]), 0);
}

TEST(TerrainGetGeometry, KeepsTheGeosetWhileTheTrianglesStay) {
    TrnQueryTestTerrain t(64, 64, [](uint32_t x, uint32_t) { return float(x); });
    t.OpenWindow();
    Result got;
    const MathCircle circle{1000, -1000, 150};
    TerrainGetGeometryCircle(t.terrain, circle, &got.geoset, &got.checksum, &got.changed);
    ASSERT_TRUE(got.geoset);
    EXPECT_EQ(got.changed, 1u);
    const HGrGeoset first = got.geoset;
    const uint32_t checksum = got.checksum;
    // Passes the previous geoset and checksum back in, which is what lets the query report no
    // change and keep the handle.
    TerrainGetGeometryCircle(t.terrain, circle, &got.geoset, &got.checksum, &got.changed);
    EXPECT_EQ(got.changed, 0u);
    EXPECT_EQ(got.geoset, first);
    EXPECT_EQ(got.checksum, checksum);
    // Moved: a new geoset.
    TerrainGetGeometryCircle(t.terrain, {1500, -1000, 150}, &got.geoset, &got.checksum, &got.changed);
    EXPECT_EQ(got.changed, 1u);
    EXPECT_NE(got.checksum, checksum);
    // Radius 0, off the terrain, off the window: nothing, and the geoset is
    // closed.
    const MathVec2 offQuad[4] = {{-900, -100}, {-900, 100}, {-500, 100}, {-500, -100}};
    for (int k = 0; k < 4; ++k) {
        // Each case starts from a live geoset, so the null handle checked afterwards must come
        // from the case itself.
        TerrainGetGeometryCircle(t.terrain, circle, &got.geoset, &got.checksum, &got.changed);
        ASSERT_TRUE(got.geoset);
        switch (k) {
        case 0:
            TerrainGetGeometryCircle(t.terrain, {1000, -1000, 0}, &got.geoset, &got.checksum, &got.changed);
            break;
        case 1:
            TerrainGetGeometryCircle(t.terrain, {-5000, 5000, 300}, &got.geoset, &got.checksum, &got.changed);
            break;
        case 2:
            TerrainGetGeometryQuad(t.terrain, offQuad, &got.geoset, &got.checksum, &got.changed);
            break;
        case 3:
            // Leaves just chunk (1, 1), which starts at x = 3072, while the circle ends at x =
            // 1150.
            t.terrain->update.window = MapTileRect{1, 1, 2, 2};
            TerrainGetGeometryCircle(t.terrain, circle, &got.geoset, &got.checksum, &got.changed);
            t.OpenWindow();
            break;
        }
        EXPECT_EQ(got.geoset, nullptr) << k;
        EXPECT_EQ(got.checksum, 0u) << k;
        EXPECT_EQ(got.changed, 1u) << k;
    }
}

TEST(TerrainGetGeometry, TooManyTrianglesGiveTheFirst5461AndALogLine) {
    TrnQueryTestTerrain t(128, 128, [](uint32_t x, uint32_t y) { return float(x ^ y); });
    t.OpenWindow();
    LogThrottleReset();
    HLogQueue log = LogQueueCreate(0);
    Result got;
    // The bounding square runs from 1144 to 11144, cells 11 to 116 both ways, which makes 106 *
    // 106 * 2 = 22472 triangles, far over the limit.
    TerrainGetGeometryCircle(t.terrain, {6144, -6144, 5000}, &got.geoset, &got.checksum, &got.changed);
    // The lines have to be taken out before the queue is destroyed.
    const std::vector<std::string> lines = MapLogTestLines(log);
    LogQueueDestroy(log);
    ASSERT_TRUE(got.geoset);
    // 5461 triangles of three vertices each.
    EXPECT_EQ(IGrGeosetFromHandle(got.geoset)->m_data->vertexCount, 16383u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("drawing the first 5461"), std::string::npos) << lines[0];
}

TEST(TerrainGetNormal, NormalOfTheCellTriangleUnderThePoint) {
    std::mt19937 rng(2);
    TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return Rough(rng); }, 0, 500, 700);
    std::uniform_real_distribution<float> pos(0, 6144);
    for (int n = 0; n < 200; ++n) {
        const float fx = pos(rng), fy = pos(rng);
        const uint32_t i = uint32_t(fx / 96), j = uint32_t(fy / 96);
        const double ox = fx - 96.0 * i, oy = fy - 96.0 * j;
        const double h00 = t.Height(i, j), h10 = t.Height(i + 1, j), h01 = t.Height(i, j + 1),
                     h11 = t.Height(i + 1, j + 1);
        // Upper-left triangle (TL, TR, BL) or lower-right (TR, BR, BL).
        double nx, ny;
        // The diagonal is where the offsets add up to 96. Each half takes its slopes from its own
        // two axis-parallel edges: top and left here, bottom and right in the other branch.
        if (ox + oy < 96) {
            nx = (h10 - h00) / 96;
            // Row j lies at the higher y, so the slope toward +y is the upper sample minus the
            // lower one.
            ny = (h00 - h01) / 96;
        } else {
            nx = (h11 - h01) / 96;
            ny = (h10 - h11) / 96;
        }
        // The normal is (slope x, slope y, -1) scaled to unit length, so level ground gives (0, 0,
        // -1).
        const double len = std::sqrt(nx * nx + ny * ny + 1);
        MathVec3 normal;
        TerrainGetNormal(t.terrain, {500 + fx, 700 - fy}, &normal);
        EXPECT_NEAR(normal.x, nx / len, 0.01) << fx << "," << fy;
        EXPECT_NEAR(normal.y, ny / len, 0.01);
        EXPECT_NEAR(normal.z, -1 / len, 0.01);
    }
    // Off the terrain: level.
    for (const MathVec2 &p : {MathVec2{499, 0}, MathVec2{500 + 6144, 0}, MathVec2{600, 701}, MathVec2{600, -6000}}) {
        // Zeroed so that -1 has to come from the call. The points lie just past the left edge,
        // exactly on the right edge, which already counts as outside, above the top and below the
        // bottom at -5444.
        MathVec3 normal{};
        TerrainGetNormal(t.terrain, p, &normal);
        EXPECT_EQ(normal.z, -1.0f);
    }
}

TEST(TerrainGetNormal, PlanesAndCircles) {
    // Height growing by 1 a sample toward +x: both triangles of a cell agree,
    // and so does a circle.
    TrnQueryTestTerrain ramp(64, 64, [](uint32_t x, uint32_t) { return float(x); });
    // The slope is 1/96, and (1/96, 0, -1) times 9216 is (96, 0, -9216) before normalising.
    const MathVec3 expected{96.0f / std::sqrt(96.0f * 96 + 9216.0f * 9216), 0,
                            -9216.0f / std::sqrt(96.0f * 96 + 9216.0f * 9216)};
    for (const MathVec2 &p : {MathVec2{1000, -1000}, MathVec2{1090, -1090}}) {
        MathVec3 n;
        TerrainGetNormal(ramp.terrain, p, &n);
        EXPECT_NEAR(n.x, expected.x, 0.001);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_NEAR(n.z, expected.z, 0.01);
    }
    // The radii lie just below, exactly at and well above the sample spacing of 96.
    for (float r : {95.0f, 96.0f, 500.0f}) {
        MathVec3 n;
        TerrainGetNormalCircle(ramp.terrain, {2000, -2000, r}, &n);
        EXPECT_NEAR(n.x, expected.x, 0.001) << r;
        EXPECT_NEAR(n.y, 0.0f, 1e-6) << r;
        EXPECT_NEAR(n.z, expected.z, 0.01) << r;
    }
    // A round bump: level at its top.
    TrnQueryTestTerrain bump(64, 64, [](uint32_t x, uint32_t y) {
        // The top is sample (20, 20), at world (1920, -1920). The height returns to zero about 6.3
        // samples away, so the circle of radius 400 stays on the bump and its opposite slopes
        // cancel.
        const float dx = float(x) - 20, dy = float(y) - 20;
        return -std::max(0.0f, 400 - 10 * (dx * dx + dy * dy));
    });
    MathVec3 top;
    TerrainGetNormalCircle(bump.terrain, {1920, -1920, 400}, &top);
    EXPECT_NEAR(top.x, 0, 1e-5);
    EXPECT_NEAR(top.y, 0, 1e-5);
    // Radius 95 is the point's normal.
    MathVec3 point, small;
    // This point is on the flank of the bump, so the exact comparison below is made on a tilted
    // normal and not on a level one.
    TerrainGetNormal(bump.terrain, {1700, -1800}, &point);
    TerrainGetNormalCircle(bump.terrain, {1700, -1800, 95}, &small);
    EXPECT_EQ(point.x, small.x);
    EXPECT_EQ(point.y, small.y);
    EXPECT_EQ(point.z, small.z);
    // Off the terrain, or reaching only its outermost samples: level.
    // The last: samples of column 1 lie just beyond the circle, column 0
    // has no left neighbour.
    for (const MathCircle &c : {MathCircle{-5000, 0, 300}, MathCircle{-150, 0, 100}, MathCircle{0.5f, -1048, 96}}) {
        // The first two circles end at x = -4700 and x = -50, short of the left edge at x = 0.
        MathVec3 n{};
        TerrainGetNormalCircle(bump.terrain, c, &n);
        EXPECT_EQ(n.x, 0.0f) << c.x << "," << c.y;
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_NEAR(n.z, -1.0f, 0.001);
    }
}

}  // namespace
