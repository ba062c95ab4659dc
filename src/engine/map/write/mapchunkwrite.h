// Map files as the file servers and the bloater lay them out: a chunk file
// (type 3 for client maps) holding per element a data chunk and, when it has
// one, a dependency list, both tagged with the stage. The map's own chunks
// (header, parameters, mission, vis data, light, collision) are written in
// their real formats; the element writers beside this file write the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/map/mapint.h"

using MapwBytes = std::vector<uint8_t>;

// Appends value's bytes as they lie in memory (the files are little-endian).
template <class T>
void MapwPut(MapwBytes *out, T value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out->insert(out->end(), p, p + sizeof value);
}

// The same, chained, for tests that lay out damaged or partial chunks by hand.
struct MapwWriter {
    MapwBytes b;
    template <class T>
    MapwWriter &Put(T value) {
        MapwPut(&b, value);
        return *this;
    }
    MapwWriter &Append(const MapwBytes &more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// ---------------------------------------------------------------------------
// Chunks of single elements.

MapwBytes MapwHeaderChunk(uint32_t version = MAP_HEADER_VERSION, uint32_t magic = MAP_HEADER_MAGIC);

// The parameters as the map holds them (masked block unmasked); the block is
// masked under the file name's case-insensitive hash. version goes into the
// flags word's top byte.
struct MapwParams {
    MapRect rect{-3072, -3072, 3072, 3072};
    uint8_t version = 3;
    uint32_t flags = 0;  // bits 0-23
    uint32_t block[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
};
MapwBytes MapwParamsChunk(const MapwParams &params, const char16_t *fileName);

struct MapwStartPoint {
    int32_t x, y;
    int8_t angle;
    uint32_t value;
};
struct MapwMission {
    MathVec3 eye{0, 0, -5000};
    MathVec3 target{0, 10, 0};
    std::vector<MapwStartPoint> points[2];                     // kinds 0 and 1
    std::vector<std::pair<uint32_t, uint32_t>> words;          // kind 2
};
MapwBytes MapwMissionChunk(const MapwMission &mission);

// Run-length codes of one chunk's 256 block bytes (row order).
MapwBytes MapwVisCodes(const uint8_t blocks[256]);
struct MapwVisChunk {
    uint32_t cx, cy;
    float base, scale;
    MapwBytes codes;
};
// The height blob: offset table of chunksX × chunksY entries (-1 for none),
// then the chunk records.
MapwBytes MapwVisBlob(uint32_t chunksX, uint32_t chunksY, const std::vector<MapwVisChunk> &chunks);
MapwBytes MapwVisDataChunk(float margin, const MapwBytes &blob, uint32_t version = 0,
                           uint32_t magic = MAP_VISDATA_MAGIC);

struct MapwLight {
    int32_t x, y, z;
    uint32_t nearRange, farRange;
    uint8_t colour[3];
    uint8_t intensity;
};
// count: the header's light count; UINT32_MAX: the true number.
MapwBytes MapwLightChunk(const std::vector<MapwLight> &lights, uint32_t count = UINT32_MAX,
                         uint8_t version = MAP_LIGHT_VERSION, uint32_t magic = MAP_LIGHT_MAGIC);

struct MapwCollisionVertex {
    int32_t x, y;
    uint8_t value;
};
// vertexCount: the header's vertex count; UINT32_MAX: the true total.
MapwBytes MapwCollisionChunk(const std::vector<std::vector<MapwCollisionVertex>> &shapes,
                             uint32_t vertexCount = UINT32_MAX, uint8_t version = 0,
                             uint32_t magic = MAP_COLLISION_MAGIC);

// The chunk of an element the writers do not fill: MAPW_ELEMENT_TAG |
// element, then payload.
inline constexpr uint32_t MAPW_ELEMENT_TAG = 0x4E420000;
MapwBytes MapwElementChunk(uint32_t element, const MapwBytes &payload = {});

// A file-name list chunk written by MapPathWrite.
MapwBytes MapwPathList(const std::vector<std::u16string> &names);
// The same layout written by hand, for names MapPathWrite refuses.
MapwBytes MapwPathListRaw(const std::vector<std::u16string> &names, uint32_t signature = MAP_PATH_SIGNATURE,
                          uint8_t version = MAP_PATH_VERSION);

// ---------------------------------------------------------------------------
// Whole files.

struct MapwChunk {
    uint32_t id;
    MapwBytes data;
};
struct MapwFile {
    uint8_t fileType = 3;
    std::vector<MapwChunk> chunks;  // written in this order
};

// Replaces (or adds) the data chunk of an element at a stage.
void MapwSetData(MapwFile *file, uint32_t element, uint32_t stage, MapwBytes data);
// Replaces (or adds) the dependency chunk; the names go through MapPathWrite.
void MapwSetDeps(MapwFile *file, uint32_t element, uint32_t stage, const std::vector<std::u16string> &names);
void MapwSetDepsRaw(MapwFile *file, uint32_t element, uint32_t stage, MapwBytes list);
void MapwRemove(MapwFile *file, uint32_t element, uint32_t stage, bool dependencies);
bool MapwHas(const MapwFile &file, uint32_t element, uint32_t stage, bool dependencies);
const MapwBytes *MapwFind(const MapwFile &file, uint32_t id);

// Serialised through the chunk-file writer (empty chunks are dropped).
MapwBytes MapwSerialize(const MapwFile &file);
