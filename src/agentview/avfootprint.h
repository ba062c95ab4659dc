// Points on the ground under a map position, and footprints: each step of a
// character leaves a textured quad cut along the terrain's triangles with
// every corner on the terrain. Footprints live in dynamic vertex buffers of
// world chunks; a full chunk recycles its oldest, and only the chunks around
// the camera are drawn. Heights grow downwards.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlmath.h"

struct MapPoint;
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrDynaset);

// z is the altitude of the plane at (x, y).
MathVec3 AvGroundPoint(float x, float y, uint32_t plane);
// z lies just above the terrain at (x, y) (heights grow downwards).
MathVec3 AvTerrainPoint(float x, float y);

// Terrain cells are split along the diagonal where y - x is a multiple of
// the cell size.
inline constexpr float FOOTPRINT_CELL = 96.0f;
inline constexpr float FOOTPRINT_CHUNK = 3072.0f;
inline constexpr uint32_t FOOTPRINT_CHUNK_VERTICES = 512;
inline constexpr uint32_t FOOTPRINT_CHUNKS_MAX = 256;
inline constexpr float FOOTPRINT_HALF_WIDTH = 3.5f;
inline constexpr float FOOTPRINT_HALF_LENGTH = 7.0f;
// Between two consecutive footprints of any character.
inline constexpr float FOOTPRINT_MIN_DISTANCE = 3.0f;
inline constexpr float FOOTPRINT_SPLIT_EPSILON = 1e-8f;
inline constexpr float FOOTPRINT_SPOT_CELL = 1152.0f;
inline constexpr uint16_t FOOTPRINT_SPOT_SET = 0x8000;
inline constexpr uint32_t FOOTPRINT_TEXTURE = 87548;
inline constexpr uint32_t FOOTPRINT_TEXTURE_BUMPED = 191423;
inline constexpr uint32_t FOOTPRINT_FVF = 257;         // x, y, z, u, v
inline constexpr uint32_t FOOTPRINT_FVF_BUMPED = 309;  // position, normal, tangent, binormal, u, v
inline constexpr uint32_t FOOTPRINT_FLOATS = 5;
inline constexpr uint32_t FOOTPRINT_FLOATS_BUMPED = 14;

struct AvFootprintRecord {
    uint32_t indexCount;
    uint32_t vertexCount;
};

struct AvFootprintChunk {
    int32_t x = 0, y = 0;
    HGrDynaset vertexSet = nullptr;
    HGrModel model = nullptr;
    // Oldest first.
    std::deque<AvFootprintRecord> footprints;
    std::vector<uint16_t> indices;
    // The vertices allocated so far (up to FOOTPRINT_CHUNK_VERTICES), kept
    // here and uploaded whole; FOOTPRINT_FLOATS(_BUMPED) floats each.
    std::vector<float> vertices;
    uint32_t vertexCount = 0;
    // Once full, the chunk is a ring: new footprints go to the write
    // position over the oldest ones.
    uint32_t vertexIndex = 0;
    uint32_t freeAhead = 0;
    float zMin = 0, zMax = 0;
    TLink recency;  // most recently used first
};

// At map load: the material, the normal-mapping switch and an empty spot
// grid over the map.
void AvFootprintInit();
void AvFootprintShutdown();
// kind 0-3: 0 and 1 use the right half of the art, 2 and 3 the left; 1 and 3
// are the other foot (mirrored). facing: the direction (x, y).
void AvFootprintAdd(const MapPoint &point, const float foot[3], const float facing[2], float scale, uint32_t kind);
// Appends the models of the 3 x 3 chunks around the view point.
void AvFootprintCollect(TArray<HGrModel> *models);
// Marks a place the controlled character visited, at most one a cell and
// none within a cell size of another.
void AvFootprintMarkSpot(float x, float y);
// The spot grid: one word a 1152 x 1152 map cell, row by row (0x8000 | y
// fraction << 6 | x fraction, in 63rds of the cell); null before a map.
const uint16_t *AvGetFootprintSpotGrid(uint32_t *width, uint32_t *height);

// What tests and tools look at.
bool AvFootprintIsBumped();
uint32_t AvFootprintGetChunkCount();
// The chunk holding (x, y), or null.
const AvFootprintChunk *AvFootprintGetChunk(float x, float y);
