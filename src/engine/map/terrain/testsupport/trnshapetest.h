// Shaping a real terrain for tests of what reads it: heights from a function
// of the world position, tile tables and tile ids, written straight into the
// stored grids (no element data involved).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct CTerrain;

// Every sample's height from height(x, y) at its world position, the border
// samples (column dims.x, row dims.y) included, so that a shaped plane runs to
// the terrain's east and south edges; the chunk height bounds follow.
void TrnTestShapeHeights(CTerrain *terrain, const std::function<float(float x, float y)> &height);

// The tile tables (one type and one surface code per tile) and every cell's
// tile id from tileId(x, y) (cell coordinates; null: tile 0), the border
// cells repeating the last column and row.
void TrnTestShapeTiles(CTerrain *terrain, const std::vector<uint8_t> &types, const std::vector<uint8_t> &surfaces,
                       const std::function<uint8_t(uint32_t x, uint32_t y)> &tileId = nullptr);

// One tile of the given surface code everywhere.
void TrnTestSetSurface(CTerrain *terrain, uint8_t surface);
