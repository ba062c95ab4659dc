// Sight element chunks for tests, laid out as the map files hold them.
#pragma once

#include "engine/map/write/mapchunkwrite.h"

#include <array>
#include <cstdint>
#include <vector>

struct MapwSightSolid {
    uint32_t flags = 0x8;
    std::vector<std::array<float, 4>> planes;  // nx, ny, nz, d
};
// The six planes of an axis-aligned box (outward unit normals).
MapwSightSolid MapwSightBox(uint32_t flags, const std::array<float, 3> &lo, const std::array<float, 3> &hi);
// A model record with its solids right after it, for byte offset `base`
// of the models array.
MapwBytes MapwSightModel(const std::vector<MapwSightSolid> &solids, uint32_t base);
struct MapwSightNode {
    uint32_t child0 = 0, child1 = 0;
    float split = 0;
    std::vector<uint32_t> indexes;
};
MapwBytes MapwSightNodes(const std::vector<MapwSightNode> &nodes);
MapwBytes MapwSightPlacement(uint32_t model, const std::array<float, 12> &matrix, uint32_t id);
inline constexpr std::array<float, 12> MAPW_SIGHT_IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
// Bloated stage: header, the three arrays and the end tag; Stripped stage:
// header and end tag alone.
MapwBytes MapwSightChunk(uint32_t stage, const MapwBytes &nodes = {}, const MapwBytes &placements = {},
                         const MapwBytes &models = {});
// One root node holding one placement (world = model) per box.
struct MapwSightBoxPlacement {
    std::array<float, 3> lo, hi;
    uint32_t flags = 0x8;
    uint32_t id = 0xFFFFFFFF;
};
MapwBytes MapwSightBoxesChunk(const std::vector<MapwSightBoxPlacement> &boxes);

// Replaces the current map's sight element by one imported from the chunk;
// false (the element kept) when the chunk is refused.
bool MapTestSetSight(const MapwBytes &chunk);
