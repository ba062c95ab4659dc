#include "engine/map/terrain/trnint.h"

#include "base/rtl/rtlhandle.h"
#include "engine/gr/grtex.h"
#include "engine/map/terrain/testsupport/trnquerytest.h"
#include "engine/map/terrain/trnquery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The plain exhaustive answer: every triangle against the disc.

using V3 = TrnQueryTestV3;

struct Oracle {
    bool hit = false;
    double altitude = INFINITY;
    V3 normal{0, 0, 0};
};

void OracleTriangle(Oracle *o, V3 a, V3 b, V3 c, double cx, double cy, double r) {
    for (V3 *p : {&a, &b, &c}) {
        p->x -= cx;
        p->y -= cy;
    }
    V3 n;
    const double best = TrnQueryTestTriangleLowest(a, b, c, r, &n);
    if (best == INFINITY)
        return;
    o->hit = true;
    o->altitude = std::min(o->altitude, best);
    o->normal = {o->normal.x + n.x, o->normal.y + n.y, o->normal.z + n.z};
}

V3 World(const CTerrain *t, uint32_t x, uint32_t y) {
    float h;
    std::memcpy(&h, MapTiledGridAt(t->mapMgr.heights, x, y), sizeof h);
    return {t->worldRect.x0 + 96.0 * x, t->worldRect.y1 - 96.0 * y, h};
}

Oracle OracleCells(const CTerrain *t, const MathCircle &c) {
    Oracle o;
    const double r = std::max(c.radius, 1.0f);
    for (uint32_t j = 0; j < t->dims[1]; ++j)
        for (uint32_t i = 0; i < t->dims[0]; ++i) {
            OracleTriangle(&o, World(t, i, j), World(t, i + 1, j), World(t, i, j + 1), c.x, c.y, r);
            OracleTriangle(&o, World(t, i + 1, j), World(t, i + 1, j + 1), World(t, i, j + 1), c.x, c.y, r);
        }
    return o;
}

// The drawn triangles of chunks that have a mesh, the cells of the others.
Oracle OracleDrawn(const CTerrain *t, const MathCircle &c) {
    Oracle o;
    const double r = std::max(c.radius, 1.0f);
    for (uint32_t cy = 0; cy < t->gridDims[1]; ++cy)
        for (uint32_t cx = 0; cx < t->gridDims[0]; ++cx) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, cx, cy);
            if (!chunk) {
                for (uint32_t j = 32 * cy; j < 32 * cy + 32; ++j)
                    for (uint32_t i = 32 * cx; i < 32 * cx + 32; ++i) {
                        OracleTriangle(&o, World(t, i, j), World(t, i + 1, j), World(t, i, j + 1), c.x, c.y, r);
                        OracleTriangle(&o, World(t, i + 1, j), World(t, i + 1, j + 1), World(t, i, j + 1), c.x, c.y,
                                       r);
                    }
                continue;
            }
            for (const TrnQueryTestTriangle &tri : TrnQueryTestDrawnTriangles(chunk->drawnBoxes))
                OracleTriangle(&o, World(t, 32 * cx + tri.x[0], 32 * cy + tri.y[0]),
                               World(t, 32 * cx + tri.x[1], 32 * cy + tri.y[1]),
                               World(t, 32 * cx + tri.x[2], 32 * cy + tri.y[2]), c.x, c.y, r);
        }
    return o;
}

float Rough(std::mt19937 &rng) {
    return std::uniform_real_distribution<float>(-600, 600)(rng);
}

// ---------------------------------------------------------------------------

struct AltitudeCase {
    const char *what;
    float height;
    uint32_t mapFlags;
    MathCircle circle;
    bool result;
    float altitude;
    MathVec3 normal;
};

