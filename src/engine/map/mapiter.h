// Iterators over 2-D grids stored in 32 × 32-cell tiles (one block per tile,
// tiles in row order): the terrain's heights (32-bit cells) and tile types
// (bytes). A seek positions the iterator at a cell and gives the run of
// cells to the end of that tile's row or of the iterator's rectangle.
#pragma once

#include <cstdint>

inline constexpr uint32_t MAP_GRID_TILE = 32;

struct MapGridIter {
    uint32_t *const *tiles = nullptr;  // tileCount blocks of 32 × 32 cells
    uint32_t tilesPerRow = 0;
    uint32_t tileCount = 0;
    uint32_t xBegin = 0, xEnd = 0;  // columns of the rectangle
    uint32_t yEnd = 0;              // rows end
    uint32_t x = 0, y = 0;          // cell at `current`
    uint32_t *current = nullptr;
    uint32_t *runEnd = nullptr;     // last cell of the run
};

struct MapByteGridIter {
    uint8_t *const *tiles = nullptr;
    uint32_t tilesPerRow = 0;
    uint32_t tileCount = 0;
    uint32_t xBegin = 0, xEnd = 0;
    uint32_t yEnd = 0;
    uint32_t x = 0, y = 0;
    uint8_t *current = nullptr;
    uint8_t *runEnd = nullptr;
};

// A tile index past the tile count restarts at cell (0, 0).
void MapGridIterSeek(MapGridIter *it, uint32_t x, uint32_t y);
void MapByteGridIterSeek(MapByteGridIter *it, uint32_t x, uint32_t y);
// The next cell of the rectangle in row order, seeking when a run ends;
// false once past the last row or the last tile (current is then null).
bool MapGridIterNext(MapGridIter *it);
bool MapByteGridIterNext(MapByteGridIter *it);
