/*
 * Holds a terrain's heights, tile ids and intensity in chunk-sized blocks, with variation bytes,
 * height bounds and shadow records beside them. TrnMapInit has to succeed first; the setters and
 * readers then fill the tables, and TrnMapCheckTileIds confirms that tile ids can index the
 * surface table, which TrnMapGetSurface relies on. Chunk bounds are derived from the heights,
 * border samples included, so they go stale when either changes until they are updated again.
 * Samples leave one by one, through iterators or as flat arrays.
 */
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A block is 32 × 32 = 1024 samples stored row by row, so entry k lies at column k % 32 of row k /
// 32.
constexpr uint32_t TILE_ENTRIES = CHUNK_SIZE * CHUNK_SIZE;

// Grid cells are untyped memory, so memcpy reads the float without breaking the aliasing rules. x
// and y may equal the map's size, where the border samples lie.
inline float HeightAt(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    float h;
    std::memcpy(&h, MapTiledGridAt(grid, x, y), sizeof h);
    return h;
}

// Ends are exclusive and may reach one past the map's size, because the grids carry a border
// sample: with 64 cells, x1 = 65 takes in column 64.
void CheckRect(const CTerrain *terrain, const MapTileRect &rect) {
    ASSERT(terrain);
    ASSERT(rect.x1 <= terrain->dims[0] + 1);
    ASSERT(rect.y1 <= terrain->dims[1] + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
}

// Both iterators start alike; an empty rectangle has no cell at all.
template <class Iter, class Cell>
void IterBegin(Iter *it, const MapTiledGrid &grid, const MapTileRect &rect,
               void (*seek)(Iter *, uint32_t, uint32_t)) {
    ASSERT(it);
    *it = Iter{};
    // Cell is the element type the iterator steps over: 32-bit words for heights, bytes for tile
    // ids.
    it->tiles = reinterpret_cast<Cell *const *>(grid.tiles);
    it->tilesPerRow = grid.tilesPerRow;
    it->tileCount = grid.tilesPerRow * grid.tileRows;
    it->xBegin = rect.x0;
    it->xEnd = rect.x1;
    it->yEnd = rect.y1;
    // Seeking would make a cell outside the rectangle current. Returning here keeps the null
    // current from the reset above, which callers read as the end.
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1) {
        it->x = rect.x0;
        it->y = rect.y1;
        return;
    }
    seek(it, rect.x0, rect.y0);
}

}  // namespace

// Both sizes must be multiples of 32, as the grids consist of whole chunks. On false the grids
// have been freed again and the remaining members were not touched.
bool TrnMapInit(TrnMap *map, const uint32_t dims[2]) {
    ASSERT(map);
    ASSERT(!(dims[0] % CHUNK_SIZE) && !(dims[1] % CHUNK_SIZE));
    map->dims[0] = dims[0];
    map->dims[1] = dims[1];
    // Widened before multiplying: 2^20 × 2^16 cells would wrap to 0 in 32 bits and slip past the
    // size test.
    const uint64_t cells = uint64_t(dims[0]) * dims[1];
    const uint32_t gridDims[2] = {dims[0] / CHUNK_SIZE, dims[1] / CHUNK_SIZE};
    if (cells / 4 >= MAX_ALLOC || !MapTiledGridCreate(&map->heights, 4, dims[0], dims[1]) ||
        !MapTiledGridCreate(&map->tileIds, 1, dims[0], dims[1]) ||
        !MapTiledGridCreate(&map->intensity, 1, dims[0], dims[1])) {
        // The chain of tests stops at the first failure, so some grids may not have been made;
        // this relies on MapTiledGridFree accepting those.
        MapTiledGridFree(&map->heights);
        MapTiledGridFree(&map->tileIds);
        MapTiledGridFree(&map->intensity);
        return false;
    }
    // One byte covers four neighbouring cells of a row, so a row takes dims[0] / 4 bytes.
    map->variants.SetCountExact(uint32_t(cells / 4));
    if (map->variants.Count())
        MemZero(map->variants.Ptr(), map->variants.Bytes());
    map->bounds.SetCountExact(gridDims[0] * gridDims[1]);
    if (map->bounds.Count())
        MemZero(map->bounds.Ptr(), map->bounds.Bytes());
    map->tileTypes.Clear();
    map->tileSurfaces.Clear();
    TrnShadowStoreInit(&map->shadows, gridDims);
    return true;
}