TEST(TerrainQueryAltitude, FlatGroundTheZeroLevelAndTheEdges) {
    const AltitudeCase cases[] = {
        {"flat", -100, 0, {1000, -1000, 50}, true, -100, {0, 0, -1}},
        {"below the zero level", 20, 0x01, {1000, -1000, 50}, true, 0, {0, 0, -1}},
        {"below without the zero level", 20, 0, {1000, -1000, 50}, true, 20, {0, 0, -1}},
        {"10 outside, radius 20", -100, 0, {-10, -1000, 20}, true, -100, {0, 0, -1}},
        {"10 outside, radius 5", -100, 0, {-10, -1000, 5}, false, 0, {0, 0, 0}},
        {"off the zero-level terrain", 20, 0x01, {-10, -1000, 5}, false, 0, {0, 0, 0}},
    };
    for (const AltitudeCase &c : cases) {
        SCOPED_TRACE(c.what);
        TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return c.height; }, c.mapFlags);
        float altitude = 123;
        MathVec3 normal{9, 9, 9};
        EXPECT_EQ(TerrainQueryAltitude(t.terrain, c.circle, &altitude, &normal), c.result);
        EXPECT_EQ(altitude, c.altitude);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-6);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-6);
        EXPECT_NEAR(normal.z, c.normal.z, 0.01);
        // Either output may be left out.
        float alone = 123;
        EXPECT_EQ(TerrainQueryAltitude(t.terrain, c.circle, &alone, nullptr), c.result);
        EXPECT_EQ(alone, c.altitude);
        MathVec3 normalOnly{9, 9, 9};
        TerrainQueryAltitude(t.terrain, c.circle, nullptr, &normalOnly);
        EXPECT_NEAR(normalOnly.z, c.normal.z, 0.01);
    }
}

TEST(TerrainQueryAltitude, MatchesEveryTriangleUnderRandomCircles) {
    std::mt19937 rng(11);
    TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return Rough(rng); }, 0, -3000, 2000);
    std::uniform_real_distribution<float> x(-3300, 3450), y(-4450, 2300), r(0, 400);
    for (int n = 0; n < 400; ++n) {
        const MathCircle c{x(rng), y(rng), n % 10 ? r(rng) : r(rng) / 400};
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
        const Oracle o = OracleCells(t.terrain, c);
        float altitude;
        MathVec3 normal;
        ASSERT_EQ(TerrainQueryAltitude(t.terrain, c, &altitude, &normal), o.hit);
        if (!o.hit) {
            EXPECT_EQ(altitude, 0.0f);
            continue;
        }
        EXPECT_NEAR(altitude, o.altitude, 0.05 + 1e-5 * std::fabs(o.altitude));
        const double len = std::sqrt(o.normal.x * o.normal.x + o.normal.y * o.normal.y + o.normal.z * o.normal.z);
        EXPECT_NEAR(normal.x, o.normal.x / len, 0.02);
        EXPECT_NEAR(normal.y, o.normal.y / len, 0.02);
        EXPECT_NEAR(normal.z, o.normal.z / len, 0.02);
    }
}

// The query reads each sample once for all the cells around it: the same
// bits as the triangle test on every cell, chunk by chunk and rows first.
TEST(TerrainQueryAltitude, SameBitsAsTheTriangleTestOnEveryCell) {
    std::mt19937 rng(23);
    TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return Rough(rng); }, 0, -3000, 2000);
    const CTerrain *terrain = t.terrain;
    std::uniform_real_distribution<float> x(-3300, 3450), y(-4450, 2300), r(0, 700);
    for (int n = 0; n < 300; ++n) {
        const MathCircle c{x(rng), y(rng), n % 10 ? r(rng) : r(rng) / 700};
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
        TrnAltitudeQuery q{std::max(c.radius, 1.0f), TRN_ALTITUDE_HEIGHT | TRN_ALTITUDE_NORMAL, INFINITY, {0, 0, 0}};
        auto at = [&](uint32_t i, uint32_t j) {
            return MathVec3{terrain->worldRect.x0 + 96.0f * float(i) - c.x,
                            terrain->worldRect.y1 - 96.0f * float(j) - c.y, TrnSampleHeight(terrain, i, j)};
        };
        bool hit = false;
        for (uint32_t cy = 0; cy < 2; ++cy)
            for (uint32_t cx = 0; cx < 2; ++cx)
                for (uint32_t j = 32 * cy; j < 32 * cy + 32; ++j)
                    for (uint32_t i = 32 * cx; i < 32 * cx + 32; ++i) {
                        hit |= TrnAltitudeTriangle(&q, at(i, j), at(i + 1, j), at(i, j + 1));
                        hit |= TrnAltitudeTriangle(&q, at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
                    }
        float altitude;
        MathVec3 normal;
        ASSERT_EQ(TerrainQueryAltitude(terrain, c, &altitude, &normal), hit);
        if (!hit)
            continue;
        EXPECT_EQ(altitude, q.altitude);
        float f = q.normalSum.x * q.normalSum.x + q.normalSum.y * q.normalSum.y + q.normalSum.z * q.normalSum.z;
        MathFastInvSqrt(&f);
        EXPECT_EQ(normal.x, q.normalSum.x * f);
        EXPECT_EQ(normal.y, q.normalSum.y * f);
        EXPECT_EQ(normal.z, q.normalSum.z * f);
    }
}

