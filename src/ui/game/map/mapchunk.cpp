/*
 * Holds the textured pieces of a world map and shades them by which grid cells are explored.
 * Requests add chunks to a hash and open their files, the tick turns one finished file at a time
 * into a model and fades it in, and eviction destroys chunks not requested lately. Satellite tiles
 * are made all at once and carry the shading in their DXT3 alpha blocks. Both take it from the
 * same 3 x 3 neighbour masks, chunks through their vertices, and the area refresh at the end
 * updates both after cells change. Requests do nothing until the cache is created.
 */
#include "ui/game/map/mapchunk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclimarker.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"

namespace {

// Chunk material: the chunk image, then the ramp by the explored fraction
// in the second texture coordinates.
constexpr uint32_t CHUNK_BUFFER_OP = 7;
constexpr uint32_t CHUNK_STAGE_ARGS[2] = {9, 0x202};
constexpr uint32_t CHUNK_COLOR_OPS[2] = {0, 0};
constexpr uint32_t CHUNK_ALPHA_OPS[2] = {16, 13};
constexpr uint32_t CHUNK_TEX_FLAGS[2] = {384, 384};
constexpr int32_t CHUNK_TEX_SETS[2] = {0, 1};
constexpr uint32_t CHUNK_MATERIAL_FLAGS = 992;
constexpr uint32_t CHUNK_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIP_LEVELS;
constexpr uint32_t RAMP_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL;

constexpr uint32_t SATELLITE_TEXTURE_FLAGS = 0x170;
constexpr uint32_t SATELLITE_SOURCE_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t SATELLITE_UPDATE_FLAGS = 50;
constexpr uint32_t SATELLITE_TEX_OP = 7;
constexpr uint32_t SATELLITE_TEX_FLAGS = 410;
constexpr uint32_t SATELLITE_MATERIAL_FLAGS = 992;

constexpr uint32_t FLOATS_PER_VERTEX = 7;
// A cell's corner shading also reads its neighbours, so a change at a chunk's edge alters the next
// chunk's geometry too; the margin widens the refresh to reach it.
constexpr float REFRESH_MARGIN = 128.0f;     // map units around a changed area
constexpr float REFRESH_TEXEL_MARGIN = 16.0f;
constexpr float COORD_LIMIT = 1.0e6f;        // far beyond any world, still exact in int32


void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

MapChunk *NewChunk(uint32_t x, uint32_t y) {
    auto *chunk = new MapChunk;
    // x fills the low half of the key and y the high half: chunk (3, 2) gets 0x0000000200000003.
    // Lookups pass x and y in the same order.
    chunk->m_value = uint64_t(x) | uint64_t(y) << 32;
    return chunk;
}

// The file is null when none opened or the image failed to decode, and the model is null until a
// load succeeds. The chunk leaves the hash and its load or fade list before its memory is freed.
void DestroyChunk(MapChunk *chunk) {
    if (chunk->file)
        FileClose(chunk->file);
    CloseModel(&chunk->model);
    chunk->hashLink.Unlink();
    chunk->listLink.Unlink();
    delete chunk;
}

// A float coordinate from outside turned into a bounded integer.
int32_t Clamp(float v) {
    // The negated test also catches NaN, for which the comparison is false, and sends it to the
    // lower limit; converting NaN to int32_t would be undefined.
    if (!(v > -COORD_LIMIT))
        return int32_t(-COORD_LIMIT);
    if (!(v < COORD_LIMIT))
        return int32_t(COORD_LIMIT);
    return int32_t(v);
}

// 192 gives 256, and 0 or 1 gives 1. The second loop test stops at 0x80000000, since one more
// shift would make p zero and the loop endless.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

HGrGeoset GeosetFor(uint32_t x, uint32_t y, const MapExploredGrid &grid) {
    return MapChunkBuildGeoset(x, y, grid);
}

}  // namespace

// ---------------------------------------------------------------- explored grid

