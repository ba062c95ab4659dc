// What the terrain's queries share: sample heights, the circle-against-
// triangle test of the altitude query and which chunks have a drawn mesh.
#pragma once

#include "engine/map/terrain/trnint.h"

#include <cstring>

// Height of sample (x, y), x ≤ dims.x, y ≤ dims.y.
inline float TrnSampleHeight(const CTerrain *terrain, uint32_t x, uint32_t y) {
    float h;
    std::memcpy(&h, MapTiledGridAt(terrain->mapMgr.heights, x, y), sizeof h);
    return h;
}

enum : uint32_t {
    TRN_ALTITUDE_HEIGHT = 0x1,
    TRN_ALTITUDE_NORMAL = 0x2,
};

// State of one altitude query: the radius, what it asks for, the lowest z
// so far (+infinity at first) and the sum of the unit normals.
struct TrnAltitudeQuery {
    float r;
    uint32_t flags;
    float altitude;
    MathVec3 normalSum;
};

// A clockwise triangle, coordinates relative to the circle's centre: true
// when it touches the disc; lowers the altitude and adds its normal as the
// flags ask.
bool TrnAltitudeTriangle(TrnAltitudeQuery *query, const MathVec3 &a, const MathVec3 &b, const MathVec3 &c);

// A chunk whose build has filled its peaks: its drawn boxes describe a mesh
// of its samples. Others are read cell by cell.
inline bool TrnChunkHasMesh(const TrnChunk *chunk) {
    return chunk && ChunkIsBuilt(chunk) && !chunk->FlagTest(CHUNK_FLAG_FRESH) && chunk->drawnBoxes;
}
