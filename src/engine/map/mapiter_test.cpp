/*
 * Checks the tile-walking iterators against a grid that works out cell addresses itself, and the
 * tiled grids with an extra column and row against a value worked out for each sample. The Seek
 * and Next overloads let one template body run over both cell sizes. An iterator must be sought
 * before it is stepped, and the walk is compared with a plain row-by-row list of the rectangle.
 * The tiled grids are created, written in full, read back and freed in that order, because
 * creation zeroes just the extra strips and leaves the full blocks unset.
 */
#include "engine/map/mapiter.h"

#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// A grid of tilesX × tilesY tiles whose cell (x, y) holds x | y << 16.
template <class Cell>
struct TiledGrid {
    // Owns the cells. Growing the vector moves the owners and not the cells, so pointers already
    // put in tiles stay valid. Iterators borrow tiles, so the grid must outlive them.
    std::vector<std::unique_ptr<Cell[]>> blocks;
    std::vector<Cell *> tiles;
    uint32_t tilesX, tilesY;

    TiledGrid(uint32_t tx, uint32_t ty) : tilesX(tx), tilesY(ty) {
        for (uint32_t t = 0; t < tx * ty; ++t) {
            blocks.emplace_back(new Cell[MAP_GRID_TILE * MAP_GRID_TILE]);
            tiles.push_back(blocks.back().get());
        }
        for (uint32_t y = 0; y < ty * MAP_GRID_TILE; ++y)
            for (uint32_t x = 0; x < tx * MAP_GRID_TILE; ++x)
                *At(x, y) = Value(x, y);
    }
    // Cell (37, 40) in a grid 3 tiles wide is in tile 1 + 1 * 3 = 4, at offset 8 * 32 + 5 = 261.
    Cell *At(uint32_t x, uint32_t y) {
        return tiles[x / 32 + (y / 32) * tilesX] + (y % 32) * 32 + x % 32;
    }
    static Cell Value(uint32_t x, uint32_t y) {
        // A byte can't hold both coordinates, so byte cells get a mix that repeats across the
        // grid. There the pointer comparison, not the value, proves the position.
        return sizeof(Cell) == 1 ? Cell(x * 7 + y * 13) : Cell(x | y << 16);
    }
    // The iterator comes back with a null current, so Next returns false until a Seek has placed
    // it. x1 and y1 are exclusive.
    template <class Iter>
    Iter Iterator(uint32_t x0, uint32_t x1, uint32_t y1) {
        Iter it{};
        it.tiles = tiles.data();
        it.tilesPerRow = tilesX;
        it.tileCount = uint32_t(tiles.size());
        it.xBegin = x0;
        it.xEnd = x1;
        it.yEnd = y1;
        return it;
    }
};

void Seek(MapGridIter *it, uint32_t x, uint32_t y) {
    MapGridIterSeek(it, x, y);
}
void Seek(MapByteGridIter *it, uint32_t x, uint32_t y) {
    MapByteGridIterSeek(it, x, y);
}
bool Next(MapGridIter *it) {
    return MapGridIterNext(it);
}
bool Next(MapByteGridIter *it) {
    return MapByteGridIterNext(it);
}

template <class Iter, class Cell>
void CheckSeek() {
    TiledGrid<Cell> grid(3, 2);
    struct Case {
        uint32_t x, y, xEnd;
        uint32_t wantX, wantY, run;
    };
    // The run is 32 - x % 32, cut to xEnd - x when that is smaller. From x = 37 there are 27 cells
    // to the tile edge, but 13 when xEnd is 50. At x == xEnd the cut is skipped, since a run of 0
    // would make run - 1 wrap.
    const Case cases[] = {
        {0, 0, 96, 0, 0, 32},     // a tile's first cell: the whole tile row
        {37, 40, 96, 37, 40, 27}, // to the tile edge
        {37, 40, 50, 37, 40, 13}, // to the rectangle's right edge
        {63, 5, 96, 63, 5, 1},    // last cell of a tile row
        {95, 63, 96, 95, 63, 1},  // the last cell of the grid
        {10, 64, 96, 0, 0, 32},   // tile index 6 of 6: restarts at (0, 0)
        {40, 3, 40, 40, 3, 24},   // at the right edge: the run still goes to the tile edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seek " << c.x << "," << c.y << " xEnd " << c.xEnd);
        Iter it = grid.template Iterator<Iter>(0, c.xEnd, 64);
        Seek(&it, c.x, c.y);
        EXPECT_EQ(it.x, c.wantX);
        EXPECT_EQ(it.y, c.wantY);
        EXPECT_EQ(it.current, grid.At(c.wantX, c.wantY));
        EXPECT_EQ(*it.current, TiledGrid<Cell>::Value(c.wantX, c.wantY));
        // runEnd points at the last cell of the run, not past it, hence the + 1.
        EXPECT_EQ(it.runEnd - it.current + 1, c.run);
    }
    // Only the tile index is checked: a column past the row's tiles lands
    // in the next tile row.
    Iter it = grid.template Iterator<Iter>(0, 96, 64);
    // 96 / 32 + 0 * 3 gives tile 3, the first of the second tile row, which is below the count of
    // 6 and so does not restart.
    Seek(&it, 96, 0);
    EXPECT_EQ(it.current, grid.tiles[3]);
}