MapExploredGrid MapExploredGetGrid() {
    const uint32_t *dims = CharCliMapGetDims();
    const CBitArray *bits = CharCliMapGetBits();
    MapExploredGrid grid;
    grid.width = dims[0];
    grid.height = dims[1];
    grid.words = bits->Words();
    grid.wordCount = bits->WordCount();
    return grid;
}

namespace {

bool CellExplored(const MapExploredGrid &grid, int64_t x, int64_t y) {
    // Cells outside the grid count as unexplored, so callers may ask for neighbours at -1 or past
    // the far edge.
    if (x < 0 || y < 0 || uint64_t(x) >= grid.width || uint64_t(y) >= grid.height)
        return false;
    // Bits run row by row: in a grid 20 wide, cell (3, 2) is bit 43, which is bit 11 of word 1.
    // The word count is checked separately because it does not come from the same call as the
    // size.
    const uint64_t bit = uint64_t(x) + uint64_t(y) * grid.width;
    if (bit / 32 >= grid.wordCount)
        return false;
    return (grid.words[bit / 32] >> (bit % 32)) & 1;
}

}  // namespace

bool MapExploredTest(const MapExploredGrid &grid, int32_t x, int32_t y) {
    return CellExplored(grid, x, y);
}

// Bit 3 * r + c stands for the cell at (x - 1 + c, y - 1 + r), so bit 4 is the cell itself and bit
// 0 the neighbour at (x - 1, y - 1). The sums are 64-bit so that the ends of the int32 range do
// not overflow.
uint32_t MapExploredGetNeighbourBits(const MapExploredGrid &grid, int32_t x, int32_t y) {
    uint32_t mask = 0;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            if (CellExplored(grid, int64_t(x) - 1 + c, int64_t(y) - 1 + r))
                mask |= 1u << (3 * r + c);
    return mask;
}

// A corner's value is the explored share of the four cells that meet there, in the order low x low
// y, high x low y, low x high y, high x high y. With only the middle cell explored (mask 16) all
// four are 0.25; with the low-x column explored (bits 0, 3 and 6) they are 0.5, 0, 0.5, 0.
void MapExploredGetCorners(uint32_t mask, float e[4]) {
    auto frac = [mask](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return float(((mask >> a) & 1) + ((mask >> b) & 1) + ((mask >> c) & 1) + ((mask >> d) & 1)) / 4.0f;
    };
    e[0] = frac(0, 1, 3, 4);
    e[1] = frac(1, 2, 4, 5);
    e[2] = frac(3, 4, 6, 7);
    e[3] = frac(4, 5, 7, 8);
}

namespace {

// Blends the corners over a 4 x 4 block, four bits a texel, the first texel lowest. Steps stop at
// 0.75 because the far edge is where the next block starts. For corners 0.5, 0, 0.5, 0 a row gives
// 7.5, 5.625, 3.75 and 1.875, floored to 7, 5, 3, 1 and packed as 0x1357.
uint64_t BlockAlphaOf(uint32_t mask) {
    if (!mask)
        return 0;
    float e[4];
    MapExploredGetCorners(mask, e);
    uint64_t alpha = 0;
    for (uint32_t r = 0; r < 4; ++r) {
        const float ty = float(r) * 0.25f;
        const float left = e[0] * (1 - ty) + e[2] * ty, right = e[1] * (1 - ty) + e[3] * ty;
        for (uint32_t c = 0; c < 4; ++c) {
            const float tx = float(c) * 0.25f;
            const uint64_t nibble = uint64_t(std::floor((left + (right - left) * tx) * 15.0f));
            alpha |= std::min<uint64_t>(nibble, 15) << (4 * (r * 4 + c));
        }
    }
    return alpha;
}

}  // namespace

