#include "engine/map/mapiter.h"

#include "base/os/osmem.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/trnint.h"

#include <cstdlib>

namespace {

// Both grids share the tile walk; only the cell type differs.
template <class Iter>
void GridSeek(Iter *it, uint32_t x, uint32_t y) {
    uint32_t tile = x / MAP_GRID_TILE + (y / MAP_GRID_TILE) * it->tilesPerRow;
    if (tile >= it->tileCount) {
        x = 0;
        y = 0;
        tile = 0;
    }
    it->x = x;
    it->y = y;
    if (!it->tileCount) {
        it->current = it->runEnd = nullptr;
        return;
    }
    uint32_t col = x % MAP_GRID_TILE;
    uint32_t run = MAP_GRID_TILE - col;
    if (it->xEnd > x && it->xEnd - x < run)
        run = it->xEnd - x;
    // A seek at or past the right edge still names its own cell.
    it->current = it->tiles[tile] + (y % MAP_GRID_TILE) * MAP_GRID_TILE + col;
    it->runEnd = it->current + (run - 1);
}

template <class Iter>
bool GridNext(Iter *it) {
    if (!it->current)
        return false;
    if (it->current != it->runEnd) {
        ++it->current;
        ++it->x;
        return true;
    }
    uint32_t x = it->x + 1;
    uint32_t y = it->y;
    if (x >= it->xEnd) {
        x = it->xBegin;
        ++y;
    }
    // A row past the tiles ends the walk too: a seek there would restart at
    // (0, 0) and the walk would never end.
    if (y >= it->yEnd || x / MAP_GRID_TILE + (y / MAP_GRID_TILE) * it->tilesPerRow >= it->tileCount) {
        it->x = it->xBegin;
        it->y = it->yEnd;
        it->current = it->runEnd = nullptr;
        return false;
    }
    GridSeek(it, x, y);
    return true;
}

}  // namespace

void MapGridIterSeek(MapGridIter *it, uint32_t x, uint32_t y) {
    GridSeek(it, x, y);
}

void MapByteGridIterSeek(MapByteGridIter *it, uint32_t x, uint32_t y) {
    GridSeek(it, x, y);
}

bool MapGridIterNext(MapGridIter *it) {
    return GridNext(it);
}

bool MapByteGridIterNext(MapByteGridIter *it) {
    return GridNext(it);
}

// ---------------------------------------------------------------------------
// Tiled grids. One allocation: the full blocks row by row, then the strip
// blocks that hold the extra column (32 block rows share a strip block, each
// owning one entry column of it) and the extra row (32 runs of 32 entries a
// strip block, the corner included).

namespace {

constexpr uint32_t TILE_ENTRIES = CHUNK_SIZE * CHUNK_SIZE;

}  // namespace

bool MapTiledGridCreate(MapTiledGrid *grid, uint32_t entrySize, uint32_t cellsX, uint32_t cellsY) {
    ASSERT(grid);
    ASSERT(entrySize == 1 || entrySize == 4);
    ASSERT(!(cellsX % CHUNK_SIZE) && !(cellsY % CHUNK_SIZE));
    *grid = MapTiledGrid{};
    const uint64_t blocksX = cellsX / CHUNK_SIZE, blocksY = cellsY / CHUNK_SIZE;
    const uint64_t fullBlocks = blocksX * blocksY;
    const uint64_t columnStrips = (blocksY + CHUNK_SIZE - 1) / CHUNK_SIZE;
    // blocksX + 1 runs, the corner's included.
    const uint64_t rowStrips = (blocksX + CHUNK_SIZE) / CHUNK_SIZE;
    const uint64_t blockBytes = uint64_t(TILE_ENTRIES) * entrySize;
    const uint64_t bytes = (fullBlocks + columnStrips + rowStrips) * blockBytes;
    const uint64_t pointers = (blocksX + 1) * (blocksY + 1);
    // Dimensions come from files: refuse what the allocator would not take.
    if (bytes >= MAX_ALLOC || pointers * sizeof(void *) >= MAX_ALLOC)
        return false;
    auto *storage = static_cast<uint8_t *>(malloc(size_t(bytes)));
    auto **tiles = static_cast<void **>(malloc(size_t(pointers * sizeof(void *))));
    if (!storage || !tiles) {
        free(storage);
        free(tiles);
        return false;
    }
    uint8_t *columnStrip = storage + fullBlocks * blockBytes;
    uint8_t *rowStrip = columnStrip + columnStrips * blockBytes;
    MemZero(columnStrip, size_t((columnStrips + rowStrips) * blockBytes));
    const uint64_t perRow = blocksX + 1;
    for (uint64_t j = 0; j < blocksY; ++j) {
        for (uint64_t i = 0; i < blocksX; ++i)
            tiles[j * perRow + i] = storage + (j * blocksX + i) * blockBytes;
        tiles[j * perRow + blocksX] = columnStrip + (j / CHUNK_SIZE) * blockBytes + (j % CHUNK_SIZE) * entrySize;
    }
    for (uint64_t i = 0; i <= blocksX; ++i)
        tiles[blocksY * perRow + i] = rowStrip + i * CHUNK_SIZE * entrySize;
    grid->entrySize = entrySize;
    grid->tilesPerRow = uint32_t(perRow);
    grid->tileRows = uint32_t(blocksY + 1);
    grid->tiles = tiles;
    grid->storage = storage;
    return true;
}

void MapTiledGridFree(MapTiledGrid *grid) {
    ASSERT(grid);
    free(grid->tiles);
    free(grid->storage);
    *grid = MapTiledGrid{};
}

void MapTiledGridFillBorders(MapTiledGrid *grid, uint32_t cellsX, uint32_t cellsY) {
    ASSERT(grid && grid->tiles);
    const uint32_t blocksX = cellsX / CHUNK_SIZE, blocksY = cellsY / CHUNK_SIZE;
    ASSERT(grid->tilesPerRow == blocksX + 1 && grid->tileRows == blocksY + 1);
    if (!blocksX || !blocksY)
        return;
    const uint32_t size = grid->entrySize;
    const uint32_t stride = CHUNK_SIZE * size;
    // Sample column dims.x: column 31 of the last real block of each row. The
    // extra block owns only its first entry column.
    for (uint32_t j = 0; j < blocksY; ++j) {
        auto *from = static_cast<const uint8_t *>(grid->tiles[j * grid->tilesPerRow + blocksX - 1]) + 31 * size;
        auto *to = static_cast<uint8_t *>(grid->tiles[j * grid->tilesPerRow + blocksX]);
        for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
            MemCopy(to + r * stride, from + r * stride, size);
    }
    // Sample row dims.y: row 31 of the block above. The corner takes only the
    // one entry the extra column has in that row.
    for (uint32_t i = 0; i <= blocksX; ++i) {
        auto *from = static_cast<const uint8_t *>(grid->tiles[(blocksY - 1) * grid->tilesPerRow + i]) + 31 * stride;
        auto *to = static_cast<uint8_t *>(grid->tiles[blocksY * grid->tilesPerRow + i]);
        MemCopy(to, from, i < blocksX ? stride : size);
    }
}
