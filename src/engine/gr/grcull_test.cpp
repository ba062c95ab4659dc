#include "engine/gr/grcull.h"

#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

static std::ostream &operator<<(std::ostream &os, const GrCullSpan &s) {
    return os << "{" << s.first << ", " << s.end << "}";
}

namespace {

constexpr float PI = 3.14159265358979f;

class GrCullTest : public GrDeviceTest {
protected:
    // A 90-degree square view reaching 100 units.
    static void Camera(const float eye[3], const float target[3], const float up[3]) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    }
    static std::vector<GrCullSpan> Rows(GrCullRange range, GrCullBounds *bounds) {
        std::vector<GrCullSpan> spans(size_t(range.max - range.min), GrCullSpan{-99, -99});
        GrCullGridRows({10, 10}, range, spans.data(), bounds);
        return spans;
    }
};

TEST_F(GrCullTest, StraightDownViewTurnedToADiamond) {
    // Looking down from 100 units with "up" along the diagonal: the far
    // square lands on the ground as |x| + |y| <= 100 sqrt 2 = 141.42.
    const float eye[3] = {0, 0, 100}, target[3] = {0, 0, 0};
    const float up[3] = {std::sqrt(0.5f), std::sqrt(0.5f), 0};
    Camera(eye, target, up);

    GrCullBounds bounds{};
    std::vector<GrCullSpan> spans = Rows({-17, 17}, &bounds);
    EXPECT_EQ(bounds.x0, -15);
    EXPECT_EQ(bounds.y0, -15);
    EXPECT_EQ(bounds.x1, 15);
    EXPECT_EQ(bounds.y1, 15);
    for (int32_t row = -17; row < 17; ++row) {
        // Band [10 row, 10 row + 10]: the widest point is the edge nearer y = 0.
        GrCullSpan want{0, 0};
        if (row >= -15 && row < 15) {
            float nearY = row >= 0 ? 10.0f * float(row) : -10.0f * float(row + 1);
            float half = 141.42136f - nearY;
            want = {int32_t(std::floor(-half / 10)), int32_t(std::ceil(half / 10))};
        }
        EXPECT_EQ(spans[size_t(row + 17)], want) << "row " << row;
    }
    EXPECT_EQ(spans[17], (GrCullSpan{-15, 15}));
    EXPECT_EQ(spans[31], (GrCullSpan{-1, 1}));
}