uint64_t MapExploredGetBlockAlpha(uint32_t mask) {
    // Only the nine neighbour bits count: a satellite update asks for every
    // block, so their 512 patterns are worked out once.
    static const std::array<uint64_t, 512> s_alpha = [] {
        std::array<uint64_t, 512> t{};
        for (uint32_t m = 0; m < t.size(); ++m)
            t[m] = BlockAlphaOf(m);
        return t;
    }();
    return (mask & 511) ? s_alpha[mask & 511] : 0;
}

// ---------------------------------------------------------------- chunk geometry

void MapChunkBuildGeosetData(uint32_t chunkX, uint32_t chunkY, const MapExploredGrid &grid, float *vertices,
                             uint16_t *indices) {
    const float x0 = float(chunkX * MAP_CHUNK_CELLS * MAP_CHUNK_CELL_SIZE);
    const float y0 = float(chunkY * MAP_CHUNK_CELLS * MAP_CHUNK_CELL_SIZE);
    const float cell = float(MAP_CHUNK_CELL_SIZE), cells = float(MAP_CHUNK_CELLS);
    float *v = vertices;
    uint16_t *ix = indices;
    for (uint32_t i = 0; i < MAP_CHUNK_CELLS; ++i) {
        for (uint32_t j = 0; j < MAP_CHUNK_CELLS; ++j) {
            const uint32_t mask = MapExploredGetNeighbourBits(grid, int32_t(chunkX * MAP_CHUNK_CELLS + j),
                                                              int32_t(chunkY * MAP_CHUNK_CELLS + i));
            float e[4];
            MapExploredGetCorners(mask, e);
            // Number of the cell's first vertex, from how far v has moved: the third cell starts
            // at float 56, so k is 8. Indices are 16 bits, which limits a chunk to 65536 vertices.
            const uint16_t k = uint16_t((v - vertices) / FLOATS_PER_VERTEX);
            for (uint32_t corner = 0; corner < 4; ++corner) {
                const uint32_t dx = corner & 1, dy = corner >> 1;
                // Cells do not share vertices, yet the shading meets without a seam: two cells at
                // one corner average the same four grid cells, across chunk borders too.
                const float vert[FLOATS_PER_VERTEX] = {x0 + cell * float(j + dx),
                                                       -(y0 + cell * float(i + dy)),
                                                       0.0f,
                                                       float(j + dx) / cells,
                                                       float(i + dy) / cells,
                                                       e[corner],
                                                       e[corner]};
                std::memcpy(v, vert, sizeof(vert));
                v += FLOATS_PER_VERTEX;
            }
            // Two triangles over the diagonal from k to k + 3: the first cell gives 0, 3, 2 and 0,
            // 1, 3. Both wind the same way, so they have to be reordered together.
            const uint16_t quad[6] = {k, uint16_t(k + 3), uint16_t(k + 2), k, uint16_t(k + 1), uint16_t(k + 3)};
            std::memcpy(ix, quad, sizeof(quad));
            ix += 6;
        }
    }
}

HGrGeoset MapChunkBuildGeoset(uint32_t chunkX, uint32_t chunkY, const MapExploredGrid &grid) {
    std::vector<float> vertices(MAP_CHUNK_GEOSET_VERTICES * FLOATS_PER_VERTEX);
    std::vector<uint16_t> indices(MAP_CHUNK_GEOSET_INDICES);
    MapChunkBuildGeosetData(chunkX, chunkY, grid, vertices.data(), indices.data());
    return GrGeosetCreate(MAP_CHUNK_GEOSET_VERTICES, MAP_CHUNK_VERTEX_FORMAT, vertices.data(),
                          MAP_CHUNK_GEOSET_INDICES, indices.data(), 0);
}

// ---------------------------------------------------------------- cache

CMapChunkCache::CMapChunkCache()
    : hash(LIST_LINK_OFFSET(MapChunk, hashLink)),
      fadeList(LIST_LINK_OFFSET(MapChunk, listLink)),
      loadList(LIST_LINK_OFFSET(MapChunk, listLink)) {}