void TrnMapFree(TrnMap *map) {
    ASSERT(map);
    MapTiledGridFree(&map->heights);
    MapTiledGridFree(&map->tileIds);
    MapTiledGridFree(&map->intensity);
    map->tileTypes.Free();
    map->tileSurfaces.Free();
    map->variants.Free();
    map->bounds.Free();
    TrnShadowStoreFree(&map->shadows);
}

void TrnMapSetTileTypes(TrnMap *map, uint32_t count, const uint8_t *types) {
    ASSERT(map);
    ASSERT(types || !count);
    map->tileTypes.Clear();
    map->tileTypes.AddRange(types, count);
}

void TrnMapSetTileSurfaces(TrnMap *map, uint32_t count, const uint8_t *surfaces) {
    ASSERT(map);
    ASSERT(surfaces || !count);
    // Each byte becomes a 32-bit entry: 0x13 stays 0x13, 0x80 becomes 0 and 0xFF becomes 0x7F.
    map->tileSurfaces.SetCountExact(count);
    // The top bit is not part of the surface code.
    for (uint32_t i = 0; i < count; ++i)
        map->tileSurfaces[i] = surfaces[i] & 0x7F;
}

// Scans the blocks of real cells only. Filled border samples repeat edge cells and so bring in no
// further ids.
bool TrnMapCheckTileIds(const TrnMap *map) {
    ASSERT(map);
    const uint32_t count = map->GetTileCount();
    // The surface lookups index the surface table by tile id up to the tile
    // count.
    if (map->tileSurfaces.Count() < count) {
        LogMsgA(2, "Terrain: %u tile surfaces for %u tile types.", map->tileSurfaces.Count(), count);
        return false;
    }
    const uint32_t blocksX = map->dims[0] / CHUNK_SIZE, blocksY = map->dims[1] / CHUNK_SIZE;
    for (uint32_t j = 0; j < blocksY; ++j) {
        for (uint32_t i = 0; i < blocksX; ++i) {
            // Rows of blocks are tilesPerRow apart, not blocksX, because of the extra border
            // column: a 64-cell map has 3 blocks to a row.
            auto *block = static_cast<const uint8_t *>(map->tileIds.tiles[j * map->tileIds.tilesPerRow + i]);
            // The largest id decides for the whole block. If it sits at entry 584 of block (1, 1),
            // that is column 8, row 18, and the log names cell (40, 50). With no tile types even
            // id 0 fails.
            const uint8_t *worst = std::max_element(block, block + TILE_ENTRIES);
            if (*worst >= count) {
                const uint32_t at = uint32_t(worst - block);
                LogMsgA(2, "Terrain: tile id %u of cell (%u, %u) is not below the tile count %u.", *worst,
                        i * CHUNK_SIZE + at % CHUNK_SIZE, j * CHUNK_SIZE + at / CHUNK_SIZE, count);
                return false;
            }
        }
    }
    return true;
}

// Too little data is refused before anything is written; bytes beyond the expected count are
// ignored.
bool TrnMapReadVariants(TrnMap *map, const uint8_t *data, uint32_t bytes) {
    ASSERT(map);
    ASSERT(data || !bytes);
    const uint32_t rowBytes = map->dims[0] / 4;
    const uint32_t want = map->variants.Count();
    if (bytes < want) {
        LogMsgA(2, "Terrain: variation map of %u bytes, %u expected.", bytes, want);
        return false;
    }
    // Stored chunk by chunk as 32 rows of the chunk's 8 bytes.
    constexpr uint32_t CHUNK_ROW_BYTES = CHUNK_SIZE / 4;
    uint8_t *rows = map->variants.Ptr();
    for (uint32_t cy = 0; cy < map->dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < map->dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
                // In a 64-cell-wide map rowBytes is 16, so row 3 of chunk (1, 1) goes to offset 35
                // · 16 + 8 = 568.
                MemCopy(rows + size_t(cy * CHUNK_SIZE + r) * rowBytes + cx * CHUNK_ROW_BYTES, data, CHUNK_ROW_BYTES);
                data += CHUNK_ROW_BYTES;
            }
    return true;
}

