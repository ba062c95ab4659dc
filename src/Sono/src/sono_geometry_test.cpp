/*
 * Checks how much sound an object's polygons block along a straight path, mostly by building a
 * small world, running an occlusion query and comparing the answer with a value worked out by
 * hand. A query reports the blocked share, so walls in a row multiply what they let through and
 * the result is one minus that product. Planes, boxes and flags are read straight from the
 * structures once the object has been finalised, by a direct call or by a query. The last test
 * compares with a loop over every polygon instead.
 */
#include "Sono/src/sono_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Sono/src/sono_systemi.h"

namespace {

// A world of its own for each test or table row, so polygons of one case cannot block the rays of
// another. The limit of 1000 bounds each coordinate, and the tests stay well within it.
struct Scene {
    SonoGeometryManager *manager = nullptr;
    Scene() { EXPECT_EQ(SonoGeometryManagerCreate(1000, &manager), SONO_RESULT_OK); }
    ~Scene() { SonoGeometryManagerRelease(manager); }
    SonoGeometry *Object(int32_t polygons = 16) {
        SonoGeometry *g = nullptr;
        // Leaves room for four vertices per polygon, enough when all are quads: the default 16
        // polygons get 64 vertices.
        EXPECT_EQ(SonoGeometryCreate(manager, polygons, polygons * 4, &g), SONO_RESULT_OK);
        return g;
    }
    void Occlusion(SonoVector from, SonoVector to, float *direct, float *reverb) {
        EXPECT_EQ(SonoGeometryGetOcclusion(manager, &from, &to, direct, reverb), SONO_RESULT_OK);
    }
};

// A square in the plane x = at, facing +x (counter-clockwise seen from +x).
int32_t AddWallX(SonoGeometry *g, float at, float direct, float reverb, bool doubleSided, float half = 10) {
    // The order of the vertices fixes the normal. With half = 10 the first two edges are (0, 20,
    // 0) and (0, 0, 20), whose cross product (400, 0, 0) points to +x; the reverse order would
    // swap front and back in the single-sided cases.
    const SonoVector v[4] = {{at, -half, -half}, {at, half, -half}, {at, half, half}, {at, -half, half}};
    int32_t index = -1;
    EXPECT_EQ(SonoGeometryAddPolygon(g, direct, reverb, doubleSided, 4, v, &index), SONO_RESULT_OK);
    return index;
}

TEST(SonoGeometry, FinalisedPolygonHasPlaneGrownBoxAndFlags) {
    Scene s;
    SonoGeometry *g = s.Object();
    AddWallX(g, 5, 0.5f, 0.5f, false);
    // Three points on one line enclose no area, so they define no plane.
    const SonoVector line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    SonoGeometryAddPolygon(g, 1, 1, true, 3, line, nullptr);
    GeometryFinalise(g);
    const SonoPolygon &wall = g->polygons[0];
    EXPECT_FLOAT_EQ(wall.normal[0], 1);
    EXPECT_FLOAT_EQ(wall.d, 5);
    EXPECT_FLOAT_EQ(wall.node.box[0], 5 - 0.2f);  // grown by 1% of its largest extent (20)
    EXPECT_FLOAT_EQ(wall.node.box[3], 10.2f);
    EXPECT_TRUE(wall.node.flags & OCTREE_FLAG_INSERTED);
    const SonoPolygon &flat = g->polygons[1];
    EXPECT_TRUE(flat.flags & SONO_POLYGON_DEGENERATE);
    EXPECT_FALSE(flat.node.flags & OCTREE_FLAG_INSERTED);
    // The bounds start at the wall's box, 4.8. Had the degenerate polygon counted, its vertex at
    // the origin would have pulled the minimum down to 0 or below.
    EXPECT_FLOAT_EQ(g->localBounds[0], 5 - 0.2f);
}

// Rays from the listener to the source, against walls at x = 0 of occlusion 0.5.
TEST(SonoGeometry, RaysThroughWallsTable) {
    struct Case {
        const char *what;
        SonoVector from, to;
        bool doubleSided;
        float direct;
    };
    // A single-sided wall blocks only rays that run along its normal, here +x. The grazing ray
    // crosses x = 0 at y = 10.05 and z = 10.55, just past the edges at 10. A ray that only touches
    // the plane with one of its ends does not count as crossing.
    const Case cases[] = {
        {"through the wall from its back", {-5, 0, 0}, {5, 0, 0}, false, 0.5f},
        {"through a single-sided wall from its front", {5, 0, 0}, {-5, 0, 0}, false, 0},
        {"through a double-sided wall from its front", {5, 0, 0}, {-5, 0, 0}, true, 0.5f},
        {"beside the wall", {-5, 11, 0}, {5, 11, 0}, true, 0},
        {"grazing a corner from outside", {-5, 10.5f, 10.5f}, {5, 9.6f, 10.6f}, true, 0},
        {"through the corner region inside", {-5, 9.9f, 9.9f}, {5, 9.9f, 9.9f}, true, 0.5f},
        {"along the plane", {0, -20, 0}, {0, 20, 0}, true, 0},
        {"ending exactly on the plane", {-5, 0, 0}, {0, 0, 0}, true, 0},
        {"starting on the plane", {0, 0, 0}, {5, 0, 0}, true, 0},
        {"short of the wall", {-5, 0, 0}, {-1, 0, 0}, true, 0},
    };
    for (const Case &c : cases) {
        Scene s;
        AddWallX(s.Object(), 0, 0.5f, 0.25f, c.doubleSided);
        // Starting from -1 shows that the query writes both results even when nothing is hit.
        float direct = -1, reverb = -1;
        s.Occlusion(c.from, c.to, &direct, &reverb);
        EXPECT_FLOAT_EQ(direct, c.direct) << c.what;
        EXPECT_FLOAT_EQ(reverb, c.direct > 0 ? 0.25f : 0) << c.what;
    }
}

TEST(SonoGeometry, FactorsMultiplyAndTheWalkStopsBelowTheThreshold) {
    Scene s;
    SonoGeometry *g = s.Object();
    AddWallX(g, 1, 0.5f, 0, true);
    AddWallX(g, 2, 0.5f, 0, true);
    float direct, reverb;
    s.Occlusion({0, 0, 0}, {10, 0, 0}, &direct, &reverb);
    // Two walls let through 0.5 * 0.5 = 0.25, which leaves 0.75 blocked. Their reverb factor of 0
    // keeps the reverb transmission at 1.
    EXPECT_FLOAT_EQ(direct, 0.75f);
    EXPECT_FLOAT_EQ(reverb, 0);
    EXPECT_EQ(s.manager->hits.size(), 2u);

    Scene t;
    SonoGeometry *h = t.Object();
    for (float x : {1.0f, 2.0f, 3.0f})
        AddWallX(h, x, 0.8f, 0.8f, true);
    t.Occlusion({0, 0, 0}, {10, 0, 0}, &direct, &reverb);
    // 0.2, then 0.04 where both are below 0.05: the third wall is not applied.
    EXPECT_NEAR(direct, 0.96f, 1e-6);
    // Applying the third wall as well would have given 1 - 0.008 = 0.992.
    EXPECT_NEAR(reverb, 0.96f, 1e-6);
    EXPECT_EQ(t.manager->hits.size(), 2u);
}

// The object's world box must hold every rotated vertex: with a rotation that
// is not about one axis, summing the matrix by columns instead of rows gives a
// box too small and rays through the object's far side are missed.
TEST(SonoGeometry, MovedAndRotatedObjectsOccludeInWorldSpace) {
    Scene s;
    SonoGeometry *g = s.Object();
    // A strip 80 long and 2 wide in the local plane x = 0. Its length makes a wrongly rotated box
    // fall clearly short of the far vertices.
    const SonoVector slab[4] = {{0, -40, -1}, {0, 40, -1}, {0, 40, 1}, {0, -40, 1}};
    SonoGeometryAddPolygon(g, 0.5f, 0.5f, true, 4, slab, nullptr);
    // The two vectors are neither exactly unit length nor exactly perpendicular, which the call
    // has to accept.
    SonoVector forward = {0.3f, 0.8f, 0.52f}, up = {0.9f, -0.1f, -0.4f}, at = {100, 50, -30};
    ASSERT_EQ(SonoGeometrySetRotation(g, &forward, &up), SONO_RESULT_OK);
    ASSERT_EQ(SonoGeometrySetPosition(g, &at), SONO_RESULT_OK);
    float direct, reverb;
    s.Occlusion({0, 0, 0}, {0, 0, 1}, &direct, &reverb);  // finalises
    for (const SonoVector &v : slab) {
        float local[3] = {v.x, v.y, v.z}, world[3];
        Mat3MulVec(g->rotation, local, world);
        for (int k = 0; k < 3; ++k) {
            world[k] += g->position[k];
            // The box stores minimum and maximum in turn for each axis, hence 2 * k and 2 * k + 1.
            // The slack absorbs float rounding.
            EXPECT_GE(world[k], g->node.box[2 * k] - 1e-3f);
            EXPECT_LE(world[k], g->node.box[2 * k + 1] + 1e-3f);
        }
    }
    // A ray through the slab's far end, along its local x (its normal).
    float local0[3] = {-5, 38, 0}, local1[3] = {5, 38, 0}, w0[3], w1[3];
    Mat3MulVec(g->rotation, local0, w0);
    Mat3MulVec(g->rotation, local1, w1);
    SonoVector from = {w0[0] + 100, w0[1] + 50, w0[2] - 30}, to = {w1[0] + 100, w1[1] + 50, w1[2] - 30};
    s.Occlusion(from, to, &direct, &reverb);
    EXPECT_NEAR(direct, 0.5f, 1e-5);
    // Moving it away clears the path.
    SonoVector away = {-500, 0, 0};
    // The slab reaches about 40 from its position, so at x = -500 it cannot touch a ray whose x
    // stays above 60.
    SonoGeometrySetPosition(g, &away);
    s.Occlusion(from, to, &direct, &reverb);
    EXPECT_EQ(direct, 0);
}

TEST(SonoGeometry, EditsAndBadArguments) {
    Scene s;
    SonoGeometry *g = s.Object(2);
    SonoGeometry *out = nullptr;
    EXPECT_EQ(SonoGeometryCreate(s.manager, 0, 4, &out), SONO_RESULT_BAD_ARGUMENT);
    SonoGeometryManager *bad = nullptr;
    EXPECT_EQ(SonoGeometryManagerCreate(NAN, &bad), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoGeometryManagerCreate(-1, &bad), SONO_RESULT_BAD_ARGUMENT);
    const SonoVector v[9] = {};
    EXPECT_EQ(SonoGeometryAddPolygon(g, 1, 1, false, 9, v, nullptr), SONO_RESULT_BAD_ARGUMENT);  // 8 vertices
    SonoVector nan = {NAN, 0, 0};
    EXPECT_EQ(SonoGeometryAddPolygon(g, 1, 1, false, 1, &nan, nullptr), SONO_RESULT_BAD_ARGUMENT);
    int32_t wall = AddWallX(g, 0, 2.0f, -1.0f, true);  // occlusions clamp to 0..1
    EXPECT_EQ(g->polygons[wall].directOcclusion, 1);
    EXPECT_EQ(g->polygons[wall].reverbOcclusion, 0);
    // A quad has vertices 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(SonoGeometrySetPolygonVertex(g, wall, 4, &v[0]), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoGeometrySetPolygonVertex(g, 5, 0, &v[0]), SONO_RESULT_BAD_ARGUMENT);
    SonoVector parallel = {0, 0, 1};
    EXPECT_EQ(SonoGeometrySetRotation(g, &parallel, &parallel), SONO_RESULT_BAD_ARGUMENT);

    float direct, reverb;
    s.Occlusion({-5, 0, 0}, {5, 0, 0}, &direct, &reverb);
    EXPECT_EQ(direct, 1);
    // Moving a vertex re-places the polygon: the wall now ends below the ray.
    SonoVector low = {0, -10, -2};
    // Vertices 2 and 3 are the top edge at z = 10. Lowering them to z = -2 with y unchanged leaves
    // a wall from z = -10 to -2, and the ray at z = 0 passes over it.
    for (int32_t k : {2, 3}) {
        SonoVector p = low;
        p.y = k == 2 ? 10 : -10;
        EXPECT_EQ(SonoGeometrySetPolygonVertex(g, wall, k, &p), SONO_RESULT_OK);
    }
    s.Occlusion({-5, 0, 0}, {5, 0, 0}, &direct, &reverb);
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(SonoGeometryRelease(g), SONO_RESULT_OK);
    // This ray runs at z = -5, where the lowered wall would still block it, so a result of 0 shows
    // that the release took the object out of the world.
    s.Occlusion({-5, 0, -5}, {5, 0, -5}, &direct, &reverb);
    EXPECT_EQ(direct, 0);
}

// A grid of many small polygons of light occlusion (no early stop): the
// octree walk gives the same product as testing every polygon in turn.
TEST(SonoGeometry, ManyPolygonsMatchABruteForceWalk) {
    Scene s;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-200, 200), tilt(-1, 1);
    std::vector<SonoGeometry *> objects;
    for (int o = 0; o < 5; ++o) {
        SonoGeometry *g = s.Object(400);
        objects.push_back(g);
        for (int i = 0; i < 400; ++i) {
            float cx = coord(rng), cy = coord(rng), cz = coord(rng);
            // The quads are 16 high and lean by up to 8 in x and z. Opposite corners mirror each
            // other about the centre, which keeps all four in one plane.
            float a = tilt(rng) * 8, b = tilt(rng) * 8;
            const SonoVector quad[4] = {
                {cx - a, cy - 8, cz - b}, {cx + a, cy - 8, cz + b}, {cx + a, cy + 8, cz + b}, {cx - a, cy + 8, cz - b}};
            // At 0.01 each, it takes 299 crossed polygons to bring the direct transmission below
            // 0.05. One polygon in three is single-sided, so the direction of the ray matters too.
            SonoGeometryAddPolygon(g, 0.01f, 0.02f, i % 3 != 0, 4, quad, nullptr);
        }
        SonoVector at = {coord(rng) * 0.1f, 0, 0};
        SonoGeometrySetPosition(g, &at);
    }
    for (int ray = 0; ray < 100; ++ray) {
        SonoVector from = {coord(rng), coord(rng), coord(rng)}, to = {coord(rng), coord(rng), coord(rng)};
        float direct, reverb;
        s.Occlusion(from, to, &direct, &reverb);
        double expect = 1;
        for (SonoGeometry *g : objects)
            for (int32_t i = 0; i < g->polygonCount; ++i) {
                // A fresh record with both transmissions at 1 makes rec.direct the factor of this
                // polygon alone: 0.99 when crossed, 1 when not.
                SonoGeometryLineTest rec{};
                rec.direct = rec.reverb = 1;
                // World to local: subtract the position first, then apply the inverse rotation.
                float d0[3] = {from.x - g->position[0], from.y - g->position[1], from.z - g->position[2]};
                float d1[3] = {to.x - g->position[0], to.y - g->position[1], to.z - g->position[2]};
                Mat3MulVec(g->inverse, d0, rec.start);
                Mat3MulVec(g->inverse, d1, rec.end);
                if (!(g->polygons[i].flags & SONO_POLYGON_DEGENERATE))
                    GeometryPolygonHit(&g->polygons[i], &rec);
                expect *= rec.direct;
            }
        // The tolerance covers rounding, as the query multiplies floats in the order of its walk
        // and this loop multiplies doubles in index order.
        EXPECT_NEAR(direct, 1 - expect, 1e-5) << "ray " << ray;
    }
}

}  // namespace