CMapChunkCache::~CMapChunkCache() {
    if (created)
        MapChunkCacheDestroy(this);
}

void MapChunkCacheCreate(CMapChunkCache *cache, uint32_t world) {
    ASSERTMSG(!cache->created, "!cache->created");
    ASSERTMSG(world < WORLDS, "world < WORLDS");
    cache->world = world;
    const ConstWorld &data = ConstWorldGetData(world);
    cache->chunkCX = data.chunkCX;
    cache->chunkCY = data.chunkCY;
    cache->m_materialFlags = MAP_CHUNK_MATERIAL_UNTESTED;
    char16_t path[3];
    BuildArchiveFilePath(MAP_CHUNK_RAMP_FILE, path);
    cache->rampTexture = GrTextureCreateFromFile(path, RAMP_TEXTURE_FLAGS);
    cache->created = true;
}

void MapChunkCacheDestroy(CMapChunkCache *cache) {
    if (!cache->created)
        return;
    // Requests put a new chunk in the hash before any list, so emptying the hash reaches the whole
    // set; DestroyChunk unlinks the head, which is what ends the loop.
    while (MapChunk *chunk = cache->hash.Head())
        DestroyChunk(chunk);
    if (cache->rampTexture)
        GrTextureClose(cache->rampTexture);
    cache->rampTexture = nullptr;
    cache->fadeList.UnlinkAll();
    cache->loadList.UnlinkAll();
    HashDestroy(&cache->hash);
    HashResize(&cache->hash, HASH_SLOTS_DEFAULT);
    cache->created = false;
}

void MapChunkCacheRequest(CMapChunkCache *cache, const MapChunkWindow &window, float viewTime, uint32_t *loadNow) {
    if (!cache->created)
        return;
    for (uint32_t dy = 0; dy < window.countY; ++dy) {
        const int64_t y = int64_t(window.firstY) + dy;
        if (y < 0 || y >= int64_t(cache->chunkCY))
            continue;
        for (uint32_t dx = 0; dx < window.countX; ++dx) {
            const int64_t x = int64_t(window.firstX) + dx;
            if (x < 0 || x >= int64_t(cache->chunkCX))
                continue;
            if (MapChunk *chunk = HashFindKey8(cache->hash, uint32_t(x), uint32_t(y))) {
                chunk->lastUsed = viewTime;
                continue;
            }
            if (cache->m_materialFlags == MAP_CHUNK_MATERIAL_OFF)
                continue;
            MapChunk *chunk = NewChunk(uint32_t(x), uint32_t(y));
            // The chunk is added even if it turns out to have no file, so the next requests find
            // it and do not try the path again until it is evicted.
            cache->hash.Add(chunk);
            if (const char16_t *path = ConstWorldMapGetChunkFile(cache->world, {uint32_t(x), uint32_t(y)}))
                chunk->file = FileOpen(path, FILE_OPEN_READ, nullptr);
            if (chunk->file) {
                cache->loadList.LinkTail(chunk);
                if (loadNow && *loadNow) {
                    // The immediate path waits for the file, takes the chunk off the load list so
                    // the tick does not load it a second time, and sets fadeLeft to 0, which shows
                    // it at full strength.
                    MapChunkLoad(cache, chunk, 1);
                    chunk->listLink.Unlink();
                    chunk->fadeLeft = 0.0f;
                }
            }
            chunk->lastUsed = viewTime;
        }
    }
    // The wish counts for one pass. With no cache created the early return above leaves it set for
    // a later call.
    if (loadNow)
        *loadNow = 0;
}

