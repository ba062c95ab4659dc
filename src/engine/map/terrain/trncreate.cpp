// Creation and destruction of the terrain object: the flat default terrain of
// a map without terrain data, the terrain imported from bloated data, and the
// construction both share.
#include "engine/map/terrain/trnint.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trndata.h"

#include <cstring>

namespace {

constexpr float DEFAULT_HEIGHT = -100.0f;
constexpr uint32_t DEFAULT_DIMS = 64;

// Cells of one axis of a default terrain: the nearest whole number of samples
// in the map's extent, 0 taken as 64, rounded up to a chunk. The extent comes
// from the map file, so one that is negative, not a number or wider than the
// largest terrain gives false.
bool AdjustAxis(float extent, uint32_t *cells) {
    const float samples = extent / float(XY_DIST);
    if (!(samples >= 0.0f) || samples > float(TERRAIN_MAX_DIMS + CHUNK_SIZE))
        return false;
    uint32_t n = MathRoundUnsigned(samples);
    if (!n)
        n = DEFAULT_DIMS;
    n = (n + CHUNK_SIZE - 1) & ~(CHUNK_SIZE - 1);
    if (n > TERRAIN_MAX_DIMS)
        return false;
    *cells = n;
    return true;
}

// The terrain's rectangle keeps the map's west and north edges; it may reach
// past the map to the east and south.
bool TerrainAdjustRect(const MapRect &mapRect, uint32_t dims[2], MapRect *rect) {
    if (!AdjustAxis(mapRect.x1 - mapRect.x0, &dims[0]) || !AdjustAxis(mapRect.y1 - mapRect.y0, &dims[1]))
        return false;
    rect->x0 = mapRect.x0;
    rect->y1 = mapRect.y1;
    rect->x1 = mapRect.x0 + float(XY_DIST * dims[0]);
    rect->y0 = mapRect.y1 - float(XY_DIST * dims[1]);
    return true;
}

// Fills every entry of the blocks proper; the border strips are copied from
// them afterwards.
void FillGrid(MapTiledGrid *grid, const uint32_t dims[2], uint32_t value) {
    const uint32_t blocksX = dims[0] / CHUNK_SIZE;
    const uint32_t blocksY = dims[1] / CHUNK_SIZE;
    const uint32_t entries = CHUNK_SIZE * CHUNK_SIZE;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            void *block = grid->tiles[by * grid->tilesPerRow + bx];
            if (grid->entrySize == 1) {
                memset(block, int(value & 0xFF), entries);
            } else {
                uint32_t *words = static_cast<uint32_t *>(block);
                for (uint32_t i = 0; i < entries; ++i)
                    words[i] = value;
            }
        }
    }
    MapTiledGridFillBorders(grid, dims[0], dims[1]);
}

}  // namespace

CTerrain *TrnTerrainConstruct(const uint32_t dims[2], uint32_t mapFlags, const MapRect &worldRect) {
    ASSERT(dims[0] % CHUNK_SIZE == 0 && dims[1] % CHUNK_SIZE == 0);
    TrnLodTablesInit();
    CTerrain *terrain = new CTerrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims[0] = dims[0];
    terrain->dims[1] = dims[1];
    terrain->gridDims[0] = dims[0] / CHUNK_SIZE;
    terrain->gridDims[1] = dims[1] / CHUNK_SIZE;
    terrain->mapFlags = mapFlags;
    terrain->worldRect = worldRect;
    if (!TrnMapInit(&terrain->mapMgr, dims)) {
        LogMsgA(2, "Terrain: no memory for %u x %u cells.", dims[0], dims[1]);
        delete terrain;
        return nullptr;
    }
    terrain->debugView = 0;
    TrnChunkMgrInit(&terrain->chunks, dims);
    TrnTaskQueueInit(&terrain->tasks);
    TrnTexInit(&terrain->tex);
    TrnUpdateInit(&terrain->update);
    TerrainApplyPrefs(terrain);
    if (mapFlags & TERRAIN_MAP_FLAG_VARIANT)
        TrnTexSetMaterialVariant(terrain, 1);
    return terrain;
}

CTerrain *TerrainCreateDefault(const MapRect &worldRect, uint32_t mapFlags) {
    uint32_t dims[2];
    MapRect rect;
    if (!TerrainAdjustRect(worldRect, dims, &rect)) {
        LogMsgA(2, "Terrain: the map rectangle (%g, %g, %g, %g) does not fit a terrain.", double(worldRect.x0),
                double(worldRect.y0), double(worldRect.x1), double(worldRect.y1));
        return nullptr;
    }
    CTerrain *terrain = TrnTerrainConstruct(dims, mapFlags, rect);
    if (!terrain)
        return nullptr;
    TrnMap *map = &terrain->mapMgr;
    uint32_t heightBits;
    memcpy(&heightBits, &DEFAULT_HEIGHT, sizeof heightBits);
    FillGrid(&map->heights, dims, heightBits);
    // The queries cull by chunk bounds, which must hold the level too.
    TrnMapUpdateAllChunkBounds(terrain);
    FillGrid(&map->tileIds, dims, 0);
    const uint8_t zero = 0;
    TrnMapSetTileTypes(map, 1, &zero);
    TrnMapSetTileSurfaces(map, 1, &zero);
    TrnMapResetShadows(&map->shadows);
    FillGrid(&map->intensity, dims, TrnIntensityDefault(&terrain->tex));
    TrnTexSetTextures(terrain, 0, nullptr);
    const uint8_t black[3] = {0, 0, 0};
    TrnTexSetShadowColor(terrain, black);
    return terrain;
}

CTerrain *TerrainCreate(const MapRect &worldRect, uint32_t mapFlags, uint32_t dataLength, const void *data,
                        const char16_t *deps, MsProgress *progress) {
    ASSERTMSG(deps, "deps");
    ASSERTMSG(progress, "progress");
    // A map file can hold the terrain's dependency names without its data:
    // that is damaged data, not a caller's mistake.
    CTerrain *terrain =
        dataLength && data ? TerrainImportData(worldRect, mapFlags, dataLength, data, deps, progress) : nullptr;
    if (!terrain)
        LogMsgA(2, "Terrain: Failed to import data.");
    return terrain;
}

void TerrainDestroy(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrain");
    TrnUpdateFinish(terrain);
    TrnUpdateFreeLists(&terrain->update);
    TrnTexDestroy(&terrain->tex);
    TrnTaskQueueDestroy(&terrain->tasks);
    TrnChunkMgrDestroy(&terrain->chunks);
    TrnMapFree(&terrain->mapMgr);
    delete terrain;
}

void TrnToggleDebugView(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    terrain->debugView = !terrain->debugView;
}
