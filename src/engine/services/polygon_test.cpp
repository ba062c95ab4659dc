/*
 * Tests the two winding-number point tests and the centroid and radius helper against shapes small
 * enough to work out by hand. Each test loads its point lists through one helper, then walks a
 * table of named cases, so a failure prints the case's name. The exact and the truncating point
 * test share a table where their answers differ, and lists with too few points for an outline pin
 * down the edge behaviour.
 */
#include "engine/services/polygon.h"

#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>

namespace {

// Clears first, so a list can be filled again: the centroid test reuses one list for four points
// and then for one.
void Fill(TArray<MathVec2> *out, std::initializer_list<MathVec2> points) {
    out->Clear();
    for (const MathVec2 &p : points)
        out->Add(p);
}

TEST(Polygon, ContainsPointByWinding) {
    TArray<MathVec2> square, clockwise, ell, twice;
    Fill(&square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Walked the other way the winding is -1, not +1, so this shape fails if the test ever asks
    // for a positive winding instead of a nonzero one.
    Fill(&clockwise, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    Fill(&ell, {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}});
    // A square walked round twice: winding 2.
    Fill(&twice, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}});
    struct Case {
        const char *name;
        const TArray<MathVec2> *polygon;
        MathVec2 point;
        bool inside;
    } cases[] = {
        {"centre", &square, {5, 5}, true},
        {"right of it", &square, {15, 5}, false},
        {"below it", &square, {5, -1}, false},
        {"a hair inside the right edge", &square, {10 - 1e-4f, 5}, true},
        {"a hair inside the top edge", &square, {5, 10 - 1e-4f}, true},
        {"a hair outside the right edge", &square, {10 + 1e-4f, 5}, false},
        {"fractional square corner", &square, {0.25f, 0.25f}, true},
        {"clockwise", &clockwise, {5, 5}, true},
        {"in the notch of an L", &ell, {4, 4}, false},
        {"in the foot of an L", &ell, {5, 1}, true},
        {"wound twice", &twice, {2, 2}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PolygonContainsPoint(c.point, *c.polygon), c.inside) << c.name;

    TArray<MathVec2> empty;
    // With no corners the edge loop does not run and the winding stays 0, which reads as outside.
    EXPECT_FALSE(PolygonContainsPoint({0, 0}, empty));
}

TEST(Polygon, SmallCoordinatesKeepTheirPrecision) {
    // A triangle a thousandth of a unit across: every product is far below 1.
    TArray<MathVec2> tiny;
    Fill(&tiny, {{0, 0}, {0.001f, 0}, {0, 0.001f}});
    // Only the slanted edge counts here: its cross product is 8e-7 - 2e-7 = 6e-7, positive, so the
    // winding is 1. Any rounding to whole numbers would lose it.
    EXPECT_TRUE(PolygonContainsPoint({0.0002f, 0.0002f}, tiny));
    EXPECT_FALSE(PolygonContainsPoint({0.0008f, 0.0008f}, tiny));
}

TEST(Polygon, PointInPolygon2TruncatesEachEdgeTest) {
    TArray<MathVec2> square, ell, tiny;
    Fill(&square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    Fill(&ell, {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}, {0, 0}});
    Fill(&tiny, {{0, 0}, {0.001f, 0}, {0, 0.001f}, {0, 0}});
    struct Case {
        const char *name;
        const TArray<MathVec2> *polygon;
        MathVec2 point;
        bool inside, exactInside;  // PointInPolygon2, PolygonContainsPoint
    } cases[] = {
        {"centre", &square, {5, 5}, true, true},
        {"right of it", &square, {15, 5}, false, false},
        // The right edge's cross product is 10 x the distance: 0.5 truncates to 0.
        {"0.05 inside the right edge", &square, {9.95f, 5}, false, true},
        {"0.2 inside the right edge", &square, {9.8f, 5}, true, true},
        {"in the notch of an L", &ell, {4, 4}, false, false},
        {"in the foot of an L", &ell, {5, 1}, true, true},
        {"inside a tiny triangle", &tiny, {0.0002f, 0.0002f}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PointInPolygon2(c.point, *c.polygon), c.inside) << c.name;
        EXPECT_EQ(PolygonContainsPoint(c.point, *c.polygon), c.exactInside) << c.name;
    }

    // The outline is taken as given: without its closing point the left edge is missing.
    TArray<MathVec2> open, one, empty;
    Fill(&open, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Fill(&one, {{1, 1}});
    EXPECT_TRUE(PointInPolygon2({5, 5}, open));  // the right edge alone winds once
    // One point makes no edge, so even the point itself is outside.
    EXPECT_FALSE(PointInPolygon2({1, 1}, one));
    EXPECT_FALSE(PointInPolygon2({0, 0}, empty));
}

TEST(Polygon, CentroidAndRadius) {
    TArray<MathVec2> points;
    Fill(&points, {{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    MathVec2 centre;
    float radiusSq;
    PointsCentroidRadius(points, &centre, &radiusSq);
    EXPECT_FLOAT_EQ(centre.x, 2);
    EXPECT_FLOAT_EQ(centre.y, 1);
    // The corners sum to (8, 4), so the mean is (2, 1); each corner lies 2 across and 1 up or down
    // from it, and 4 + 1 = 5.
    EXPECT_FLOAT_EQ(radiusSq, 5);

    Fill(&points, {{-3, 7}});
    PointsCentroidRadius(points, &centre, &radiusSq);
    EXPECT_FLOAT_EQ(centre.x, -3);
    EXPECT_FLOAT_EQ(radiusSq, 0);

    points.Clear();
    PointsCentroidRadius(points, &centre, &radiusSq);
    // The mean is 0 / 0 here, which gives NaN rather than a trap.
    EXPECT_TRUE(std::isnan(centre.x));
}

}  // namespace
