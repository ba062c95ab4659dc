// Temporary link stand-ins of other map modules (current map, terrain
// forward, vis data, grid iterator, terrain test controls) until they land.
#include "base/rtl/rtlgrid.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbterrain.h"

#include <cstring>
#include <vector>

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

CMapData *MapDataAlloc(uint32_t type) {
    CMapData *map = new CMapData;
    map->type = type;
    return map;
}

void MapDataFree(CMapData *map) {
    delete map;
}

void MapVisDataApply(const MapVisData *, uint32_t, uint32_t, MapVisBlock *) {}

MapNbTerrainSettings &MapNbTerrainGetSettings() {
    static MapNbTerrainSettings s_settings;
    return s_settings;
}

namespace {
std::vector<uint32_t> s_cells;
uint32_t *s_tile = nullptr;
}  // namespace

// One contiguous block holds the rectangle; tilesPerRow is its width and
// tileCount its first row.
void MapTerrainTilesBegin(MapGridIter *it, const MapTileRect &rect) {
    const CMapData *map = MapGetCurrent();
    const uint32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    s_cells.assign(size_t(w) * h, 0);
    const auto &height = MapNbTerrainGetSettings().height;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float wx = map->params.x0 + float(rect.x0 + x) * 96.0f;
            const float wy = map->params.y1 - float(rect.y0 + y) * 96.0f;
            const float z = height ? height(wx, wy) : 0.0f;
            std::memcpy(&s_cells[size_t(y) * w + x], &z, 4);
        }
    }
    s_tile = s_cells.data();
    *it = {};
    it->tiles = &s_tile;
    it->tilesPerRow = w;
    it->tileCount = rect.y0;
    it->xBegin = rect.x0;
    it->xEnd = rect.x1;
    it->yEnd = rect.y1;
    it->x = rect.x0;
    it->y = rect.y0;
    it->current = w && h ? s_cells.data() : nullptr;
}

bool MapGridIterNext(MapGridIter *it) {
    if (++it->x == it->xEnd) {
        it->x = it->xBegin;
        ++it->y;
    }
    if (it->y >= it->yEnd)
        return false;
    it->current = it->tiles[0] + size_t(it->y - it->tileCount) * it->tilesPerRow + (it->x - it->xBegin);
    return true;
}
