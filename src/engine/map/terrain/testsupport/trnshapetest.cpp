/*
 * Writes heights and tile data straight into a terrain's stored grids, then refreshes what depends
 * on them: chunk bounds after heights, border cells after tile ids. Heights cover dims + 1 samples
 * each way, tile ids only dims cells.
 */
#include "engine/map/terrain/testsupport/trnshapetest.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trnint.h"

#include <cstring>

void TrnTestShapeHeights(CTerrain *terrain, const std::function<float(float x, float y)> &height) {
    ASSERT(terrain);
    ASSERT(height);
    const MapRect &rect = terrain->worldRect;
    for (uint32_t y = 0; y <= terrain->dims[1]; ++y) {
        // Row 0 lies on the y1 edge and rows step down in y, while columns step up from x0.
        const float wy = rect.y1 - float(y) * float(XY_DIST);
        for (uint32_t x = 0; x <= terrain->dims[0]; ++x) {
            const float h = height(rect.x0 + float(x) * float(XY_DIST), wy);
            memcpy(MapTiledGridAt(terrain->mapMgr.heights, x, y), &h, sizeof h);
        }
    }
    TrnMapUpdateAllChunkBounds(terrain);
}

void TrnTestShapeTiles(CTerrain *terrain, const std::vector<uint8_t> &types, const std::vector<uint8_t> &surfaces,
                       const std::function<uint8_t(uint32_t x, uint32_t y)> &tileId) {
    ASSERT(terrain);
    // Ids are single bytes, so they can reach at most 256 entries.
    ASSERT(!types.empty() && types.size() == surfaces.size() && types.size() <= 256);
    TrnMap &map = terrain->mapMgr;
    TrnMapSetTileTypes(&map, uint32_t(types.size()), types.data());
    TrnMapSetTileSurfaces(&map, uint32_t(surfaces.size()), surfaces.data());
    for (uint32_t y = 0; y < terrain->dims[1]; ++y)
        for (uint32_t x = 0; x < terrain->dims[0]; ++x) {
            const uint8_t id = tileId ? tileId(x, y) : 0;
            // With two types, only ids 0 and 1 pass.
            ASSERT(id < types.size());
            *static_cast<uint8_t *>(MapTiledGridAt(map.tileIds, x, y)) = id;
        }
    MapTiledGridFillBorders(&map.tileIds, terrain->dims[0], terrain->dims[1]);
}

void TrnTestSetSurface(CTerrain *terrain, uint8_t surface) {
    // Without a tileId function each cell gets id 0, the single entry of both tables.
    TrnTestShapeTiles(terrain, {0}, {surface});
}
