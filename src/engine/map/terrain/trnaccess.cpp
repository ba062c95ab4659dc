/*
 * Checks the arguments of terrain queries, then reads the map grids or hands the call on to the
 * map and texturing code. Checked guards the entry points by requiring a client terrain, and
 * CheckIterRect adds the bounds for the two iterator starts. Heights are addressed by vertex and
 * light by cell, so their upper limits differ by one.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grtex.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>

namespace {

const CTerrain *Checked(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    return terrain;
}

CTerrain *Checked(CTerrain *terrain) {
    // The cast selects the const overload; without it this function would call itself without end.
    Checked(static_cast<const CTerrain *>(terrain));
    return terrain;
}

void CheckIterRect(const CTerrain *terrain, const MapTileRect &rect) {
    Checked(terrain);
    // The end is exclusive and there is one more vertex than cells along a side, so 64 cells allow
    // x1 up to 65.
    ASSERTMSG(rect.x1 <= terrain->dims[0] + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect.y1 <= terrain->dims[1] + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERTMSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
}

}  // namespace

const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count) {
    Checked(terrain);
    ASSERTMSG(count, "count");
    return TrnMapGetTileSurfaces(terrain, count);
}

void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]) {
    Checked(terrain);
    // Light is stored per cell, so the last valid coordinate is dims - 1.
    ASSERTMSG(coord[0] < terrain->dims[0] && coord[1] < terrain->dims[1],
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const void *cell = MapTiledGridAt(terrain->mapMgr.intensity, coord[0], coord[1]);
    const uint8_t intensity = *static_cast<const uint8_t *>(cell);
    colour[0] = colour[1] = colour[2] = intensity;
    colour[3] = 0xFF;
}

// Samples every 2^level-th vertex of the overlap of both rectangles and the terrain, row by row.
// With heights null it only counts, so a caller can size its buffer first. On 64 cells a side,
// level 1 over the full range visits 0, 2 .. 64, which is 33 by 33 samples.
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count) {
    Checked(terrain);
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERT(count);
    *count = 0;
    if (level >= 31)
        return 0;
    uint32_t dims[2];
    TerrainGetDims(terrain, dims);
    const uint32_t step = 1u << level;
    const uint32_t x1 = std::min({rect.x1, vertexRect->x1, dims[0] + 1});
    const uint32_t y1 = std::min({rect.y1, vertexRect->y1, dims[1] + 1});
    // Stepping starts at the overlap's own corner, not at a multiple of step: x0 = 3 at level 1
    // visits 3, 5, 7.
    const uint32_t x0 = std::max(rect.x0, vertexRect->x0), y0 = std::max(rect.y0, vertexRect->y0);
    for (uint32_t y = y0; y < y1; y += step)
        for (uint32_t x = x0; x < x1; x += step) {
            if (heights)
                heights[*count] = TerrainGetSample(terrain, x, y);
            ++*count;
        }
    return *count;
}

void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckIterRect(terrain, rect);
    TrnMapHeightIterBegin(it, terrain, rect);
}

void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckIterRect(terrain, rect);
    TrnMapTileIterBegin(it, terrain, rect);
}

void TerrainShowOverview(CTerrain *terrain, uint32_t on) {
    TrnTexSetDisplayMode(Checked(terrain), on ? 1 : 0);
}

void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture) {
    TrnTexSetOverlay(Checked(terrain), texture);
}