TEST(TerrainQueryAltitude, SmallCircleOnAPeakStandsOnThePeak) {
    // The peak's own height, not where the slopes cross the circle; the same
    // at a pit's rim.
    TrnQueryTestTerrain t(32, 32, [](uint32_t x, uint32_t y) { return x == 10 && y == 10 ? -500.0f : 0.0f; });
    float altitude;
    EXPECT_TRUE(TerrainQueryAltitude(t.terrain, {960, -960, 10}, &altitude, nullptr));
    EXPECT_FLOAT_EQ(altitude, -500.0f);
    // Radius 0 is radius 1.
    float zero, one;
    EXPECT_TRUE(TerrainQueryAltitude(t.terrain, {970, -950, 0}, &zero, nullptr));
    EXPECT_TRUE(TerrainQueryAltitude(t.terrain, {970, -950, 1}, &one, nullptr));
    EXPECT_EQ(zero, one);
}

TEST(TerrainQueryAltitude, EastAndSouthStripsAreLevelAcrossTheEdge) {
    // The last column and row rise toward the edge only as far as the last
    // real sample: the border repeats it.
    TrnQueryTestTerrain t(32, 32, [](uint32_t x, uint32_t y) { return -float(x + y); });
    const struct {
        MathCircle circle;
        float altitude;
    } cases[] = {
        // Level in x: the slope south alone decides.
        {{3072 - 20, -1000, 10}, -31 - 1010.0f / 96},
        // Rising toward the east edge stops at the last sample's column.
        {{3072 - 5, -1000, 200}, -31 - 12.5f},
        {{1000, -3072 + 5, 200}, -12.5f - 31}, 
    };
    for (const auto &c : cases) {
        float altitude;
        EXPECT_TRUE(TerrainQueryAltitude(t.terrain, c.circle, &altitude, nullptr));
        EXPECT_NEAR(altitude, c.altitude, 0.01) << c.circle.x << "," << c.circle.y;
    }
}

TEST(TerrainQueryAltitudeLod, FollowsTheDrawnTrianglesOfEveryChunk) {
    std::mt19937 rng(5);
    TrnQueryTestTerrain t(96, 64, [&](uint32_t, uint32_t) { return Rough(rng); });
    // Four chunks drawn at random detail, one at full detail, one without a
    // record.
    for (uint32_t cy = 0; cy < 2; ++cy)
        for (uint32_t cx = 0; cx < 3; ++cx) {
            if (cx == 2 && cy == 1)
                continue;
            TrnChunk *chunk = t.BuildChunk(cx, cy);
            if (cx == 0 && cy == 1)
                TrnBoxStateSetFull(chunk->drawnBoxes);
            else
                TrnQueryTestRandomMesh(chunk->drawnBoxes, &rng, 0.6, 0.6);
        }
    // Radii up to 130 keep every box of 2 cells or more partly outside.
    std::uniform_real_distribution<float> x(-200, 9400), y(-6344, 200), r(0, 130);
    for (int n = 0; n < 250; ++n) {
        const MathCircle c{x(rng), y(rng), r(rng)};
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
        const Oracle o = OracleDrawn(t.terrain, c);
        float altitude = 123;
        ASSERT_EQ(TerrainQueryAltitudeLod(t.terrain, c, &altitude), o.hit);
        EXPECT_NEAR(altitude, o.hit ? o.altitude : 0.0, 0.05 + 1e-5 * std::fabs(o.altitude));
    }
}