// Returns 1 once the file has been dealt with, even if no model came of it, and 0 when it is not
// ready or the material is refused already. After a good decode the file stays open until
// DestroyChunk.
uint32_t MapChunkLoad(CMapChunkCache *cache, MapChunk *chunk, uint32_t wait) {
    ASSERTMSG(chunk->file, "chunk->file");
    ASSERTMSG(!chunk->model, "!chunk->model");
    if (cache->m_materialFlags == MAP_CHUNK_MATERIAL_OFF)
        return 0;
    if (!wait && !FileIsReady(chunk->file))
        return 0;
    uint32_t bytes = 0;
    const void *data = FileLock(chunk->file, &bytes);
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    const bool decoded = data && GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
    if (decoded) {
        HGrTexture texture = GrTextureCreate(bits, format, dims, levels, CHUNK_TEXTURE_FLAGS);
        const HGrTexture textures[2] = {texture, cache->rampTexture};
        const uint32_t stages = 2;
        HGrMaterial material =
            texture ? GrMaterialCreatePasses(1, &CHUNK_BUFFER_OP, &stages, stages, CHUNK_STAGE_ARGS, textures,
                                             CHUNK_COLOR_OPS, CHUNK_ALPHA_OPS, CHUNK_TEX_FLAGS, CHUNK_TEX_SETS,
                                             nullptr, CHUNK_MATERIAL_FLAGS, 0)
                    : nullptr;
        // Without a device (tools, headless runs) there is nothing to ask yet.
        if (cache->m_materialFlags == MAP_CHUNK_MATERIAL_UNTESTED && material && GrDeviceExists()) {
            // The answer is kept in the cache, because later chunks use the same material settings
            // with another image. On refusal the null material skips the model below.
            if (GrDeviceValidateMaterial(nullptr, material)) {
                cache->m_materialFlags = MAP_CHUNK_MATERIAL_VALID;
            } else {
                LogMsgA(1, "Map chunks: the device refuses the chunk material; chunks stay off.\n");
                cache->m_materialFlags = MAP_CHUNK_MATERIAL_OFF;
                GrMaterialClose(material);
                material = nullptr;
            }
        }
        if (material) {
            HGrGeoset geoset = GeosetFor(chunk->X(), chunk->Y(), MapExploredGetGrid());
            if (geoset) {
                HandleRec *geometry = HandleToRec(geoset);
                chunk->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
                HandleClose(geometry);
                if (chunk->model) {
                    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                    GrModelSetTransform(chunk->model, 0);
                }
            }
            GrMaterialClose(material);
        }
        if (texture)
            GrTextureClose(texture);
    }
    if (data)
        FileUnlock(chunk->file, data);
    // An image that does not decode gives up its file, leaving an empty chunk in the hash that is
    // not tried again until it has been evicted.
    if (!decoded) {
        LogMsgA(2, "Map chunk (%u, %u): the image does not decode.\n", chunk->X(), chunk->Y());
        FileClose(chunk->file);
        chunk->file = nullptr;
    }
    return 1;
}

float MapChunkGetFade(const MapChunk *chunk) {
    // fadeLeft is in seconds and the fade lasts a quarter of one: 0.25 left gives 0, 0.1 gives
    // 0.6, and 0 gives 1.
    return chunk->fadeLeft > 0.0f ? 1.0f - 4.0f * chunk->fadeLeft : 1.0f;
}

void MapChunkCacheTick(CMapChunkCache *cache, float seconds) {
    // At most one chunk is finished a tick, which spreads the decoding; files not ready are passed
    // over, so a slow one does not hold up the rest.
    for (MapChunk *chunk = cache->loadList.Head(); chunk; chunk = cache->loadList.Next(chunk)) {
        if (!MapChunkLoad(cache, chunk, 0))
            continue;
        // Load and fade lists share listLink, so a chunk is in one or the other. The break below
        // also means Next is not asked of a chunk that has just left the list.
        chunk->listLink.Unlink();
        if (chunk->model)
            cache->fadeList.LinkTail(chunk);
        break;
    }
    for (MapChunk *chunk = cache->fadeList.Head(); chunk;) {
        MapChunk *next = cache->fadeList.Next(chunk);
        chunk->fadeLeft -= seconds;
        if (chunk->fadeLeft <= 0.0f) {
            chunk->fadeLeft = 0.0f;
            chunk->listLink.Unlink();
        }
        chunk = next;
    }
}

