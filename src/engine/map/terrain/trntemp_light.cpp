// Temporary stand-ins for neighbouring terrain code not merged yet; weak so
// that the real definitions win as soon as they link. Removed at the merge.
#include "engine/map/terrain/trnint.h"

#include <cstring>

__attribute__((weak)) void TrnUpdateRefreshRect(CTerrain *, const MapTileRect &, uint32_t) {}
__attribute__((weak)) void TrnUpdateFinish(CTerrain *) {}
__attribute__((weak)) int32_t TerrainPrefGet(int32_t) {
    return 2;
}
__attribute__((weak)) void TrnHeightsToRows(const uint32_t dims[2], const float *chunkOrder, float *rows) {
    const uint32_t chunksX = dims[0] / CHUNK_SIZE;
    for (uint32_t y = 0; y < dims[1]; ++y)
        for (uint32_t x = 0; x < dims[0]; ++x) {
            const uint32_t chunk = (y / CHUNK_SIZE) * chunksX + x / CHUNK_SIZE;
            rows[y * dims[0] + x] = chunkOrder[chunk * 1024 + (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE];
        }
}
__attribute__((weak)) bool TrnMapDecodeShadowTile(const TrnShadowStore *, uint32_t, uint32_t, uint8_t *) {
    return false;
}
__attribute__((weak)) TrnChunk *TrnChunkMgrGet(const TrnChunkMgr *mgr, uint32_t x, uint32_t y) {
    if (x >= mgr->m_gridDims[0] || y >= mgr->m_gridDims[1] || !mgr->grid.Count())
        return nullptr;
    return mgr->grid[y * mgr->m_gridDims[0] + x];
}