TEST_F(GrCullTest, TiltedViewNarrowsTowardsTheEye) {
    // 30 degrees below the horizon along +y from (0, 5, 100): the far
    // corners land at x = +-100, y = 5 + 36.6 and 5 + 136.6; the outline
    // runs from the eye to the near corners with |x| = 2.732 (y - 5).
    const float eye[3] = {0, 5, 100};
    const float target[3] = {0, 5 + std::cos(PI / 6), 100 - std::sin(PI / 6)};
    const float up[3] = {0, 0, 1};
    Camera(eye, target, up);

    GrCullBounds bounds{};
    std::vector<GrCullSpan> spans = Rows({-2, 17}, &bounds);
    EXPECT_EQ(bounds.x0, -10);
    EXPECT_EQ(bounds.y0, 0);
    EXPECT_EQ(bounds.x1, 10);
    EXPECT_EQ(bounds.y1, 15);
    const std::vector<GrCullSpan> want = {
        {0, 0},   {0, 0},   {-2, 2},  {-5, 5},  {-7, 7},  {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10},
        {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {0, 0},   {0, 0},
    };
    EXPECT_EQ(spans, want);
}

TEST_F(GrCullTest, PlacedGridWithRowsRunningSouth) {
    // The tilted view turned to look along -y from (1000, 1995): on a grid
    // placed at (1000, 2000) whose rows run south it is the view above.
    const float eye[3] = {1000, 1995, 100};
    const float target[3] = {1000, 1995 - std::cos(PI / 6), 100 - std::sin(PI / 6)};
    const float up[3] = {0, 0, 1};
    Camera(eye, target, up);
    std::vector<GrCullSpan> spans(19, GrCullSpan{-99, -99});
    GrCullBounds bounds{};
    GrCullFrustumRows({10, 10}, {-2, 17}, spans.data(), &bounds, {1000, 2000}, true);
    const std::vector<GrCullSpan> want = {
        {0, 0},   {0, 0},   {-2, 2},  {-5, 5},  {-7, 7},  {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10},
        {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}, {0, 0},   {0, 0},
    };
    EXPECT_EQ(spans, want);
    EXPECT_EQ(bounds.y0, 0);
    EXPECT_EQ(bounds.y1, 15);

    // Rows running north on a shifted grid: the diamond moves with the origin.
    const float down[3] = {300, 400, 100}, below[3] = {300, 400, 0};
    const float diag[3] = {std::sqrt(0.5f), std::sqrt(0.5f), 0};
    Camera(down, below, diag);
    std::vector<GrCullSpan> shifted(34), centred(34);
    GrCullFrustumRows({10, 10}, {0, 34}, shifted.data(), nullptr, {130, 230}, false);
    GrCullFrustumRows({10, 10}, {-17, 17}, centred.data(), nullptr, {300, 400}, false);
    for (size_t i = 0; i < 34; ++i) {
        GrCullSpan moved = centred[i].first < centred[i].end
                               ? GrCullSpan{centred[i].first + 17, centred[i].end + 17}
                               : GrCullSpan{0, 0};
        EXPECT_EQ(shifted[i], moved) << "row " << i;
    }
}

TEST_F(GrCullTest, OutputsAreOptional) {
    const float eye[3] = {0, 0, 100}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Camera(eye, target, up);
    GrCullBounds bounds{};
    GrCullGridRows({20, 25}, {3, 3}, nullptr, &bounds);
    EXPECT_EQ(bounds.x0, -5);
    EXPECT_EQ(bounds.y0, -4);
    EXPECT_EQ(bounds.x1, 5);
    EXPECT_EQ(bounds.y1, 4);

    std::vector<GrCullSpan> spans(2);
    GrCullGridRows({20, 25}, {-1, 1}, spans.data(), nullptr);
    EXPECT_EQ(spans[0], (GrCullSpan{-5, 5}));
    EXPECT_EQ(spans[1], (GrCullSpan{-5, 5}));
}

TEST_F(GrCullTest, OutlineLines) {
    const float eye[3] = {0, 0, 100}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Camera(eye, target, up);
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanesAndPoints(GrFrustumGetCurrent(), &planes, &points);
    // Straight down: the eye edges lie inside the outline and the far
    // edges along x give no line, so only the two far edges along y count.
    uint32_t count = 0;
    GrCullLine lines[GR_CULL_MAX_LINE_COUNT];
    for (uint32_t row = 0; row < 8; ++row)
        GrCullAddSilhouetteLine(&count, lines, planes, points, row);
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NEAR(std::fabs(lines[i].a), 1, 1e-2f);
        EXPECT_NEAR(lines[i].b, 0, 1e-3f);
        // Outward: the centre of the footprint is inside, far points are out.
        EXPECT_LT(lines[i].c, 0);
        EXPECT_GT(lines[i].a * 500 * (lines[i].a > 0 ? 1 : -1) + lines[i].c, 0);
    }
    // The same edge again adds nothing.
    GrCullAddSilhouetteLine(&count, lines, planes, points, 4);
    EXPECT_EQ(count, 2u);
}

TEST_F(GrCullTest, PreconditionsAreFatal) {
    const float eye[3] = {0, 0, 100}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Camera(eye, target, up);
    GrCullSpan span[1];
    GrCullBounds bounds;
    EXPECT_DEATH(GrCullGridRows({0, 1}, {0, 1}, span, &bounds), "gridStep.x > 0");
    EXPECT_DEATH(GrCullGridRows({1, -1}, {0, 1}, span, &bounds), "gridStep.y > 0");
    EXPECT_DEATH(GrCullGridRows({1, 1}, {0, 1}, nullptr, &bounds), "horzLineRange.min == horzLineRange.max");
    EXPECT_DEATH(GrCullGridRows({1, 1}, {0, 0}, nullptr, nullptr), "horzLineData \\|\\| overallBounds");
}

}  // namespace
