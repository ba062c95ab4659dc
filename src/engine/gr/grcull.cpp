/*
 * Finds the grid cells under the view frustum's footprint in the xy plane, as one x span per row
 * and an overall cell rectangle. Both public row functions fetch the current frustum and end in
 * CullRows; one of them first moves it into a grid with its own origin. CullRows collects outline
 * edges through GrCullAddSilhouetteLine as outward-facing 2D lines, then clips each row's x range
 * against them.
 */
#include "engine/gr/grcull.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtrans.h"

#include <algorithm>

namespace {

// Plane A, plane B, point Q, point P, then the other points of plane A (C,
// D) and of plane B (E, F), tested when that plane is vertical. Rows 0-3:
// eye to each far corner; rows 4-7: edges of the far rectangle.
struct FrustumEdge {
    uint32_t planeA, planeB, q, p, c, d, e, f;
};
const FrustumEdge s_edges[8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4}, {3, 0, 0, 4, 3, 3, 1, 1},
    {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4}, {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

const float TOLERANCE = 0.1f;

float DistSq(const float *a, const float *b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// In a vertical plane only its longest edge bounds the footprint.
bool IsLongestEdge(const float (*points)[3], uint32_t q, uint32_t p, uint32_t c, uint32_t d) {
    // Ties pass, so equally long edges all count as longest. Side planes have just three points,
    // which is why the table repeats their third point as both extra points.
    float length = DistSq(points[q], points[p]);
    return !(length < DistSq(points[q], points[c]) || DistSq(points[p], points[c]) > length ||
             DistSq(points[q], points[d]) > length || DistSq(points[p], points[d]) > length);
}

}  // namespace

// Appends the edge's line if it lies on the footprint's outline. The count must start at zero and
// the array must hold GR_CULL_MAX_LINE_COUNT entries.
void GrCullAddSilhouetteLine(uint32_t *lineCount, GrCullLine *lines, const float (*planes)[4],
                             const float (*points)[3], uint32_t edgeRow) {
    const FrustumEdge &edge = s_edges[edgeRow];
    const float *q = points[edge.q];
    const float *p = points[edge.p];
    // An edge that is vertical in space projects to a single point and gives no line.
    if (q[0] == p[0] && q[1] == p[1])
        return;
    const float *planeA = planes[edge.planeA];
    const float *planeB = planes[edge.planeB];
    float zA = planeA[2], zB = planeB[2];
    // When both planes face up, or both face down, the edge falls inside the footprint; only a
    // change of facing makes an outline.
    if ((zA < 0 && zB < 0) || (zA > 0 && zB > 0))
        return;
    if (zA == 0 && !IsLongestEdge(points, edge.q, edge.p, edge.c, edge.d))
        return;
    if (zB == 0 && !IsLongestEdge(points, edge.q, edge.p, edge.e, edge.f))
        return;

    // Normal of the projected edge, scaled to about unit length. For q (0, 0) and p (3, 4) it is
    // (-4, 3), giving the line (-0.8, 0.6, 0).
    float a0 = q[1] - p[1], b0 = p[0] - q[0];
    float k = a0 * a0 + b0 * b0;
    MathFastInvSqrt(&k);
    GrCullLine line{a0 * k, b0 * k, 0};
    line.c = -(line.a * q[0] + line.b * q[1]);
    if (line.a == 0)
        return;  // runs along x: the rows already bound the footprint in y

    // Outward like the planes: the plane normals' sum and the line normal
    // must turn the same way about the edge.
    float s[3] = {planeA[0] + planeB[0], planeA[1] + planeB[1], planeA[2] + planeB[2]};
    float ex = p[0] - q[0], ey = p[1] - q[1];
    // Continuing that example with a plane sum of (1, 0): sz is 4 and lz is -5, so the line flips
    // to (0.8, -0.6, 0) and limits x from the right.
    float sz = s[0] * ey - s[1] * ex;
    float lz = line.a * ey - line.b * ex;
    if ((sz > 0) != (lz > 0)) {
        line.a = -line.a;
        line.b = -line.b;
        line.c = -line.c;
    }
    // Has to follow the flip, since the same line with opposite signs would not compare equal.
    for (uint32_t i = 0; i < *lineCount; ++i) {
        if (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c)
            return;
    }
    ASSERTMSG(*lineCount < GR_CULL_MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
    lines[(*lineCount)++] = line;
}

namespace {

// Either output may be null, but not both, and null spans require an empty row range. Spans are
// stored relative to horzLineRange.min.
void CullRows(const GrCullStep &gridStep, const GrCullRange &horzLineRange, GrCullSpan *horzLineData,
              GrCullBounds *overallBounds, const float (*planes)[4], const float (*points)[3]) {
    ASSERTMSG(gridStep.x > 0, "gridStep.x > 0");
    ASSERTMSG(gridStep.y > 0, "gridStep.y > 0");
    ASSERTMSG(horzLineData || horzLineRange.min == horzLineRange.max,
              "horzLineData || (horzLineRange.min == horzLineRange.max)");
    ASSERTMSG(horzLineData || overallBounds, "horzLineData || overallBounds");

    float minX = points[0][0], maxX = points[0][0];
    float minY = points[0][1], maxY = points[0][1];
    for (uint32_t i = 1; i < 5; ++i) {
        minX = std::min(minX, points[i][0]);
        maxX = std::max(maxX, points[i][0]);
        minY = std::min(minY, points[i][1]);
        maxY = std::max(maxY, points[i][1]);
    }
    const float invX = 1.0f / gridStep.x, invY = 1.0f / gridStep.y;
    // Minimums round down and maximums round up, so the upper ends are exclusive: x from -3 to 25
    // with step 10 gives cells -1 to 3.
    const GrCullBounds cells{MathFloor(minX * invX), MathFloor(minY * invY), MathCeil(maxX * invX),
                             MathCeil(maxY * invY)};

    uint32_t lineCount = 0;
    GrCullLine lines[GR_CULL_MAX_LINE_COUNT];
    for (uint32_t row = 0; row < 8; ++row)
        GrCullAddSilhouetteLine(&lineCount, lines, planes, points, row);

    if (horzLineData) {
        const int32_t first = std::max(horzLineRange.min, cells.y0);
        const int32_t end = std::min(horzLineRange.max, cells.y1);
        for (int32_t i = horzLineRange.min; i < horzLineRange.max; ++i) {
            GrCullSpan &span = horzLineData[i - horzLineRange.min];
            // Rows beyond the footprint still get written, as empty spans, so the caller's array
            // is fully set.
            if (i < first || i >= end) {
                span = {0, 0};
                continue;
            }
            float ylow = gridStep.y * float(i);
            float yhigh = ylow + gridStep.y;
            float xmin = minX, xmax = maxX;
            for (uint32_t l = 0; l < lineCount; ++l) {
                const GrCullLine &curr = lines[l];
                ASSERTMSG(curr.a != 0, "curr->x");
                // The y that gives the line's widest extent over the band.
                float y = curr.b > 0 ? ylow : yhigh;
                // For line (0.8, -0.6, 0) and the row from y 10 to 20, y is 20 and x is 15; using
                // 10 would give 7.5 and cut off visible cells.
                float x = (-y * curr.b - curr.c) / curr.a;
                if (curr.a < 0)
                    xmin = std::max(xmin, x);
                else
                    xmax = std::min(xmax, x);
            }
            // Near a corner of the footprint rounding can push the two limits slightly past each
            // other.
            ASSERTMSG(xmax + TOLERANCE >= xmin, "x1 + TOLERANCE >= x0");
            span = {MathFloor(xmin / gridStep.x), MathCeil(xmax / gridStep.x)};
        }
    }
    if (overallBounds)
        *overallBounds = cells;
}

}  // namespace

// Uses the frustum unshifted, so cell (0, 0) starts at the world origin.
void GrCullGridRows(const GrCullStep &gridStep, const GrCullRange &horzLineRange, GrCullSpan *horzLineData,
                    GrCullBounds *overallBounds) {
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanesAndPoints(GrFrustumGetCurrent(), &planes, &points);
    CullRows(gridStep, horzLineRange, horzLineData, overallBounds, planes, points);
}

// Rows and spans count from the given origin. With origin (100, 50) and southward rows, point
// (130, 20) becomes (30, 30), which is the start of row 3 at step 10.
void GrCullFrustumRows(const GrCullStep &gridStep, const GrCullRange &rows, GrCullSpan *spans,
                       GrCullBounds *overallBounds, const GrCullStep &origin, bool rowsSouth) {
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanesAndPoints(GrFrustumGetCurrent(), &planes, &points);
    // Move the frustum into the grid's frame (a mirror in y for southward
    // rows); planes keep the same points on their positive side.
    const float sy = rowsSouth ? -1.0f : 1.0f;
    float localPlanes[5][4], localPoints[5][3];
    for (uint32_t i = 0; i < 5; ++i) {
        localPoints[i][0] = points[i][0] - origin.x;
        localPoints[i][1] = sy * (points[i][1] - origin.y);
        localPoints[i][2] = points[i][2];
        localPlanes[i][0] = planes[i][0];
        localPlanes[i][1] = sy * planes[i][1];
        localPlanes[i][2] = planes[i][2];
        // Offsets the plane for the moved origin: x - 120 with origin x 100 becomes x - 20, and a
        // point at 130, now 30, still yields 10.
        localPlanes[i][3] = planes[i][3] + planes[i][0] * origin.x + planes[i][1] * origin.y;
    }
    CullRows(gridStep, rows, spans, overallBounds, localPlanes, localPoints);
}
