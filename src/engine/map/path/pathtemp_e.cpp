// Temporary definitions until the lookups and search and the ground tile map
// land on this branch; deleted at merge. Weak, so a merge of the real ones
// links before this file goes.
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Lookups (simple containment over the plane's trapezoids).

namespace {

bool Inside(const PathTrapezoid &t, float x, float y) {
    if (y > t.topY || y < t.bottomY)
        return false;
    const float h = t.topY - t.bottomY;
    const float f = h > 0 ? (y - t.bottomY) / h : 1.0f;
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    return x >= left && x <= right;
}

float SegDist(float px, float py, float ax, float ay, float bx, float by, float *qx, float *qy) {
    const float dx = bx - ax, dy = by - ay;
    const float len = dx * dx + dy * dy;
    float t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    *qx = ax + dx * t;
    *qy = ay + dy * t;
    return std::sqrt((px - *qx) * (px - *qx) + (py - *qy) * (py - *qy));
}

float TrapDist(const PathTrapezoid &t, float x, float y, MapPoint *on) {
    const float c[4][2] = {
        {t.topXLeft, t.topY}, {t.topXRight, t.topY}, {t.bottomXRight, t.bottomY}, {t.bottomXLeft, t.bottomY}};
    float best = INFINITY;
    for (int i = 0; i < 4; ++i) {
        float qx, qy;
        const float d = SegDist(x, y, c[i][0], c[i][1], c[(i + 1) % 4][0], c[(i + 1) % 4][1], &qx, &qy);
        if (d < best) {
            best = d;
            on->x = qx;
            on->y = qy;
        }
    }
    return best;
}

}  // namespace

__attribute__((weak)) PathTrapezoid *PathFindTrapezoid(CPath *path, const MapPoint &point) {
    const CPathStaticData *d = path->staticData;
    if (point.plane >= d->map.Count())
        return nullptr;
    const PathMap &m = d->map[point.plane];
    for (uint32_t i = 0; i < m.trapezoidCount; ++i) {
        if (Inside(m.trapezoids[i], point.x, point.y))
            return &m.trapezoids[i];
    }
    return nullptr;
}

__attribute__((weak)) PathTrapezoid *PathFindBufferTrapezoid(CPath *path, const MapPoint &point) {
    const CPathStaticData *d = path->staticData;
    if (point.plane >= d->map.Count())
        return nullptr;
    const PathMap &m = d->map[point.plane];
    PathTrapezoid *best = nullptr;
    float bestD = 50.0f;
    for (uint32_t i = 0; i < m.trapezoidCount; ++i) {
        MapPoint on{};
        const float dist = TrapDist(m.trapezoids[i], point.x, point.y, &on);
        if (dist <= bestD) {
            bestD = dist;
            best = &m.trapezoids[i];
        }
    }
    return best;
}

__attribute__((weak)) PathTrapezoid *PathFindNearestPoint(CPath *path, const MapPoint &point, MapPoint *moved) {
    *moved = point;
    if (PathTrapezoid *t = PathFindTrapezoid(path, point))
        return t;
    PathTrapezoid *t = PathFindBufferTrapezoid(path, point);
    if (t)
        TrapDist(*t, point.x, point.y, moved);
    return t;
}

__attribute__((weak)) uint32_t PathTrapezoidPlane(const CPath *path, const PathTrapezoid *trapezoid) {
    const CPathStaticData *d = path->staticData;
    for (uint32_t i = 0; i < d->map.Count(); ++i) {
        const PathMap &m = d->map[i];
        if (trapezoid >= m.trapezoids && trapezoid < m.trapezoids + m.trapezoidCount)
            return i;
    }
    return 0;
}

// Straight walks sampled in unit steps; the search goes straight or not at all.
__attribute__((weak)) void PathMoveDir(CPath *path, const MapPoint &start, const MathVec2 &direction, float distance, uint32_t,
                 uint32_t maxCount, uint32_t *pathCount, MapPathPoint *pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!maxCount || !PathFindTrapezoid(path, start))
        return;
    const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    const MathVec2 u = len > 0 ? MathVec2{direction.x / len, direction.y / len} : MathVec2{0, 0};
    float walked = 0;
    while (walked < distance) {
        const float next = std::fmin(walked + 1.0f, distance);
        if (!PathFindTrapezoid(path, MapPoint{start.x + u.x * next, start.y + u.y * next, start.plane}))
            break;
        walked = next;
    }
    const MapPoint end{start.x + u.x * walked, start.y + u.y * walked, start.plane};
    PathTrapezoid *t = PathFindTrapezoid(path, end);
    pathArray[(*pathCount)++] = MapPathPoint{end.x, end.y, end.plane, t ? t->serial : 0};
}

__attribute__((weak)) void PathFindPath(CPath *path, const MapPoint &start, const MapPoint &goal, float maxLength, uint32_t maxCount,
                  uint32_t *pathCount, MapPathPoint *pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!maxCount || start.plane != goal.plane || !PathFindTrapezoid(path, start) || !PathFindTrapezoid(path, goal))
        return;
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    if (dist > maxLength)
        return;
    uint32_t n = 0;
    MapPathPoint end{};
    PathMoveDir(path, start, MathVec2{dx, dy}, dist, 1, 1, &n, &end);
    if (n != 1 || std::fabs(end.x - goal.x) > 1.0f || std::fabs(end.y - goal.y) > 1.0f)
        return;
    PathTrapezoid *t = PathFindTrapezoid(path, goal);
    pathArray[(*pathCount)++] = MapPathPoint{goal.x, goal.y, goal.plane, t ? t->serial : 0};
}

// ---------------------------------------------------------------------------
// The ground's walkable tiles: a tile whose centre a ground trapezoid holds.

__attribute__((weak)) void PathGroundTileMap(const CPath *path, const MathVec2 &origin, const uint32_t tileDims[2], uint8_t *tiles) {
    const CPathStaticData *d = path->staticData;
    if (!d->map.Count())
        return;
    const PathMap &m = d->map[0];
    for (uint32_t j = 0; j < tileDims[1]; ++j) {
        for (uint32_t i = 0; i < tileDims[0]; ++i) {
            const float x = origin.x + 96.0f * float(i) + 48.0f, y = origin.y - 96.0f * float(j) - 48.0f;
            for (uint32_t k = 0; k < m.trapezoidCount; ++k) {
                if (Inside(m.trapezoids[k], x, y)) {
                    tiles[j * tileDims[0] + i] = 0;
                    break;
                }
            }
        }
    }
}
