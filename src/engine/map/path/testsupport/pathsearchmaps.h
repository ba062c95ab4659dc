// Loaded path maps for the search, lookup and walker tests: a ground plane
// with two holes and a portal on its right side into a prop layer.
#pragma once

#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Ground (map 0):
//   6: y 400..450, x 20..280 at the bottom, 40..260 at the top
//   4, 5: y 300..400 around a hole whose point is at (150, 300)
//   3: y 200..300, x 0..300
//   1, 2: y 100..200 around a hole whose point is at (150, 100); the right
//         side of 2 (x 300) is a portal into map 1
//   0: y 0..100, x 0..300
// Prop layer (map 1): 0: y 100..200, x 300..400; 1: y 200..260 above it,
// narrowing to 340..400.
inline std::vector<PathwTrapezoid> PathTestGround() {
    std::vector<PathwTrapezoid> t = {
        PathwTrap(0, 100, 0, 300, 0, 300),       PathwTrap(100, 200, 0, 150, 0, 100),
        PathwTrap(100, 200, 150, 300, 200, 300), PathwTrap(200, 300, 0, 300, 0, 300),
        PathwTrap(300, 400, 0, 150, 0, 120),     PathwTrap(300, 400, 150, 300, 180, 300),
        PathwTrap(400, 450, 20, 280, 40, 260),
    };
    t[2].portalRight = 0;
    return t;
}

inline std::vector<PathwTrapezoid> PathTestLayer() {
    std::vector<PathwTrapezoid> t = {PathwTrap(100, 200, 300, 400, 300, 400),
                                     PathwTrap(200, 260, 300, 400, 340, 400)};
    t[0].portalLeft = 0;
    return t;
}

inline PathwData PathTestData(uint8_t portalFlags = 0) {
    PathwData data;
    data.startPoints = {{50, 50}};
    PathwMap ground = PathwMapFromTrapezoids(PathTestGround());
    ground.points = {{50, 50}};
    ground.portalList = {2};
    PathwPortal portal;
    portal.count = 1;
    portal.first = 0;
    portal.target = 1;
    portal.pairId = 1;
    portal.flags = portalFlags;
    ground.portals = {portal};
    PathwMap layer = PathwMapFromTrapezoids(PathTestLayer());
    layer.points = {{350, 150}};
    layer.portalList = {0};
    portal.target = 0;
    layer.portals = {portal};
    data.maps = {ground, layer};
    data.propTable = {0, 5};
    return data;
}

// One plane, 0..400 square, around a diamond hole with corners (200, 120),
// (280, 200), (200, 280) and (120, 200): every wall of the hole is slanted.
inline PathwData PathTestDiamondData() {
    const std::vector<PathwTrapezoid> t = {
        PathwTrap(0, 120, 0, 400, 0, 400),       PathwTrap(120, 200, 0, 200, 0, 120),
        PathwTrap(120, 200, 200, 400, 280, 400), PathwTrap(200, 280, 0, 120, 0, 200),
        PathwTrap(200, 280, 280, 400, 200, 400), PathwTrap(280, 400, 0, 400, 0, 400),
    };
    PathwData data;
    data.startPoints = {{50, 50}};
    data.maps = {PathwMapFromTrapezoids(t)};
    data.maps[0].points = {{50, 50}};
    data.propTable = {0};
    return data;
}

inline CPath *PathTestLoad(const PathwData &data) {
    static const uint32_t guid[4] = {7, 7, 7, 7};
    const std::vector<uint8_t> bytes = PathwBloated(data);
    return PathDataLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
}

// A random point inside a random trapezoid of the map.
inline MapPoint PathTestRandomPoint(const CPath *path, uint32_t plane, std::mt19937 *random) {
    const PathMap &map = path->staticData->map[plane];
    std::uniform_int_distribution<uint32_t> pick(0, map.trapezoidCount - 1);
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    const PathTrapezoid &t = map.trapezoids[pick(*random)];
    const float f = unit(*random);
    const float y = t.bottomY + (t.topY - t.bottomY) * f;
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    return MapPoint{left + (right - left) * unit(*random), y, plane};
}

// Walks one leg from `from` to `to` as one straight single-leg PathMoveDir:
// true when it ends at `to` (legs under 0.01 long always do); *end is where
// it ended (`from` when it did not move at all).
inline bool PathTestWalkLeg(CPath *path, const MapPoint &from, const MapPathPoint &to, MapPathPoint *end) {
    *end = MapPathPoint{from.x, from.y, from.plane, 0};
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.01f)
        return true;
    MapPathPoint out[16];
    uint32_t walked = 0;
    PathMoveDir(path, from, MathVec2{dx / length, dy / length}, length, 1, 16, &walked, out);
    if (!walked)
        return false;
    *end = out[walked - 1];
    // The walker turns directions within 0.001 of an axis off it by 0.001, to
    // the positive side: up to 0.002 of the length aside, more along a wall
    // met at a shallow angle.
    const bool tilted = std::fabs(dx / length) < 0.001f || std::fabs(dy / length) < 0.001f;
    const float tolerance = 0.05f + (tilted ? 0.01f : 0.0015f) * length;
    return std::fabs(end->x - to.x) <= tolerance && std::fabs(end->y - to.y) <= tolerance;
}

// Walks each leg of a found path, from the start to the first point and on;
// the first leg that does not end at its point, described, or empty when
// every leg does.
inline std::string PathTestWalkLegs(CPath *path, MapPoint from, const MapPathPoint *points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const MapPathPoint &p = points[i];
        MapPathPoint end;
        if (!PathTestWalkLeg(path, from, p, &end))
            return "leg " + std::to_string(i) + ": " + std::to_string(from.x) + "," + std::to_string(from.y) + "," +
                   std::to_string(from.plane) + " -> " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                   std::to_string(p.plane) + " ends at " + std::to_string(end.x) + "," + std::to_string(end.y);
        from = MapPoint{p.x, p.y, p.plane};
    }
    return {};
}