void MapChunkCacheEvict(CMapChunkCache *cache, float now) {
    for (MapChunk *chunk = cache->hash.Head(); chunk;) {
        // Read first because DestroyChunk frees the chunk. now has to run on the same clock as the
        // viewTime given to requests.
        MapChunk *next = cache->hash.Next(chunk);
        if (now - chunk->lastUsed >= MAP_CHUNK_EVICT_SECONDS)
            DestroyChunk(chunk);
        chunk = next;
    }
}

// Rebuilds the shading of loaded chunks in the half-open range x0 to x1, y0 to y1, cut to the
// world. Chunks without a model are skipped: MapChunkLoad reads the grid itself when it builds
// them.
void MapChunkRefreshExplored(CMapChunkCache *cache, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!cache->created)
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, int32_t(cache->chunkCX));
    y1 = std::min(y1, int32_t(cache->chunkCY));
    const MapExploredGrid grid = MapExploredGetGrid();
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            MapChunk *chunk = HashFindKey8(cache->hash, uint32_t(x), uint32_t(y));
            if (!chunk || !chunk->model)
                continue;
            if (HGrGeoset geoset = GeosetFor(uint32_t(x), uint32_t(y), grid)) {
                GrModelSetSubmodelGeoset(chunk->model, 0, HandleToRec(geoset));
                HandleClose(HandleToRec(geoset));
            }
        }
    }
}

// ---------------------------------------------------------------- satellite

void MapSatelliteCreate(MapSatelliteTiles *tiles, uint32_t world) {
    ASSERTMSG(world < WORLDS, "world < WORLDS");
    MapSatelliteDestroy(tiles);
    const ConstWorld &data = ConstWorldGetData(world);
    tiles->tilesX = data.satelliteCX;
    tiles->tilesY = data.satelliteCY;
    tiles->size = data.satelliteCX ? data.chunkCX * MAP_CHUNK_CELLS * MAP_CHUNK_CELL_SIZE /
                                         MAP_SATELLITE_UNITS_PER_TEXEL / data.satelliteCX
                                   : 0;
    // Textures are powers of two: a tile of another size (192 texels in a
    // world of three chunks) fills the top-left corner of the next one, and
    // the model's texture transform shows that corner only.
    tiles->texels = tiles->size;
    if (tiles->size % DXT_BLOCK_SIZE) {
        LogMsgA(2, "World %u: satellite tiles of %u texels cannot be made; no satellite picture", world, tiles->size);
        tiles->size = tiles->texels = 0;
    } else if (tiles->size && GrTextureCheckDimsError({tiles->size, tiles->size})) {
        tiles->texels = NextPowerOfTwo(tiles->size);
    }
    // Without a size the counts must be 0 too: the loops below then make nothing and later updates
    // return early.
    if (!tiles->size)
        tiles->tilesX = tiles->tilesY = 0;
    for (uint32_t y = 0; y < tiles->tilesY; ++y) {
        for (uint32_t x = 0; x < tiles->tilesX; ++x) {
            HGrTexture texture =
                GrTextureCreateEmpty(GR_FORMAT_DXT3, {tiles->texels, tiles->texels}, 1, SATELLITE_TEXTURE_FLAGS);
            // A copy from a file the archive lacks would wait for it forever
            // (and the alpha updates queued behind it too).
            const char16_t *path = ConstWorldMapGetSatelliteFile(world, {x, y});
            if (path && ExtractArchiveFileId(path, nullptr) && !FileExistsPath(ArchiveGetDefault(), path))
                path = nullptr;
            if (path) {
                if (HGrTexture image = GrTextureCreateFromFile(path, SATELLITE_SOURCE_FLAGS)) {
                    GrTextureCopy(texture, {0, 0}, image, 0);
                    GrTextureClose(image);
                }
            }
            const uint32_t op = SATELLITE_TEX_OP, flags = SATELLITE_TEX_FLAGS | GR_TEXFLAG_TRANSFORM;
            const int32_t set = 0, transform = MAP_SATELLITE_TRANSFORM;
            // Added for each tile even when a handle is null, so that ty * tilesX + tx finds the
            // right tile; MapSatelliteDestroy tests for null.
            tiles->textures.Add(texture);
            tiles->materials.Add(
                GrMaterialCreate(1, &texture, &op, &flags, &set, &transform, SATELLITE_MATERIAL_FLAGS, 0));
        }
    }
    MapViewUpdateSatelliteAlpha(tiles, 0, 0, tiles->size * tiles->tilesX, tiles->size * tiles->tilesY);
}

