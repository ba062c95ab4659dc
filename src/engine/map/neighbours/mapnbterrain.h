// Stand-ins of what the terrain does not provide until its drawing lands
// (light constants) and the map's forwards over its grids. They read and
// write the real terrain: its stored samples, tile ids and tables and
// texturing state. Every call is recorded (MapNbTerrainRecords).
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/mapiter.h"
#include "engine/map/terrain/terrain.h"

#include <cstdint>
#include <string>
#include <vector>

// The tile surfaces table.
const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count);
// Grey of the cell's light intensity, alpha 255.
void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]);
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count);
// Iterators over the samples' heights (floats stored as 32-bit cells) and the
// tile ids of a rectangle (sample / cell coordinates from the terrain's
// top-left corner: columns from x0 east, rows from y1 south).
void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect);

// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbTerrainSettings {
    bool record = true;
};
MapNbTerrainSettings &MapNbTerrainGetSettings();
std::vector<std::string> MapNbTerrainRecords();
void MapNbTerrainReset();

// ---------------------------------------------------------------------------
// What the map's frame and its settings call on the terrain.

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrModel);

// Display mode 1 (the overview texture over the tiles) or 0.
void TerrainShowOverview(CTerrain *terrain, uint32_t on);
// Keeps a duplicate of the handle (closing the one it held).
void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture);
