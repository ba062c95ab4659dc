#include "engine/services/polygon.h"

#include <algorithm>
#include <cmath>

bool PolygonContainsPoint(const MathVec2 &point, const TArray<MathVec2> &polygon) {
    uint32_t n = polygon.Count();
    int winding = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const MathVec2 &a = polygon[i];
        const MathVec2 &b = polygon[i + 1 < n ? i + 1 : 0];
        float e = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        if (a.y <= point.y && point.y < b.y) {
            if (e > 0)
                ++winding;
        } else if (b.y <= point.y && point.y < a.y) {
            if (e < 0)
                --winding;
        }
    }
    return winding != 0;
}

bool PointInPolygon2(const MathVec2 &point, const TArray<MathVec2> &closedPolygon) {
    const uint32_t n = closedPolygon.Count();
    int winding = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const MathVec2 &a = closedPolygon[i];
        const MathVec2 &b = closedPolygon[i + 1];
        // Truncated in float: the same as through an integer, without its overflow.
        const float e = std::trunc((b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y));
        if (a.y <= point.y && point.y < b.y) {
            if (e > 0)
                ++winding;
        } else if (b.y <= point.y && point.y < a.y) {
            if (e < 0)
                --winding;
        }
    }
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