void MapSatelliteDestroy(MapSatelliteTiles *tiles) {
    for (uint32_t i = 0; i < tiles->materials.Count(); ++i)
        if (tiles->materials[i])
            GrMaterialClose(tiles->materials[i]);
    for (uint32_t i = 0; i < tiles->textures.Count(); ++i)
        if (tiles->textures[i])
            GrTextureClose(tiles->textures[i]);
    tiles->materials.Clear();
    tiles->textures.Clear();
    tiles->tilesX = tiles->tilesY = tiles->size = tiles->texels = tiles->mismatchLogged = 0;
}

// Takes a half-open rectangle in texels of the whole picture and rewrites the alpha of the tiles
// it meets. One 4 x 4 block is one grid cell.
void MapViewUpdateSatelliteAlpha(MapSatelliteTiles *tiles, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const uint32_t size = tiles->size;
    if (!size || tiles->textures.Count() < tiles->tilesX * tiles->tilesY || x1 <= x0 || y1 <= y0)
        return;
    x0 -= x0 % DXT_BLOCK_SIZE;
    y0 -= y0 % DXT_BLOCK_SIZE;
    const MapExploredGrid grid = MapExploredGetGrid();
    // The grid's size comes from the server: a grid that does not fit the
    // picture is shaded where the two overlap, unexplored beyond.
    if (grid.width && grid.width * DXT_BLOCK_SIZE != size * tiles->tilesX && grid.width != tiles->mismatchLogged) {
        tiles->mismatchLogged = grid.width;
        LogMsgA(1, "Map satellite: explored grid %u x %u does not match the %u x %u texel picture.\n", grid.width,
                grid.height, size * tiles->tilesX, size * tiles->tilesY);
    }
    for (uint32_t ty = 0; ty < tiles->tilesY; ++ty) {
        const uint32_t top = ty * size, bottom = top + size;
        if (y1 <= top || y0 >= bottom)
            continue;
        for (uint32_t tx = 0; tx < tiles->tilesX; ++tx) {
            const uint32_t left = tx * size, right = left + size;
            if (x1 <= left || x0 >= right)
                continue;
            uint32_t ox = std::clamp(x0, left, right), oy = std::clamp(y0, top, bottom);
            // Updates are powers of two inside the tile's texture, which
            // may reach past the picture.
            const uint32_t texels = tiles->texels;
            auto extent = [texels](uint32_t far, uint32_t origin) {
                // Rounds the length up to a power of two: 3 gives 4 and 10 gives 16. n & (n - 1)
                // is 0 for a power of two already. The overlap tests above keep n above 0.
                uint32_t n = far - origin;
                if (n & (n - 1))
                    n = NextPowerOfTwo(n);
                return std::clamp(n, DXT_BLOCK_SIZE, texels);
            };
            const uint32_t w = extent(std::min(x1, right), ox), h = extent(std::min(y1, bottom), oy);
            // Rounding up can run past the tile's texture, so the start moves back and the asked
            // part stays covered. In a 256 texel tile at 0, 200 to 256 is 56 long, becomes 64 and
            // starts at 192, still on a block edge.
            if (ox + w > left + texels)
                ox = left + texels - w;
            if (oy + h > top + texels)
                oy = top + texels - h;
            ImgBits bits = GrImageAlloc(GR_FORMAT_DXT3, {w, h}, 1, nullptr);
            if (!bits)
                continue;
            auto *blocks = static_cast<uint8_t *>(bits[0]);
            const uint32_t blocksX = w / DXT_BLOCK_SIZE, blocksY = h / DXT_BLOCK_SIZE;
            std::memset(blocks, 0, size_t(blocksX) * blocksY * 16);
            for (uint32_t by = 0; by < blocksY; ++by)
                for (uint32_t bx = 0; bx < blocksX; ++bx) {
                    // ox and oy count from the picture's corner, not the tile's, so dividing by
                    // the block size gives the grid cell, and blocks at a tile's edge read
                    // neighbours that belong to the next tile.
                    const uint32_t mask = MapExploredGetNeighbourBits(grid, int32_t(ox / DXT_BLOCK_SIZE + bx),
                                                                      int32_t(oy / DXT_BLOCK_SIZE + by));
                    const uint64_t alpha = MapExploredGetBlockAlpha(mask);
                    // A DXT3 block is 16 bytes with the alpha in the first 8. The colour half
                    // stays zero and must not reach the tile, hence GR_BLT_PRESERVE_DEST_RGB in
                    // the copy.
                    std::memcpy(blocks + (size_t(by) * blocksX + bx) * 16, &alpha, sizeof(alpha));
                }
            HGrTexture update = GrTextureCreate(bits, GR_FORMAT_DXT3, {w, h}, 1, SATELLITE_UPDATE_FLAGS);
            if (update) {
                GrTextureBlt(tiles->textures[ty * tiles->tilesX + tx], {ox - left, oy - top}, update, {0, 0, w, h},
                             0, GR_BLT_PRESERVE_DEST_RGB);
                GrTextureClose(update);
            }
            GrImageFree(bits);
        }
    }
}

