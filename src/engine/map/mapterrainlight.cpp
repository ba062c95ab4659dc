// The terrain's light maps as the ground cover samples them.
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"

HGrTexture MapGetTerrainLightTexture(const uint32_t cell[2]) {
    const CMapData *map = MapGetCurrent();
    if (!map || !map->terrain || !cell)
        return nullptr;
    uint32_t dims[2];
    TerrainGetDims(map->terrain, dims);
    // The cell comes from the caller's own grid: one off the terrain has no tile.
    if (cell[0] >= dims[0] || cell[1] >= dims[1])
        return nullptr;
    return TrnTexGetLightMap(map->terrain, cell[0], cell[1], nullptr);
}
