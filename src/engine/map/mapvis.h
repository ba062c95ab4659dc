// Visibility levels inside the map library: the grid sizes and what the
// debug view, the tests and the benchmark read of the last update.
#pragma once

#include "engine/gr/grcull.h"
#include "engine/map/mapint.h"

#include <cstdint>

inline constexpr uint32_t MAP_CX = 400;  // window blocks a side (25 chunks of 16)
inline constexpr uint32_t MAP_CY = 400;
inline constexpr uint32_t MAP_CX_DWORDS = 13;
inline constexpr uint32_t MAP_VIS_ROW_ENTRIES = 416;  // entries 400-415 of a row: the edge value

// Block (x, y) of the height grid.
MapVisBlock MapVisGetHeight(uint32_t x, uint32_t y);
// The smallest block top of the window (+inf before heights are built).
float MapVisGetHighest();
// The height margin block tops are raised by (the vis data may set it).
float MapVisGetMargin();
// Sweep bitmap of a vis type before the frustum: 400 rows of 13 words.
const uint32_t *MapVisGetSweep(uint32_t visType);
// Window origin in tiles, the window clipped to the map and the camera
// block of the last sweep (-1 when none).
void MapVisGetWindow(int32_t *originX, int32_t *originY, MapTileRect *intersection, int32_t *cameraX,
                     int32_t *cameraY);
// Column span of each window block row in the frustum (unclipped).
const GrCullSpan *MapVisGetSpans();

// Debug image: 256 × 256 RGB565 texels covering 512 × 512 tiles from the
// window origin (valid after MapVisDebugDraw).
inline constexpr uint32_t MAP_VIS_DEBUG_CX = 256;
inline constexpr uint32_t MAP_VIS_DEBUG_CY = 256;
const uint16_t *MapVisDebugGetImage();
