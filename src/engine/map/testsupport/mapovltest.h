// A current map for overlay tests: a map record in the property slot with a
// terrain over the default 6144-unit square, level at 0, its live window
// open over all of it, and no other elements.
#pragma once
#include "engine/map/mapint.h"

#include <gtest/gtest.h>

class MapOvlTestMap {
public:
    MapOvlTestMap();
    // Fails the test (not the process) when an overlay is still open.
    ~MapOvlTestMap();
    MapOvlTestMap(const MapOvlTestMap &) = delete;
    MapOvlTestMap &operator=(const MapOvlTestMap &) = delete;

    CMapData *map;
};

// The object behind an overlay handle (tests look inside).
MapOverlay *MapOvlTestObject(HMapOverlay overlay);
