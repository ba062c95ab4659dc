/*
 * Forwards terrain shaping to the terrain test helpers after finding the map's terrain. Both entry
 * points go through TerrainOf, which falls back to the current map on null and asserts that a
 * terrain exists.
 */
#include "engine/map/testsupport/mapterraintest.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"

namespace {

CTerrain *TerrainOf(CMapData *map) {
    if (!map)
        map = MapGetCurrent();
    ASSERTMSG(map && map->terrain, "a map with a terrain");
    return map->terrain;
}

}  // namespace

void MapTestShapeTerrain(const std::function<float(float x, float y)> &height, CMapData *map) {
    TrnTestShapeHeights(TerrainOf(map), height);
}

void MapTestSetTerrainSurface(uint8_t surface, CMapData *map) {
    TrnTestSetSurface(TerrainOf(map), surface);
}
