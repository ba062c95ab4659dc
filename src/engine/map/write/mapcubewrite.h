// Cube-map element chunks for tests, with their images as cube DDS files
// made through the image library.
#pragma once

#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/write/mapchunkwrite.h"

#include <array>
#include <vector>

// A dims × dims ARGB cube image of one level, one colour per face.
MapwBytes MapwCubeDds(const std::array<uint32_t, 6> &faceColours, uint32_t dims = 4);

struct MapwCubeMap {
    float x = 0, y = 0, z = 0;
    uint32_t flags = 0;
    MapwBytes image;
    uint32_t imageBytes = UINT32_MAX;  // the head's byte count; UINT32_MAX: the image's size
};

// count: the sub-chunk's entry count; UINT32_MAX: the true number. Without
// end, the closing tag is left out.
MapwBytes MapwCubeMapsChunk(const std::vector<MapwCubeMap> &entries, uint32_t count = UINT32_MAX, bool end = true,
                            uint32_t version = CUBE_MAPS_VERSION, uint32_t magic = CUBE_MAPS_MAGIC);