TEST(TerrainQueryAltitudeLod, BoxesWhollyInsideTakeTheirPeak) {
    // Flat ground with a spike the coarse mesh does not draw: a circle over
    // the whole box stands on the spike; the full-resolution query agrees.
    TrnQueryTestTerrain t(32, 32, [](uint32_t x, uint32_t y) { return x == 5 && y == 5 ? -300.0f : 0.0f; });
    TrnChunk *chunk = t.BuildChunk(0, 0);
    TrnBoxSplit(chunk->drawnBoxes, 0);
    TrnBoxSplit(chunk->drawnBoxes, 1);  // boxes of 8 cells, each two triangles
    for (uint32_t b = 2; b <= 4; ++b)
        for (uint32_t t2 : {0u, 1u})
            TrnQueryTestSetTriBit(chunk->drawnBoxes, uint32_t(s_boxTriBitOffset[b]) + t2);
    for (uint32_t b = 5; b <= 8; ++b)
        for (uint32_t t2 : {0u, 1u})
            TrnQueryTestSetTriBit(chunk->drawnBoxes, uint32_t(s_boxTriBitOffset[b]) + t2);
    float lod, full;
    const MathCircle c{384, -384, 600};  // holds box 5 (cells 0..8)
    EXPECT_TRUE(TerrainQueryAltitudeLod(t.terrain, c, &lod));
    EXPECT_TRUE(TerrainQueryAltitude(t.terrain, c, &full, nullptr));
    EXPECT_EQ(lod, -300.0f);
    EXPECT_EQ(full, -300.0f);
    // A small circle on the spike sees the drawn surface, which is flat.
    EXPECT_TRUE(TerrainQueryAltitudeLod(t.terrain, {480, -480, 5}, &lod));
    EXPECT_EQ(lod, 0.0f);
}

TEST(TerrainNearestSample, RoundsToTheNearestSampleWithinHalfACell) {
    TrnQueryTestTerrain t(64, 32, [](uint32_t, uint32_t) { return 0.0f; }, 0, 1000, 500);
    const struct {
        MathVec2 point;
        bool result;
        int32_t x, y;
    } cases[] = {
        {{1000 - 47, 500}, true, 0, 0},          {{1000 - 49, 500}, false, 0, 0},
        {{1000, 500 + 47}, true, 0, 0},          {{1000, 500 + 49}, false, 0, 0},
        {{1000 + 143, 500 - 145}, true, 1, 2},   {{1000 + 6144 + 47, 500}, true, 64, 0},
        {{1000 + 6144 + 48, 500}, false, 0, 0},  {{1000, 500 - 3072 - 47.9f}, true, 0, 32},
        {{NAN, 500}, false, 0, 0},
    };
    for (const auto &c : cases) {
        int32_t coord[2] = {-7, -7};
        EXPECT_EQ(TerrainNearestSample(t.terrain, c.point, coord), c.result) << c.point.x << "," << c.point.y;
        if (c.result) {
            EXPECT_EQ(coord[0], c.x);
            EXPECT_EQ(coord[1], c.y);
        }
    }
}

