// Real path data for tests of the map and its callers: a ground plane
// covering the map rectangle except for rectangular holes, static obstacle
// circles, and prop planes, written with the path writers and loaded as the
// map's path element.
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"

#include <cstdint>
#include <vector>

struct CMapData;

struct MapTestPathPlane {
    uint16_t prop;  // props count a prop's layers by repeats of its index
    MapRect area;
};
struct MapTestPath {
    std::vector<MapRect> holes;  // cut out of the ground
    std::vector<PathObstacleInput> obstacles;
    std::vector<MapTestPathPlane> planes;  // map indices 1 and up, in order
    bool differs = false;                  // the data-check flag
};

// Rectangles covering rect less the holes, in bands between their edges.
std::vector<PathwTrapezoid> MapTestGroundTrapezoids(const MapRect &rect, const std::vector<MapRect> &holes);
// The Bloated path element of such data over rect.
std::vector<uint8_t> MapTestPathBloated(const MapRect &rect, const MapTestPath &path);
// Replaces the path of map (null: the current map) with such data loaded over
// its rectangle; false (the old path kept) when the load fails.
bool MapTestSetPath(const MapTestPath &path = {}, CMapData *map = nullptr);
