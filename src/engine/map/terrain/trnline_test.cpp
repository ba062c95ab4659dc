#include "engine/map/terrain/trnint.h"

#include "engine/map/terrain/testsupport/trnquerytest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct V3 {
    double x, y, z;
};

V3 Sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 CrossV(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Side(V3 a, V3 b, double px, double py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

V3 Sample(const TrnQueryTestTerrain &t, uint32_t x, uint32_t y) {
    return {t.terrain->worldRect.x0 + 96.0 * x, t.terrain->worldRect.y1 - 96.0 * y, t.Height(x, y)};
}

// The first front-facing hit of the segment on any clockwise triangle, as a
// fraction; negative when none.
void SegmentTriangle(V3 s, V3 e, V3 a, V3 b, V3 c, double *best) {
    const V3 n = CrossV(Sub(b, a), Sub(c, a));  // points up (−z) for a clockwise triangle
    const V3 d = Sub(e, s);
    const double denom = Dot(n, d);
    if (denom >= 0)  // parallel or seen from below
        return;
    const double f = Dot(n, Sub(a, s)) / denom;
    if (f < 0 || f > 1)
        return;
    const double px = s.x + f * d.x, py = s.y + f * d.y;
    const bool inside = Side(a, b, px, py) <= 1e-9 && Side(b, c, px, py) <= 1e-9 && Side(c, a, px, py) <= 1e-9;
    if (inside && (*best < 0 || f < *best))
        *best = f;
}

double OracleSegment(const TrnQueryTestTerrain &t, V3 s, V3 e) {
    double best = -1;
    for (uint32_t j = 0; j < t.terrain->dims[1]; ++j)
        for (uint32_t i = 0; i < t.terrain->dims[0]; ++i) {
            SegmentTriangle(s, e, Sample(t, i, j), Sample(t, i + 1, j), Sample(t, i, j + 1), &best);
            SegmentTriangle(s, e, Sample(t, i + 1, j), Sample(t, i + 1, j + 1), Sample(t, i, j + 1), &best);
        }
    if (t.terrain->mapFlags & 1) {
        // The zero level over the terrain's rectangle, seen from above.
        const MapRect &w = t.terrain->worldRect;
        if (e.z > s.z && s.z <= 0 && e.z >= 0) {
            const double f = (0 - s.z) / (e.z - s.z);
            const double px = s.x + f * (e.x - s.x), py = s.y + f * (e.y - s.y);
            if (px >= w.x0 && px < w.x1 && py >= w.y0 && py < w.y1 && (best < 0 || f < best))
                best = f;
        }
    }
    return best;
}

float Rough(std::mt19937 &rng) {
    return std::uniform_real_distribution<float>(-600, 600)(rng);
}

TEST(TerrainIntersectSegment, FirstHitOnEveryCellTriangle) {
    std::mt19937 rng(31);
    for (uint32_t flags : {0u, 1u}) {
        TrnQueryTestTerrain t(96, 64, [&](uint32_t, uint32_t) { return Rough(rng) + (flags ? 300.0f : 0.0f); },
                              flags, -1000, 3000);
        std::uniform_real_distribution<float> x(-1500, 8800), y(-3800, 3500), z(-1500, 1500);
        int hits = 0;
        for (int n = 0; n < 300; ++n) {
            const MathVec3 s{x(rng), y(rng), z(rng)};
            // Mostly short and steep, as picking and sight use them.
            const MathVec3 e{s.x + (x(rng) - s.x) * (n % 3 ? 0.1f : 1.0f), s.y + (y(rng) - s.y) * (n % 3 ? 0.1f : 1.0f),
                             z(rng)};
            SCOPED_TRACE(testing::Message() << "flags " << flags << " " << s.x << "," << s.y << "," << s.z << " -> "
                                            << e.x << "," << e.y << "," << e.z);
            const double expected = OracleSegment(t, {s.x, s.y, s.z}, {e.x, e.y, e.z});
            float fraction = -1;
            ASSERT_EQ(TerrainIntersectSegment(t.terrain, s, e, &fraction), expected >= 0);
            if (expected < 0)
                continue;
            ++hits;
            const double length = std::sqrt(double(e.x - s.x) * (e.x - s.x) + double(e.y - s.y) * (e.y - s.y) +
                                             double(e.z - s.z) * (e.z - s.z));
            EXPECT_NEAR(fraction * length, expected * length, 0.05);
        }
        EXPECT_GT(hits, 50);
    }
}

TEST(TerrainIntersectRay, FlatGroundSeenFromAbove) {
    TrnQueryTestTerrain t(64, 64, [](uint32_t, uint32_t) { return -100.0f; });
    const struct {
        const char *what;
        MathVec3 start, direction;
        float distance;
        bool hit;
        float result;
    } cases[] = {
        {"straight down", {1000, -1000, -600}, {0, 0, 1}, 25000, true, 500},
        {"straight up", {1000, -1000, -600}, {0, 0, -1}, 25000, false, 25000},
        {"up from below", {1000, -1000, 200}, {0, 0, -1}, 25000, false, 25000},
        {"too short", {1000, -1000, -600}, {0, 0, 1}, 499, false, 499},
        {"slanted", {1000, -1000, -400}, {0.6f, 0, 0.8f}, 25000, true, 375},
        {"beyond the limit", {1000, -1000, -40200}, {0, 0, 1}, 1e9f, false, 1e9f},
        {"at the limit", {1000, -1000, -39000}, {0, 0, 1}, 1e9f, true, 38900},
        {"off the terrain", {-1000, -1000, -600}, {0, 0, 1}, 25000, false, 25000},
    };
    for (const auto &c : cases) {
        float distance = c.distance;
        EXPECT_EQ(TerrainIntersectRay(t.terrain, c.start, c.direction, &distance), c.hit) << c.what;
        EXPECT_NEAR(distance, c.result, 0.05) << c.what;
    }
}

TEST(TerrainIntersectRay, ZeroLevelCountsOverTheTerrain) {
    // Ground at +200, below the zero level; a cliff to −300 in one corner.
    TrnQueryTestTerrain t(64, 64, [](uint32_t x, uint32_t y) { return x < 4 && y < 4 ? -300.0f : 200.0f; }, 1);
    const struct {
        MathVec3 start, direction;
        bool hit;
        float distance;
    } cases[] = {
        {{3000, -3000, -100}, {0, 0, 1}, true, 100},    // the zero level first
        {{100, -100, -400}, {0, 0, 1}, true, 100},      // the cliff top is nearer
        {{-500, -3000, -100}, {0, 0, 1}, false, 25000}, // off the rectangle
    };
    for (const auto &c : cases) {
        float distance = 25000;
        EXPECT_EQ(TerrainIntersectRay(t.terrain, c.start, c.direction, &distance), c.hit);
        EXPECT_NEAR(distance, c.distance, 0.05);
    }
}

// ---------------------------------------------------------------------------
// Lines on the drawn surface.

struct WorldTri {
    V3 v[3];
};

std::vector<WorldTri> DrawnTriangles(const TrnQueryTestTerrain &t) {
    std::vector<WorldTri> out;
    for (uint32_t cy = 0; cy < t.terrain->gridDims[1]; ++cy)
        for (uint32_t cx = 0; cx < t.terrain->gridDims[0]; ++cx) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t.terrain->chunks, cx, cy);
            if (!chunk)
                continue;
            for (const TrnQueryTestTriangle &tri : TrnQueryTestDrawnTriangles(chunk->drawnBoxes)) {
                WorldTri w;
                for (int k = 0; k < 3; ++k)
                    w.v[k] = Sample(t, 32 * cx + tri.x[k], 32 * cy + tri.y[k]);
                out.push_back(w);
            }
        }
    return out;
}

