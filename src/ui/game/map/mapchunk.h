// The world map's high-detail chunk images (512 x 512 map units each): a
// cache that loads the chunks in view in the background, fades them in and
// evicts them 10 s after they were last wanted; and the explored shading of
// chunk geometry and of the satellite tiles, from the character client's
// explored grid (one bit per 32 x 32 map units). UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllist.h"

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrGeoset);

inline constexpr uint32_t MAP_CHUNK_RAMP_FILE = 52024;
inline constexpr uint32_t MAP_CHUNK_CELLS = 16;           // explored cells per chunk edge
inline constexpr uint32_t MAP_CHUNK_CELL_SIZE = 32;       // map units per explored cell
inline constexpr float MAP_CHUNK_FADE_SECONDS = 0.25f;
inline constexpr float MAP_CHUNK_EVICT_SECONDS = 10.0f;
inline constexpr uint32_t MAP_CHUNK_GEOSET_VERTICES = 1024;
inline constexpr uint32_t MAP_CHUNK_GEOSET_INDICES = 1536;
inline constexpr uint32_t MAP_CHUNK_VERTEX_FORMAT = 0x301;  // position, two uv pairs
inline constexpr uint32_t DXT_BLOCK_SIZE = 4;
inline constexpr uint32_t MAP_SATELLITE_UNITS_PER_TEXEL = 8;
// The satellite tiles' texture transform: the picture's corner of each texture.
inline constexpr int32_t MAP_SATELLITE_TRANSFORM = 0;

// m_materialFlags
inline constexpr uint32_t MAP_CHUNK_MATERIAL_OFF = 0;        // the device cannot draw chunks
inline constexpr uint32_t MAP_CHUNK_MATERIAL_UNTESTED = 1;
inline constexpr uint32_t MAP_CHUNK_MATERIAL_VALID = 2;

// The explored grid as the shading reads it: width x height cells, bit
// (x + y * width) of words, rows width / 32 words apart. Cells outside the
// grid or beyond the words count as unexplored.
struct MapExploredGrid {
    uint32_t width = 0, height = 0;
    const uint32_t *words = nullptr;
    uint32_t wordCount = 0;
};
// The character client's explored grid of the current map.
MapExploredGrid MapExploredGetGrid();
bool MapExploredTest(const MapExploredGrid &grid, int32_t x, int32_t y);
// Bit 3 r + c set when cell (x - 1 + c, y - 1 + r) is explored; bit 4 is the cell.
uint32_t MapExploredGetNeighbourBits(const MapExploredGrid &grid, int32_t x, int32_t y);
// Explored fractions at a cell's corners from its neighbour mask:
// e[0] top-left, e[1] top-right, e[2] bottom-left, e[3] bottom-right.
void MapExploredGetCorners(uint32_t mask, float e[4]);
// The 16 nibbles (row by row, least significant first) of the explored
// alpha of one DXT3 block showing a cell with that neighbour mask.
uint64_t MapExploredGetBlockAlpha(uint32_t mask);

// Finds a node of an 8-byte-keyed table by its two words (x in the low half).
template <class T>
T *HashFindKey8(const THashTable<T, THashKey8> &table, uint32_t x, uint32_t y) {
    THashKey8 key;
    key.m_value = uint64_t(x) | uint64_t(y) << 32;
    return table.Find(key);
}

struct MapChunk : THashKey8 {  // key: x | y << 32
    uint32_t X() const { return uint32_t(m_value); }
    uint32_t Y() const { return uint32_t(m_value >> 32); }

    THashLink hashLink;
    float fadeLeft = MAP_CHUNK_FADE_SECONDS;
    HFile file = nullptr;
    float lastUsed = 0.0f;
    TLink listLink;  // load list or fade list, never both
    HGrModel model = nullptr;
};

class CMapChunkCache {
public:
    CMapChunkCache();
    ~CMapChunkCache();  // MapChunkCacheDestroy when still created
    CMapChunkCache(const CMapChunkCache &) = delete;
    CMapChunkCache &operator=(const CMapChunkCache &) = delete;

    HGrTexture rampTexture = nullptr;
    THashTable<MapChunk, THashKey8> hash;
    TList<MapChunk> fadeList;
    TList<MapChunk> loadList;
    uint32_t m_materialFlags = MAP_CHUNK_MATERIAL_UNTESTED;
    uint32_t world = 0;
    uint32_t chunkCX = 0, chunkCY = 0;
    bool created = false;
};

// What a request pass needs of the view: the visible chunk window and the
// view's time; loadNow (1 before the first pass) is cleared by the pass.
struct MapChunkWindow {
    int32_t firstX = 0, firstY = 0;
    uint32_t countX = 0, countY = 0;
};

void MapChunkCacheCreate(CMapChunkCache *cache, uint32_t world);
void MapChunkCacheDestroy(CMapChunkCache *cache);
void MapChunkCacheRequest(CMapChunkCache *cache, const MapChunkWindow &window, float viewTime, uint32_t *loadNow);
// At most one chunk becomes a model per tick; fades run down.
void MapChunkCacheTick(CMapChunkCache *cache, float seconds);
void MapChunkCacheEvict(CMapChunkCache *cache, float now);
// 1 when the chunk's load finished (with or without a model), 0 to try again.
uint32_t MapChunkLoad(CMapChunkCache *cache, MapChunk *chunk, uint32_t wait);
// The chunk's alpha factor while it fades in: 1 - 4 x fade left.
float MapChunkGetFade(const MapChunk *chunk);
// 16 x 16 quads of 32 map units over chunk (x, y), first cell (16 x, 16 y),
// shaded by the explored fractions at each quad's corners.
HGrGeoset MapChunkBuildGeoset(uint32_t chunkX, uint32_t chunkY, const MapExploredGrid &grid);
// Vertices (7 floats each) and indices of that geoset, for tests and tools.
void MapChunkBuildGeosetData(uint32_t chunkX, uint32_t chunkY, const MapExploredGrid &grid, float *vertices,
                             uint16_t *indices);
// New geosets for the loaded chunks of the chunk range (upper bounds exclusive).
void MapChunkRefreshExplored(CMapChunkCache *cache, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The satellite picture: tilesX x tilesY DXT3 textures of size x size texels,
// one texel per 8 x 8 map units, whose alpha is the explored shading.
struct MapSatelliteTiles {
    uint32_t tilesX = 0, tilesY = 0;
    uint32_t size = 0;    // picture texels a tile edge
    uint32_t texels = 0;  // its texture's edge: size, or the power of two above it
    TArray<HGrTexture> textures{4};
    TArray<HGrMaterial> materials{4};
    uint32_t mismatchLogged = 0;  // the grid width last logged as not fitting
};
// Textures (with the world's satellite images), materials and the explored
// alpha of the whole picture.
void MapSatelliteCreate(MapSatelliteTiles *tiles, uint32_t world);
void MapSatelliteDestroy(MapSatelliteTiles *tiles);
// Writes the explored alpha of the texel rect (x1, y1 exclusive). A grid
// that does not match the picture is logged; cells beyond it are unexplored.
void MapViewUpdateSatelliteAlpha(MapSatelliteTiles *tiles, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// Both refreshes around a map-unit rect whose explored state changed.
void MapExploredRefreshArea(CMapChunkCache *cache, MapSatelliteTiles *tiles, float x0, float y0, float x1, float y1);
