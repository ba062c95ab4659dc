// Locations element chunks for tests, in the Stripped and Bloated forms.
#pragma once

#include "engine/map/locations/locapi.h"
#include "engine/map/write/mapchunkwrite.h"

#include <vector>

struct MapwLocation {
    float x = 0;
    float y = 0;
    uint8_t angleCode = 0;
    uint16_t valueCode = 0;
};
// One sub-chunk; tag 0 or 1 (others to make damaged data).
struct MapwLocationList {
    uint32_t tag = 0;
    std::vector<MapwLocation> records;
};

// Stripped: 11-byte records. Without end, the closing tag is left out.
MapwBytes MapwLocationsStripped(const std::vector<MapwLocationList> &lists, bool end = true,
                                uint32_t magic = LOCATIONS_MAGIC, uint32_t version = LOCATIONS_VERSION);
// Bloated: 16-byte records as the bloat makes them from the same codes.
MapwBytes MapwLocationsBloated(const std::vector<MapwLocationList> &lists, bool end = true,
                               uint32_t magic = LOCATIONS_MAGIC, uint32_t version = LOCATIONS_VERSION);