// The rectangle counts chunks, with exclusive ends. A height on a chunk's first column or row also
// belongs to the chunk west or north of it, so after such a change the rectangle must include
// those neighbours too.
void TrnMapUpdateChunkBounds(CTerrain *terrain, const MapTileRect &chunks) {
    ASSERT(terrain);
    TrnMap &map = terrain->mapMgr;
    const uint32_t chunksX = map.dims[0] / CHUNK_SIZE;
    ASSERT(chunks.x0 <= chunks.x1 && chunks.x1 <= chunksX);
    ASSERT(chunks.y0 <= chunks.y1 && chunks.y1 <= map.dims[1] / CHUNK_SIZE);
    const MapTiledGrid &grid = map.heights;
    for (uint32_t cy = chunks.y0; cy < chunks.y1; ++cy) {
        for (uint32_t cx = chunks.x0; cx < chunks.x1; ++cx) {
            // Starting from the infinities lets the first sample set both ends.
            float lo = std::numeric_limits<float>::infinity();
            float hi = -std::numeric_limits<float>::infinity();
            auto take = [&](float h) {
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            };
            // The chunk's own block, then the samples it shares with the
            // chunks east and south (the border blocks at the edges).
            auto *block = static_cast<const uint8_t *>(grid.tiles[cy * grid.tilesPerRow + cx]);
            for (uint32_t k = 0; k < TILE_ENTRIES; ++k) {
                float h;
                std::memcpy(&h, block + 4 * k, sizeof h);
                take(h);
            }
            const uint32_t x0 = cx * CHUNK_SIZE, y0 = cy * CHUNK_SIZE;
            // Runs to 32 inclusive, which takes in the south-east corner shared with the diagonal
            // neighbour; reading it twice changes nothing.
            for (uint32_t k = 0; k <= CHUNK_SIZE; ++k) {
                take(HeightAt(grid, x0 + CHUNK_SIZE, y0 + k));
                take(HeightAt(grid, x0 + k, y0 + CHUNK_SIZE));
            }
            TrnChunkBounds &b = map.bounds[cy * chunksX + cx];
            b.minZ = lo;
            b.maxZ = hi;
        }
    }
}

void TrnMapUpdateAllChunkBounds(CTerrain *terrain) {
    ASSERT(terrain);
    TrnMapUpdateChunkBounds(terrain, MapTileRect{0, 0, terrain->mapMgr.dims[0] / CHUNK_SIZE,
                                                 terrain->mapMgr.dims[1] / CHUNK_SIZE});
}

// The heights of the box are those of the last bounds update, and zero if there was none since
// TrnMapInit.
void TrnMapGetChunkBox(const CTerrain *terrain, uint32_t cx, uint32_t cy, TrnChunkBox *box) {
    ASSERT(terrain);
    ASSERT(box);
    const TrnMap &map = terrain->mapMgr;
    ASSERT(cx < map.dims[0] / CHUNK_SIZE);
    const uint32_t index = cy * (map.dims[0] / CHUNK_SIZE) + cx;
    const TrnChunkBounds &b = map.bounds[index];
    box->x0 = terrain->worldRect.x0 + TRN_CHUNK_UNITS * float(cx);
    box->x1 = box->x0 + TRN_CHUNK_UNITS;
    // Chunk rows count down from the top of the world rectangle, so y falls as cy grows. With the
    // top at 3072 and 3072 units to a chunk, row 0 spans 0 to 3072.
    box->y1 = terrain->worldRect.y1 - TRN_CHUNK_UNITS * float(cy);
    box->y0 = box->y1 - TRN_CHUNK_UNITS;
    box->minZ = b.minZ;
    box->maxZ = b.maxZ;
}

