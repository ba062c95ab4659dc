// Shore element chunks for tests, laid out as the map files hold them.
#pragma once

#include "engine/map/shore/shrapi.h"
#include "engine/map/write/mapchunkwrite.h"

#include <vector>

struct MapwShoreChain {
    uint32_t flags = 0;  // bit 0: loop
    float height = 0;
    float opacity = 1;
    float waveRate = 0;
    std::vector<MathVec2> points;
    uint32_t texture = 0;  // index into the chunk's dependency names
};

// count: the header's chain count; UINT32_MAX: the true number. Without
// end, the closing tag is left out.
MapwBytes MapwShoreChunk(const std::vector<MapwShoreChain> &chains, uint32_t count = UINT32_MAX,
                         uint32_t version = SHORE_VERSION, uint32_t magic = SHORE_MAGIC, bool end = true);