bool OnSomePlane(const std::vector<WorldTri> &tris, const MathVec3 &p) {
    for (const WorldTri &tri : tris) {
        const V3 &a = tri.v[0], &b = tri.v[1], &c = tri.v[2];
        if (Side(a, b, p.x, p.y) > 0.01 * 96 || Side(b, c, p.x, p.y) > 0.01 * 96 || Side(c, a, p.x, p.y) > 0.01 * 96)
            continue;
        const V3 n = CrossV(Sub(b, a), Sub(c, a));
        const double z = a.z - (n.x * (p.x - a.x) + n.y * (p.y - a.y)) / n.z;
        if (std::fabs(z - p.z) < 0.05)
            return true;
    }
    return false;
}

TEST(TerrainGetLine, FollowsTheDrawnTrianglesAndCrossesEachEdge) {
    std::mt19937 rng(41);
    TrnQueryTestTerrain t(96, 96, [&](uint32_t, uint32_t) { return Rough(rng); }, 0, 300, -200);
    for (uint32_t cy = 0; cy < 3; ++cy)
        for (uint32_t cx = 0; cx < 3; ++cx) {
            TrnChunk *chunk = t.BuildChunk(cx, cy);
            if (cx == 1 && cy == 1)
                TrnBoxStateSetFull(chunk->drawnBoxes);
            else
                TrnQueryTestRandomMesh(chunk->drawnBoxes, &rng, 0.55, 0.6);
        }
    const std::vector<WorldTri> tris = DrawnTriangles(t);
    std::uniform_real_distribution<float> x(0, 9600), y(-9700, -100);
    for (int n = 0; n < 40; ++n) {
        const MathVec2 s{x(rng), y(rng)}, e{x(rng), y(rng)};
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y << " -> " << e.x << "," << e.y);
        TArray<MathVec3> line;
        const bool reaches = s.x >= 300 || e.x >= 300;  // the terrain starts at x = 300
        ASSERT_EQ(TerrainGetLine(t.terrain, s, e, &line), reaches);
        if (!reaches)
            continue;
        ASSERT_GE(line.Count(), 2u);
        const double dx = e.x - s.x, dy = e.y - s.y, len = std::sqrt(dx * dx + dy * dy);
        double lastAlong = -1;
        for (uint32_t i = 0; i < line.Count(); ++i) {
            const MathVec3 &p = line[i];
            // On the segment, in order, and (past the first) on the surface.
            const double along = ((p.x - s.x) * dx + (p.y - s.y) * dy) / len;
            EXPECT_NEAR(std::fabs((p.x - s.x) * dy - (p.y - s.y) * dx) / len, 0, 0.05) << i;
            EXPECT_GE(along, lastAlong - 0.01) << i;
            lastAlong = along;
            if (i) {
                EXPECT_TRUE(OnSomePlane(tris, p)) << i << ": " << p.x << "," << p.y << "," << p.z;
            }
        }
        // Every edge crossed, up to the last few units.
        for (const WorldTri &tri : tris) {
            for (int k = 0; k < 3; ++k) {
                const V3 &a = tri.v[k], &b = tri.v[(k + 1) % 3];
                const double ex = b.x - a.x, ey = b.y - a.y;
                const double den = dx * ey - dy * ex;
                if (den == 0)
                    continue;
                const double u = ((a.x - s.x) * ey - (a.y - s.y) * ex) / den;  // along the line
                const double v = ((a.x - s.x) * dy - (a.y - s.y) * dx) / den;  // along the edge
                if (u <= 0 || u >= 1 || v < 0 || v > 1 || u * len > len - 4)
                    continue;
                const double qx = s.x + u * dx, qy = s.y + u * dy;
                bool near = false;
                for (uint32_t i = 0; i < line.Count() && !near; ++i)
                    near = std::hypot(line[i].x - qx, line[i].y - qy) < 1.5;
                EXPECT_TRUE(near) << "edge crossing at " << qx << "," << qy;
            }
        }
    }
}

