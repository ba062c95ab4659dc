#include "engine/map/mapiter.h"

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