TEST(TerrainVertexRect, RecentresOnTheGridAndAligns) {
    TrnQueryTestTerrain t(32, 32, [](uint32_t, uint32_t) { return 0.0f; });
    const struct {
        MapRect rect;
        uint32_t alignment;
        bool result;
        MapTileRect vertexRect;
        uint32_t centre[2];
        int32_t size[2];
    } cases[] = {
        {{100, -200, 292, -8}, 1, true, {1, 0, 4, 3}, {2, 1}, {3, 3}},
        {{100, -200, 292, -8}, 4, true, {0, 0, 4, 4}, {2, 1}, {3, 3}},
        // Clipped at the terrain's east and south edges; aligned ends stop
        // at the last cell.
        {{3000, -3100, 3100, -3000}, 1, true, {31, 31, 33, 33}, {32, 32}, {3, 3}},
        {{3000, -3100, 3100, -3000}, 8, true, {24, 24, 32, 32}, {32, 32}, {3, 3}},
        // Centred off the west edge, still over the terrain.
        {{-400, -500, 200, -100}, 1, true, {0, 1, 3, 6}, {uint32_t(-1), 3}, {7, 5}},
        // Wholly off the terrain.
        {{-900, -500, -500, -100}, 1, false, {0, 0, 0, 0}, {uint32_t(-7), 3}, {5, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << "," << c.rect.y0 << " alignment " << c.alignment);
        MapTileRect r{9, 9, 9, 9};
        uint32_t centre[2] = {};
        int32_t size[2] = {};
        EXPECT_EQ(TerrainVertexRect(t.terrain, c.rect, c.alignment, &r, centre, size), c.result);
        EXPECT_EQ(r.x0, c.vertexRect.x0);
        EXPECT_EQ(r.y0, c.vertexRect.y0);
        EXPECT_EQ(r.x1, c.vertexRect.x1);
        EXPECT_EQ(r.y1, c.vertexRect.y1);
        EXPECT_EQ(centre[0], c.centre[0]);
        EXPECT_EQ(centre[1], c.centre[1]);
        EXPECT_EQ(size[0], c.size[0]);
        EXPECT_EQ(size[1], c.size[1]);
        EXPECT_EQ(TerrainVertexRect(t.terrain, c.rect, c.alignment, &r, nullptr, nullptr), c.result);
    }
}

TEST(TerrainQueryBasic, CellSizesAndTheWholeVertexRect) {
    float size[2];
    TerrainGetCellSize(size, 0);
    EXPECT_EQ(size[0], 3072.0f);
    EXPECT_EQ(size[1], 3072.0f);
    TerrainGetCellSize(size, 1);
    EXPECT_EQ(size[0], 96.0f);
    EXPECT_EQ(size[1], 96.0f);
    TrnQueryTestTerrain t(64, 32, [](uint32_t, uint32_t) { return 0.0f; });
    MapTileRect all;
    EXPECT_EQ(TerrainGetVertexRectAll(&all, t.terrain), &all);
    EXPECT_EQ(all.x0, 0u);
    EXPECT_EQ(all.y0, 0u);
    EXPECT_EQ(all.x1, 65u);
    EXPECT_EQ(all.y1, 33u);
    MapRect r;
    TrnRectIntersect(&r, {0, 0, 10, 10}, {5, -5, 20, 8});
    EXPECT_EQ(r.x0, 5.0f);
    EXPECT_EQ(r.y0, 0.0f);
    EXPECT_EQ(r.x1, 10.0f);
    EXPECT_EQ(r.y1, 8.0f);
}

TEST(TerrainQueryBasicDeathTest, RefusesBadArguments) {
    TrnQueryTestTerrain t(32, 32, [](uint32_t, uint32_t) { return 0.0f; });
    float size[2];
    MapTileRect r;
    float altitude;
    EXPECT_DEATH(TerrainGetCellSize(size, 2), "No valid case for switch variable 'element'");
    EXPECT_DEATH(TerrainVertexRect(t.terrain, {0, 0, 10, 10}, 3, &r, nullptr, nullptr), "MathBitCount");
    EXPECT_DEATH(TerrainVertexRect(t.terrain, {10, 0, 0, 10}, 1, &r, nullptr, nullptr), "worldRect.x1");
    EXPECT_DEATH(TerrainVertexRect(t.terrain, {0, 0, 10, 10}, 1, nullptr, nullptr, nullptr), "vertexRect");
    EXPECT_DEATH(TerrainQueryAltitude(t.terrain, {0, 0, -1}, &altitude, nullptr), "circle.radius >= 0");
    int32_t coord[2];
    (void)coord;
    EXPECT_DEATH(TerrainNearestSample(t.terrain, {0, 0}, nullptr), "coord");
}

TEST(TerrainIsPointLit, ReadsTheChunkLightMapAlpha) {
    TrnQueryTestTerrain t(64, 32, [](uint32_t, uint32_t) { return 0.0f; });
    TrnChunk *lit = t.BuildChunk(0, 0);
    const uint32_t opaque = 0xFF808080, transparent = 0x00808080;
    HGrTexture solid = GrTextureCreateSolid(&opaque);
    TrnChunkSetLightMap(lit, solid);
    HandleClose(HandleToRec(solid));
    lit->textureLevel = 2;
    TrnChunk *dark = t.BuildChunk(1, 0);
    HGrTexture clear = GrTextureCreateSolid(&transparent);
    TrnChunkSetLightMap(dark, clear);
    HandleClose(HandleToRec(clear));
    dark->textureLevel = 3;
    const struct {
        MathVec2 point;
        bool lit;
    } cases[] = {
        {{100, -100}, true},     {{3071, -3071}, true},  {{3100, -100}, false},
        {{-1, -100}, false},     {{100, 1}, false},      {{6144, -100}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TerrainIsPointLit(t.terrain, c.point), c.lit) << c.point.x << "," << c.point.y;
    TrnChunkMgrRelease(&t.terrain->chunks, 0, 0);
    EXPECT_FALSE(TerrainIsPointLit(t.terrain, {100, -100}));  // no record
    t.BuildChunk(0, 0);
    EXPECT_FALSE(TerrainIsPointLit(t.terrain, {100, -100}));  // no light map
}

}  // namespace