TEST(TerrainGetLine, WithinOneTriangleAndNearDuplicates) {
    TrnQueryTestTerrain t(32, 32, [](uint32_t x, uint32_t y) { return float(x * 7) - float(y * 3); });
    t.BuildChunk(0, 0);  // drawn as its two root triangles
    TArray<MathVec3> line;
    line.Add({1, 2, 3});  // appended to, never cleared
    ASSERT_TRUE(TerrainGetLine(t.terrain, {500, -600}, {900, -700}, &line));
    ASSERT_EQ(line.Count(), 3u);
    float start;
    TerrainQueryAltitudeLod(t.terrain, {500, -600, 0}, &start);
    EXPECT_EQ(line[1].x, 500.0f);
    EXPECT_EQ(line[1].y, -600.0f);
    EXPECT_EQ(line[1].z, start);
    // The end on the plane through the chunk's corners (0, 0, 0), (32, 0, 217)
    // and (0, 32, -93): the border samples repeat the last real ones.
    EXPECT_FLOAT_EQ(line[2].x, 900.0f);
    EXPECT_FLOAT_EQ(line[2].y, -700.0f);
    EXPECT_NEAR(line[2].z, 900.0 / 3072 * 217 - 700.0 / 3072 * 93, 0.01);

    // Flat ground: a start 0.05 short of the chunk's diagonal is the same
    // vertex as the crossing, which is kept.
    TrnQueryTestTerrain flat(32, 32, [](uint32_t, uint32_t) { return -50.0f; });
    flat.BuildChunk(0, 0);
    TArray<MathVec3> short_;
    ASSERT_TRUE(TerrainGetLine(flat.terrain, {1536 - 0.05f, -1536}, {1536 + 200, -1536}, &short_));
    ASSERT_EQ(short_.Count(), 2u);
    EXPECT_NEAR(short_[0].x, 1536.0f, 0.001);
    EXPECT_FLOAT_EQ(short_[1].x, 1736.0f);
    EXPECT_EQ(short_[1].z, -50.0f);
}

TEST(TerrainGetLine, MissesAndChunksWithoutRecords) {
    TrnQueryTestTerrain t(96, 32, [](uint32_t, uint32_t) { return 0.0f; });
    t.BuildChunk(0, 0);
    t.BuildChunk(2, 0);
    TArray<MathVec3> line;
    EXPECT_FALSE(TerrainGetLine(t.terrain, {-500, 100}, {-100, 500}, &line));
    EXPECT_EQ(line.Count(), 0u);
    // Across the middle chunk, which has no record: nothing between x = 3072
    // and 6144 but the border crossings.
    ASSERT_TRUE(TerrainGetLine(t.terrain, {1000, -1000}, {8000, -1000}, &line));
    for (uint32_t i = 0; i < line.Count(); ++i)
        EXPECT_TRUE(line[i].x <= 3072.01f || line[i].x >= 6143.99f) << line[i].x;
    EXPECT_EQ(line[0].x, 1000.0f);
    EXPECT_EQ(line[line.Count() - 1].x, 8000.0f);
}

}  // namespace