// Takes the changed area in map units; cache and tiles may each be null. Floor for the low ends
// and ceil for the high ends give half-open ranges that contain the whole area.
void MapExploredRefreshArea(CMapChunkCache *cache, MapSatelliteTiles *tiles, float x0, float y0, float x1,
                            float y1) {
    const float chunk = float(MAP_CHUNK_CELLS * MAP_CHUNK_CELL_SIZE);
    if (cache)
        MapChunkRefreshExplored(cache, Clamp(std::floor((x0 - REFRESH_MARGIN) / chunk)),
                                Clamp(std::floor((y0 - REFRESH_MARGIN) / chunk)),
                                Clamp(std::ceil((x1 + REFRESH_MARGIN) / chunk)),
                                Clamp(std::ceil((y1 + REFRESH_MARGIN) / chunk)));
    if (!tiles || !tiles->size || !tiles->tilesX)
        return;
    const float u = float(MAP_SATELLITE_UNITS_PER_TEXEL);
    // The margin of 16 texels is four grid cells, more than the one-cell reach of the neighbour
    // masks.
    const int32_t tx0 = std::max(Clamp(std::floor(x0 / u - REFRESH_TEXEL_MARGIN)), 0);
    const int32_t ty0 = std::max(Clamp(std::floor(y0 / u - REFRESH_TEXEL_MARGIN)), 0);
    const int32_t tx1 = Clamp(std::ceil(x1 / u + REFRESH_TEXEL_MARGIN));
    const int32_t ty1 = Clamp(std::ceil(y1 / u + REFRESH_TEXEL_MARGIN));
    // The high ends are not raised to 0, so an area wholly on the negative side of the picture
    // comes out empty here, before the casts would turn a negative value into a huge one.
    if (tx1 <= tx0 || ty1 <= ty0)
        return;
    MapViewUpdateSatelliteAlpha(tiles, uint32_t(tx0), uint32_t(ty0), uint32_t(tx1), uint32_t(ty1));
}
