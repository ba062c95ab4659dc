// Map files for tests over the chunk writers (mapchunkwrite.h): the terrain
// and path elements of a plain rectangle, a complete client map whose other
// elements are a tag word (MapwElementChunk) and any payload, and helpers that damage a serialised file for failure tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/map/mapint.h"
#include "engine/map/write/mapchunkwrite.h"

struct MapwZonesData;

// The terrain element of a map rectangle (each side a multiple of 3072
// units), level at 0, in the form of the stage (stripped or bloated).
MapwBytes MapwTerrainChunk(const MapRect &rect, uint32_t stage);

// The path element of a client map with these parameters and collision
// outlines: bloated, one ground plane covering its rectangle (mappathtest.h);
// stripped, one start point at its centre and the checksum of what the bloat
// builds from the client map's own terrain, props and outlines, so the
// bloated map's path data match.
MapwBytes MapwPathChunk(const MapwParams &params, const std::vector<std::vector<MapwCollisionVertex>> &collision,
                        uint32_t stage);

// A complete client map at a stage (2: bloated, 1: stripped): header,
// parameters for fileName, mission, vis data, light, collision, the terrain
// over the parameters' rectangle, a shore without chains, zones (none unless
// given) and every other element, with dependency lists on props, terrain,
// zones, water and cube map.
struct MapwClientOptions {
    uint32_t stage = MAP_STAGE_BLOAT;
    MapwParams params;
    MapwMission mission;
    bool visData = true;
    std::vector<MapwLight> lights{{100, 200, -300, 10, 500, {1, 2, 3}, 200}};
    // Portal points pair with the point after them: the last one is plain.
    std::vector<std::vector<MapwCollisionVertex>> collision{{{0, 0, 1}, {100, 0, 2}, {100, 100, 0}}};
    // Zones data (mapzonewrite.h) with its model names as the element's
    // dependencies; bloated through the element's bloat. Null: no zones.
    const MapwZonesData *zones = nullptr;
};
MapwFile MapwClientMap(const char16_t *fileName, const MapwClientOptions &options = {});
// The dependency names the client map gives an element (empty: none); the
// terrain's is a stored tile texture written once per process.
std::vector<std::u16string> MapwClientDeps(uint32_t element);

// ---------------------------------------------------------------------------
// Damage to a serialised file.

// Offset in the file of the data of chunk id, or -1; *bytes its size.
int64_t MapwChunkOffset(const MapwBytes &file, uint32_t id, uint32_t *bytes = nullptr);
// Adds delta to the size field of chunk id (asserts the chunk is there).
void MapwRaiseChunkSize(MapwBytes *file, uint32_t id, uint32_t delta);
// Adds delta to the u16 / u32 at offset into chunk id's data.
void MapwRaiseU16(MapwBytes *file, uint32_t id, uint32_t offset, uint16_t delta);
void MapwRaiseU32(MapwBytes *file, uint32_t id, uint32_t offset, uint32_t delta);