// The rectangle must hold at least one cell and lie inside the 96 × 64 grid, because the sought
// cell is recorded before the first Next.
template <class Iter, class Cell>
void CheckWalk(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    SCOPED_TRACE(testing::Message() << "rect " << x0 << "," << y0 << " - " << x1 << "," << y1);
    TiledGrid<Cell> grid(3, 2);
    Iter it = grid.template Iterator<Iter>(x0, x1, y1);
    Seek(&it, x0, y0);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    bool more = true;
    while (more) {
        ASSERT_NE(it.current, nullptr);
        ASSERT_EQ(it.current, grid.At(it.x, it.y));
        seen.emplace_back(it.x, it.y);
        // The grid has no more cells than this, so a walk that restarts fails here instead of
        // looping forever.
        ASSERT_LE(seen.size(), size_t(96 * 64));
        more = Next(&it);
    }
    EXPECT_EQ(it.current, nullptr);
    EXPECT_FALSE(Next(&it));  // stays at its end
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            want.emplace_back(x, y);
    EXPECT_EQ(seen, want);
}

}  // namespace

TEST(MapGridIter, SeekPositionsAtTheCellWithItsRun) {
    CheckSeek<MapGridIter, uint32_t>();
    CheckSeek<MapByteGridIter, uint8_t>();
}

TEST(MapGridIter, NextVisitsTheRectangleInRowOrderAcrossTiles) {
    // The rectangles are the whole grid, one with edges inside tiles, a 2 × 2 square touching four
    // tiles at one cell each, the bottom row of the last tile, and a single cell.
    for (auto r : {std::array<uint32_t, 4>{0, 0, 96, 64}, {5, 7, 70, 40}, {31, 31, 33, 33}, {64, 63, 96, 64},
                   {10, 10, 11, 11}}) {
        CheckWalk<MapGridIter, uint32_t>(r[0], r[1], r[2], r[3]);
        CheckWalk<MapByteGridIter, uint8_t>(r[0], r[1], r[2], r[3]);
    }
}

TEST(MapGridIter, WalkEndsAtTheLastTile) {
    // Rows 64 and on have no tiles; the walk must not restart at (0, 0).
    TiledGrid<uint32_t> grid(3, 2);
    // Of the rows up to 100 only 62 and 63 have tiles from the start row on, so 6 columns × 2 rows
    // give the 12 cells. At row 64 the index is 2 + 2 * 3 = 8, past the 6 tiles.
    MapGridIter it = grid.Iterator<MapGridIter>(90, 96, 100);
    MapGridIterSeek(&it, 90, 62);
    uint32_t cells = 1;
    while (MapGridIterNext(&it))
        ASSERT_LT(++cells, 100u);
    EXPECT_EQ(cells, 12u);
}

TEST(MapGridIter, EmptyGridHasNoCell) {
    MapGridIter it{};
    // With a tile count of 0 the seek falls back to (0, 0) and sets current to null before it
    // would read the null tiles pointer.
    MapGridIterSeek(&it, 3, 4);
    EXPECT_EQ(it.current, nullptr);
    EXPECT_FALSE(MapGridIterNext(&it));
}

// ---------------------------------------------------------------------------
// Tiled grids with their extra block column and row.


