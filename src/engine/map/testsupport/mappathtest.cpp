/*
 * Turns a rectangle, holes, obstacles and planes into path data bytes and loads them into a map.
 * The ground is first cut into boxes around the holes, then joined with the planes and the
 * obstacle grid, serialised, and read back by the real loader. A map's present path is given up
 * only after the new one has loaded.
 */
#include "engine/map/testsupport/mappathtest.h"

#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"

#include <algorithm>

std::vector<PathwTrapezoid> MapTestGroundTrapezoids(const MapRect &rect, const std::vector<MapRect> &holes) {
    // Hole edges strictly inside rect split it into bands. For a 0..10 square with a hole at x
    // 4..6, y 3..5, the edges are 0, 3, 5, 10; the band 3..5 gives boxes 0..4 and 6..10, the other
    // two bands one box each.
    std::vector<float> ys{rect.y0, rect.y1};
    for (const MapRect &h : holes) {
        for (float y : {h.y0, h.y1}) {
            if (y > rect.y0 && y < rect.y1)
                ys.push_back(y);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<PathwTrapezoid> out;
    // From the top band down, left to right.
    for (size_t b = ys.size() - 1; b > 0; --b) {
        const float y0 = ys[b - 1], y1 = ys[b];
        std::vector<std::pair<float, float>> cuts;
        for (const MapRect &h : holes) {
            // Strict comparisons leave out holes that merely touch the band. A hole that overlaps
            // it spans its full height, because the hole's own edges are band edges.
            if (h.y0 < y1 && h.y1 > y0 && h.x1 > rect.x0 && h.x0 < rect.x1)
                cuts.push_back({std::max(h.x0, rect.x0), std::min(h.x1, rect.x1)});
        }
        std::sort(cuts.begin(), cuts.end());
        float x = rect.x0;
        for (const auto &c : cuts) {
            if (c.first > x)
                out.push_back(PathwBox(x, y0, c.first, y1));
            // The max keeps x from moving back when a hole lies inside or overlaps an earlier one.
            x = std::max(x, c.second);
        }
        if (x < rect.x1)
            out.push_back(PathwBox(x, y0, rect.x1, y1));
    }
    return out;
}

std::vector<uint8_t> MapTestPathBloated(const MapRect &rect, const MapTestPath &path) {
    PathwData data;
    data.startPoints.push_back(MathVec2{(rect.x0 + rect.x1) * 0.5f, (rect.y0 + rect.y1) * 0.5f});
    // The ground must go in first: it takes map index 0, and propTable gets one entry per map in
    // the same order.
    data.maps.push_back(PathwMapFromTrapezoids(MapTestGroundTrapezoids(rect, path.holes)));
    data.propTable.push_back(0);
    for (const MapTestPathPlane &p : path.planes) {
        const MapRect &a = p.area;
        data.maps.push_back(PathwMapFromTrapezoids({PathwBox(a.x0, a.y0, a.x1, a.y1)}));
        data.propTable.push_back(p.prop);
    }
    TArray<uint8_t> grid;
    PathObstacleBuildWrite(rect, path.obstacles.data(), uint32_t(path.obstacles.size()), &grid);
    data.obstacles.assign(grid.Ptr(), grid.Ptr() + grid.Count());
    data.differs = path.differs ? 1 : 0;
    return PathwBloated(data);
}

bool MapTestSetPath(const MapTestPath &path, CMapData *map) {
    if (!map)
        map = MapGetCurrent();
    if (!map)
        return false;
    const MapRect rect = MapParamsRect(map->params);
    const std::vector<uint8_t> bytes = MapTestPathBloated(rect, path);
    CPath *loaded = PathLoad(map->params.masked, uint32_t(bytes.size()), bytes.data(), nullptr);
    if (!loaded)
        return false;
    // The old path is destroyed only here, so a failed load leaves the map unchanged.
    if (map->path)
        PathDestroy(map->path);
    map->path = loaded;
    return true;
}