// Heights are walked as raw 32-bit words, which the caller copies into a float. The iterator
// points into the grid's blocks, so it must not outlive them.
void TrnMapHeightIterBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckRect(terrain, rect);
    IterBegin<MapGridIter, uint32_t>(it, terrain->mapMgr.heights, rect, MapGridIterSeek);
}

void TrnMapTileIterBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckRect(terrain, rect);
    IterBegin<MapByteGridIter, uint8_t>(it, terrain->mapMgr.tileIds, rect, MapByteGridIterSeek);
}

void TrnMapCopyHeights(const CTerrain *terrain, uint32_t dims[2], TArray<float> *heights) {
    ASSERT(terrain);
    ASSERT(heights);
    const TrnMap &map = terrain->mapMgr;
    dims[0] = map.dims[0];
    dims[1] = map.dims[1];
    heights->SetCountExact(dims[0] * dims[1]);
    float *out = heights->Ptr();
    // A chunk's row is contiguous, so 32 samples can be copied at once. Stopping below dims leaves
    // the border samples out.
    for (uint32_t y = 0; y < dims[1]; ++y)
        for (uint32_t x = 0; x < dims[0]; x += CHUNK_SIZE, out += CHUNK_SIZE)
            MemCopy(out, MapTiledGridAt(map.heights, x, y), CHUNK_SIZE * sizeof(float));
}

// Coordinates may equal the map's size and then read the border sample. The lookup needs ids that
// passed TrnMapCheckTileIds.
uint32_t TrnMapGetSurface(const CTerrain *terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    const TrnMap &map = terrain->mapMgr;
    ASSERT(x <= map.dims[0] && y <= map.dims[1]);
    const uint8_t tileId = *static_cast<const uint8_t *>(MapTiledGridAt(map.tileIds, x, y));
    ASSERT(tileId < terrain->mapMgr.GetTileCount());
    return map.tileSurfaces[tileId];
}

// The count is that of the tile types, so surplus surfaces are not reported. The pointer is into
// the map's own array and lasts only until the surfaces are set again or the map is freed.
const uint32_t *TrnMapGetTileSurfaces(const CTerrain *terrain, uint32_t *count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileSurfaces.Ptr();
}

void TerrainGetDims(const CTerrain *terrain, uint32_t dims[2]) {
    ASSERT(terrain);
    dims[0] = terrain->dims[0];
    dims[1] = terrain->dims[1];
}

const MapRect &TerrainGetWorldRect(const CTerrain *terrain) {
    ASSERT(terrain);
    return terrain->worldRect;
}

float TerrainGetSample(const CTerrain *terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    ASSERT(x <= terrain->mapMgr.dims[0] && y <= terrain->mapMgr.dims[1]);
    return HeightAt(terrain->mapMgr.heights, x, y);
}

// The source is read straight through while the target position is computed: in a 96-wide map,
// source sample 1025 is chunk 1, row 0, column 1 and lands at column 33. The buffers must not
// overlap, since rows are written ahead of source data still to be read.
void TrnHeightsToRows(const uint32_t dims[2], const float *chunkOrder, float *rows) {
    ASSERT(chunkOrder || !dims[0] || !dims[1]);
    for (uint32_t cy = 0; cy < dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r, chunkOrder += CHUNK_SIZE)
                MemCopy(rows + size_t(cy * CHUNK_SIZE + r) * dims[0] + cx * CHUNK_SIZE, chunkOrder,
                        CHUNK_SIZE * sizeof(float));
}

// The same walk with the copy reversed, so the two functions undo each other.
void TrnHeightsToChunks(const uint32_t dims[2], const float *rows, float *chunkOrder) {
    ASSERT(rows || !dims[0] || !dims[1]);
    for (uint32_t cy = 0; cy < dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r, chunkOrder += CHUNK_SIZE)
                MemCopy(chunkOrder, rows + size_t(cy * CHUNK_SIZE + r) * dims[0] + cx * CHUNK_SIZE,
                        CHUNK_SIZE * sizeof(float));
}
