// Temporary link stand-ins of other map modules (current map, map record,
// terrain forward, vis data) until they land.
#include "base/rtl/rtlprop.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbterrain.h"

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

CMapData *MapDataAlloc(uint32_t type) {
    CMapData *map = new CMapData;
    map->type = type;
    return map;
}

void MapDataFree(CMapData *map) {
    if (map)
        TerrainDestroy(map->terrain);
    delete map;
}

void MapVisDataApply(const MapVisData *, uint32_t, uint32_t, MapVisBlock *) {}

void MapTerrainTilesBegin(MapGridIter *it, const MapTileRect &rect) {
    TerrainTilesBegin(it, MapGetCurrent()->terrain, rect);
}
