// Occluders element chunks for tests.
#pragma once

#include "engine/map/occluders/occluders.h"
#include "engine/map/write/mapchunkwrite.h"

#include <vector>

struct MapwOccluder {
    uint32_t id = 0;
    std::vector<OccluderPoint> points;
};

// count: the sub-chunk's record count; UINT32_MAX: the true number. Without
// end, the closing tag is left out.
MapwBytes MapwOccludersChunk(const std::vector<MapwOccluder> &occluders, uint32_t count = UINT32_MAX,
                             bool end = true, uint32_t version = OCCLUDERS_VERSION, uint32_t magic = OCCLUDERS_MAGIC);
