// Shaping the terrain of a map for tests of the map's callers: heights from a
// function of the world position and the surface code of the ground. The
// terrain is shaped in place, so shape it after the map is made (the default
// map's terrain is flat at -100 with surface code 0 until then).
#pragma once

#include <cstdint>
#include <functional>

struct CMapData;

// map: null for the current map.
void MapTestShapeTerrain(const std::function<float(float x, float y)> &height, CMapData *map = nullptr);
void MapTestSetTerrainSurface(uint8_t surface, CMapData *map = nullptr);