namespace {

// w and h count cells without the extra column and row, and must be multiples of 32 for
// MapTiledGridCreate.
struct GridShape {
    uint32_t entrySize, w, h;
};

uint32_t Entry(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    // Starts at zero because a one-byte grid fills just one byte of it.
    uint32_t v = 0;
    std::memcpy(&v, MapTiledGridAt(grid, x, y), grid.entrySize);
    return v;
}
void SetEntry(MapTiledGrid *grid, uint32_t x, uint32_t y, uint32_t v) {
    std::memcpy(MapTiledGridAt(*grid, x, y), &v, grid->entrySize);
}
uint32_t Mark(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    // The + 1 keeps sample (0, 0) from being marked with zero, which is what an unwritten strip
    // entry holds.
    const uint32_t v = x * 7919 + y * 104729 + 1;
    return grid.entrySize == 1 ? v & 0xFF : v;
}

}  // namespace

TEST(MapTiledGrid, EverySampleHasItsOwnEntryAndTheStripsStartZero) {
    // Block columns 33 and 32 need a second row strip block (the corner's
    // run); block rows 33 a second column strip block.
    for (GridShape s : {GridShape{4, 32, 32}, GridShape{1, 64, 96}, GridShape{4, 33 * 32, 64},
                        GridShape{1, 32 * 32, 32}, GridShape{4, 32, 33 * 32}}) {
        SCOPED_TRACE(testing::Message() << s.entrySize << " bytes, " << s.w << " x " << s.h);
        MapTiledGrid grid;
        ASSERT_TRUE(MapTiledGridCreate(&grid, s.entrySize, s.w, s.h));
        EXPECT_EQ(grid.tilesPerRow, s.w / 32 + 1);
        EXPECT_EQ(grid.tileRows, s.h / 32 + 1);
        // The extra column and row, the corner included, start as zeros.
        for (uint32_t y = 0; y <= s.h; ++y)
            ASSERT_EQ(Entry(grid, s.w, y), 0u) << y;
        for (uint32_t x = 0; x <= s.w; ++x)
            ASSERT_EQ(Entry(grid, x, s.h), 0u) << x;
        // No two samples share an entry (ASan watches the bounds).
        std::set<const void *> seen;
        for (uint32_t y = 0; y <= s.h; ++y)
            for (uint32_t x = 0; x <= s.w; ++x) {
                // insert reports false for an address already seen, so two samples mapped to one
                // entry fail here.
                ASSERT_TRUE(seen.insert(MapTiledGridAt(grid, x, y)).second) << x << "," << y;
                SetEntry(&grid, x, y, Mark(grid, x, y));
            }
        // Reading back waits until all samples are written, so that a later write landing on an
        // earlier sample's bytes shows up.
        for (uint32_t y = 0; y <= s.h; ++y)
            for (uint32_t x = 0; x <= s.w; ++x)
                ASSERT_EQ(Entry(grid, x, y), Mark(grid, x, y)) << x << "," << y;
        MapTiledGridFree(&grid);
        EXPECT_EQ(grid.tiles, nullptr);
    }
}

TEST(MapTiledGrid, BordersRepeatTheLastColumnAndRow) {
    for (GridShape s : {GridShape{4, 64, 32}, GridShape{1, 96, 64}, GridShape{4, 33 * 32, 64},
                        GridShape{1, 32, 33 * 32}}) {
        SCOPED_TRACE(testing::Message() << s.entrySize << " bytes, " << s.w << " x " << s.h);
        MapTiledGrid grid;
        ASSERT_TRUE(MapTiledGridCreate(&grid, s.entrySize, s.w, s.h));
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x)
                SetEntry(&grid, x, y, Mark(grid, x, y));
        // Must come after the samples are written, as it copies their last column and row. For 64
        // × 32, column 64 repeats column 63, row 32 repeats row 31, and the corner (64, 32) reads
        // as (63, 31).
        MapTiledGridFillBorders(&grid, s.w, s.h);
        for (uint32_t y = 0; y <= s.h; ++y)
            for (uint32_t x = 0; x <= s.w; ++x)
                ASSERT_EQ(Entry(grid, x, y), Mark(grid, std::min(x, s.w - 1), std::min(y, s.h - 1)))
                    << x << "," << y;
        MapTiledGridFree(&grid);
    }
}

TEST(MapTiledGrid, CreateRefusesWhatCannotBeAllocated) {
    MapTiledGrid grid;
    // 2^20 × 2^12 cells of 4 bytes are 2^34 bytes, a size that would wrap to 0 in 32 bits. The
    // grid is emptied before the size is checked, so its pointers are null after a refusal.
    EXPECT_FALSE(MapTiledGridCreate(&grid, 4, 1u << 20, 1u << 12));  // 16 GiB
    EXPECT_EQ(grid.tiles, nullptr);
    EXPECT_EQ(grid.storage, nullptr);
}
