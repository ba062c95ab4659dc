#include "engine/services/polygon.h"

#include <algorithm>
#include <cmath>

namespace {

// The edge a-b's share of the winding number about the point: +1 crossing
// upwards with the point on its left, -1 downwards with it on its right.
int s_EdgeWinding(const MathVec2 &point, const MathVec2 &a, const MathVec2 &b, bool truncate) {
    float e = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
    // Truncated in float: the same as through an integer, without its overflow.
    if (truncate)
        e = std::trunc(e);
    if (a.y <= point.y && point.y < b.y)
        return e > 0 ? 1 : 0;
    if (b.y <= point.y && point.y < a.y)
        return e < 0 ? -1 : 0;
    return 0;
}

}  // namespace

bool PolygonContainsPoint(const MathVec2 &point, const TArray<MathVec2> &polygon) {
    const uint32_t n = polygon.Count();
    int winding = 0;
    for (uint32_t i = 0; i < n; ++i)
        winding += s_EdgeWinding(point, polygon[i], polygon[i + 1 < n ? i + 1 : 0], false);
    return winding != 0;
}

bool PointInPolygon2(const MathVec2 &point, const TArray<MathVec2> &closedPolygon) {
    const uint32_t n = closedPolygon.Count();
    int winding = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
        winding += s_EdgeWinding(point, closedPolygon[i], closedPolygon[i + 1], true);
    return winding != 0;
}

void PointsCentroidRadius(const TArray<MathVec2> &points, MathVec2 *centre, float *radiusSq) {
    uint32_t n = points.Count();
    MathVec2 sum{0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    float count = float(n);
    *centre = {sum.x / count, sum.y / count};
    float best = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        best = std::max(best, dx * dx + dy * dy);
    }
    *radiusSq = best;
}
