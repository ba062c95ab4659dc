// The terrain object and its members: the stored grids (TrnMap), the live
// chunk records and their task queues, the texturing state and the update
// manager. Shared by the terrain's own files only.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlpool.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapiter.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlod.h"

#include <cstdint>

HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);

// ---------------------------------------------------------------------------
// Tiled grids (mapiter.cpp): blocks of 32 × 32 entries, one per chunk, plus
// one extra block column and row so that sample column dims.x and sample row
// dims.y can be addressed. Block pointers row-major by block.

struct MapTiledGrid {
    uint32_t entrySize = 0;    // 1 or 4 bytes
    uint32_t tilesPerRow = 0;  // dims.x / 32 + 1
    uint32_t tileRows = 0;     // dims.y / 32 + 1
    void **tiles = nullptr;    // tileRows × tilesPerRow
    uint8_t *storage = nullptr;
};
// False when the memory cannot be had (file dimensions can be large).
bool MapTiledGridCreate(MapTiledGrid *grid, uint32_t entrySize, uint32_t cellsX, uint32_t cellsY);
void MapTiledGridFree(MapTiledGrid *grid);
inline void *MapTiledGridAt(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    uint8_t *block = static_cast<uint8_t *>(grid.tiles[(y / CHUNK_SIZE) * grid.tilesPerRow + x / CHUNK_SIZE]);
    return block + ((y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE) * grid.entrySize;
}
// Sample dims on either axis repeats sample dims − 1: the extra block column
// and row are filled from the last real ones.
void MapTiledGridFillBorders(MapTiledGrid *grid, uint32_t cellsX, uint32_t cellsY);

// ---------------------------------------------------------------------------
// The stored surface data (trnmap.cpp).

inline constexpr uint32_t TRN_SHADOW_ROW_BITS = 272;
inline constexpr uint32_t TRN_SHADOW_ROW_BYTES = 34;
inline constexpr uint32_t TRN_SHADOW_ROWS = 272;
inline constexpr uint32_t TRN_SHADOW_BITMAP_BYTES = TRN_SHADOW_ROW_BYTES * TRN_SHADOW_ROWS;  // 9248
inline constexpr uint32_t TRN_SHADOW_MASK_BYTES = 128;

struct TrnShadowRecord {
    uint32_t byteCount;
    const uint8_t *stream;  // into m_shadowData
    uint8_t *mask;          // 128 bytes in the store's masks
};

struct TrnShadowStore {
    uint32_t gridDims[2] = {};
    TArray<TrnShadowRecord> records;  // row-major by chunk
    TArray<uint8_t> m_shadowData;     // every chunk's stream back to back
    TArray<uint8_t> masks;            // 128 bytes a chunk
};
void TrnShadowStoreInit(TrnShadowStore *store, const uint32_t gridDims[2]);
void TrnShadowStoreFree(TrnShadowStore *store);

struct TrnChunkBounds {
    float minZ, maxZ;
};

struct TrnMap {
    uint32_t dims[2] = {};
    MapTiledGrid heights;    // f32 per sample, kept as 32-bit entries
    MapTiledGrid tileIds;    // u8 per cell
    MapTiledGrid intensity;  // u8 per sample
    TArray<uint8_t> tileTypes;
    TArray<uint32_t> tileSurfaces;
    TArray<uint8_t> variants;  // 2 bits a cell, rows of dims.x / 4 bytes
    TArray<TrnChunkBounds> bounds;
    TrnShadowStore shadows;
    uint32_t GetTileCount() const { return tileTypes.Count(); }
};

// False when the grids cannot be allocated.
bool TrnMapInit(TrnMap *map, const uint32_t dims[2]);
void TrnMapFree(TrnMap *map);
void TrnMapSetTileTypes(TrnMap *map, uint32_t count, const uint8_t *types);
void TrnMapSetTileSurfaces(TrnMap *map, uint32_t count, const uint8_t *surfaces);
// Stored chunk by chunk; false when fewer than dims.x · dims.y / 4 bytes.
bool TrnMapReadVariants(TrnMap *map, const uint8_t *data, uint32_t bytes);
// Every cell's tile id below the tile count and a surface for every tile;
// false (logged) otherwise.
bool TrnMapCheckTileIds(const TrnMap *map);
// Shadow sub-chunk payload; false when it is short or a byte count runs past
// it.
bool TrnMapReadShadows(TrnShadowStore *store, const uint8_t *data, uint32_t bytes);
// Appends the store in the sub-chunk layout; false when it cannot be written.
bool TrnMapWriteShadows(const TrnShadowStore *store, TArray<uint8_t> *out);
// Every chunk shares one all-clear stream; masks zero.
void TrnMapResetShadows(TrnShadowStore *store);
bool TrnMapDecodeShadowTile(const TrnShadowStore *store, uint32_t cx, uint32_t cy,
                            uint8_t bitmap[TRN_SHADOW_BITMAP_BYTES]);
// Chunk rect in chunks, x1 and y1 exclusive.
void TrnMapUpdateChunkBounds(CTerrain *terrain, const MapTileRect &chunks);
void TrnMapUpdateAllChunkBounds(CTerrain *terrain);
struct TrnChunkBox {
    float x0, y0, x1, y1, minZ, maxZ;
};
void TrnMapGetChunkBox(const CTerrain *terrain, uint32_t cx, uint32_t cy, TrnChunkBox *box);

// Heights between the bloated chunk order (1024 a chunk) and row order.
void TrnHeightsToRows(const uint32_t dims[2], const float *chunkOrder, float *rows);
void TrnHeightsToChunks(const uint32_t dims[2], const float *rows, float *chunkOrder);

// ---------------------------------------------------------------------------
// Chunk records (trnchunk.cpp).

enum : uint32_t {
    CHUNK_FLAG_NEAR_CHANGED = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_AWAITING_GEOMETRY = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_FRESH = 0x200,
    CHUNK_FLAG_MODEL_NEAR = 0x400,
    CHUNK_FLAG_NOTIFY_NEIGHBORS = 0x800,
    CHUNK_FLAG_FORCE_TRIANGULATION = 0x1000,
    CHUNK_FLAG_NEAR = 0x2000,
    CHUNK_FLAG_FULL_DETAIL = 0x4000,
    CHUNK_FLAG_GEOSET_NEAR = 0x8000,
    CHUNK_FLAG_MATERIAL_NEAR = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
};
inline constexpr uint32_t CHUNK_FLAGS_RESET = CHUNK_FLAG_FRESH | CHUNK_FLAG_NOTIFY_NEIGHBORS;  // 0xA00

// Forced-split lists: nodes from one process-wide pool of 260-byte blocks.
struct TrnSplitNode {
    int32_t box;
    TrnSplitNode *next;
};
struct TrnSplitList {
    uint32_t m_count;
    TrnSplitNode *head;
};
inline constexpr uint32_t TRN_SPLIT_BLOCK_BYTES = 260;
// Live lists (four per chunk record and four scratch lists).
void TrnSplitPoolAddLists(uint32_t count);
// Appends the list's nodes to the pool's free list, clears it and drops one
// live list; the pool's blocks are freed when none is left.
void TrnSplitListRelease(TrnSplitList *list);
uint32_t TrnSplitPoolLiveLists();
// A node from the pool's free list, carving a new block when it is empty;
// box 0 and no next node.
TrnSplitNode *TrnSplitNodeAlloc();
// Blocks the pool holds (for tests and diagnostics).
uint32_t TrnSplitPoolBlockCount();

inline constexpr uint32_t TRN_PEAK_BLOCK_BYTES = 1023;
inline constexpr uint32_t TRN_ERROR_FIELD_OFFSET = 682;

struct TrnChunk {
    uint32_t coord[2];
    float origin[2];
    TrnChunk *neighbours[4];  // left, right, top, bottom
    float distance;
    float cornerZ[4];
    uint8_t *m_errorField;
    struct {
        uint32_t indexCount, vertexCount;
        uint16_t *indices;
    } m_indexBuffer;
    uint16_t *m_peakField;
    float zRange[2];  // largest, then smallest sample z
    TrnBoxState newBoxes, curBoxes;
    TrnBoxState *drawnBoxes;
    uint32_t flags;
    int32_t distanceLevel;
    int32_t textureLevel;
    uint32_t triangleCount;
    TrnSplitList splitLists[4];
    uint8_t splitsReceived;
    uint8_t m_splitsToBeSent;
    HGrGeoset geoset, pendingGeoset;
    HGrMaterial material, pendingMaterial;
    HGrModel model;
    HGrTexture lightMap;
    HGrModel borderModel;
    TLink freeLink;

    bool FlagTest(uint32_t f) const { return (flags & f) != 0; }
    void FlagSet(uint32_t f) { flags |= f; }
    void FlagClear(uint32_t f) { flags &= ~f; }
};
inline bool ChunkIsBuilt(const TrnChunk *chunk) {
    return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

struct TrnChunkMgr {
    TArray<TrnChainNode> m_chunkBuffer;  // node 0 reserved: index 0 is "none"
    uint16_t freeNode = 0;
    TArray<TrnChunk *> grid;
    uint32_t m_gridDims[2] = {};
    TList<TrnChunk> freeList;
};

void TrnChunkMgrInit(TrnChunkMgr *mgr, const uint32_t dims[2]);
TrnChunk *TrnChunkMgrGet(const TrnChunkMgr *mgr, uint32_t x, uint32_t y);
TrnChunk *TrnChunkMgrGetOrCreate(TrnChunkMgr *mgr, uint32_t x, uint32_t y);
void TrnChunkMgrRelease(TrnChunkMgr *mgr, uint32_t x, uint32_t y);
void TrnChunkMgrDestroy(TrnChunkMgr *mgr);

// Walks the grid entries of a chunk rect (x1, y1 exclusive) row by row.
struct TrnChunkIter {
    TrnChunkMgr *m_mgr;
    MapTileRect rect;
    uint32_t x, y;
    TrnChunk **entry;  // null once past the end
};
void TrnChunkIterBegin(TrnChunkIter *it, TrnChunkMgr *mgr, const MapTileRect &rect);
void TrnChunkIterNext(TrnChunkIter *it);

void TrnChunkReset(TrnChunk *chunk, TrnChunkMgr *mgr);
void TrnChunkSetPosition(TrnChunk *chunk, uint32_t x, uint32_t y, const MapRect &worldRect);
void TrnChunkSetCornerHeights(TrnChunk *chunk, const float z[4]);
void TrnChunkSetPendingGeoset(TrnChunk *chunk, HGrGeoset geoset);
void TrnChunkSetPendingMaterial(TrnChunk *chunk, HGrMaterial material);
void TrnChunkSetLightMap(TrnChunk *chunk, HGrTexture lightMap);
void TrnChunkReleaseResources(TrnChunk *chunk, TrnChunkMgr *mgr);

// Query stacks: four scratch blocks of 16,376 bytes taken by index.
inline constexpr uint32_t TRN_STACK_BYTES = 16376;
void TrnStackAlloc(uint32_t index);
void *TrnStackGet(uint32_t index);
void TrnStackFree(uint32_t index);

// ---------------------------------------------------------------------------
// Task queues (trntask.cpp), one per task kind, ordered by generation key.

enum : uint32_t {
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
    TASK_NONE = 5,
    TASKS = 5,
};

// Every record begins with the key and the list link.
struct TrnTask {
    uint32_t key;
    TLink link;
};
struct TrnBuildTask : TrnTask {
    uint32_t coord[2];
    uint32_t phase;
};
struct TrnPredecimateTask : TrnTask {
    uint32_t coord[2];
};
struct TrnDecimateTask : TrnTask {
    uint32_t phase;
};
struct TrnLightTask : TrnTask {
    uint32_t coord[2];
};
struct TrnTextureTask : TrnTask {
    uint32_t coord[2];
    uint32_t phase;
    uint32_t step;
};

struct TrnTaskList {
    TList<TrnTask> list;
    uint32_t count = 0;
    uint32_t key = 0;  // key of the first record, 0 when empty
};

struct TrnTaskQueue {
    TrnTaskList m_queue[TASKS];
    SparePool pools[TASKS];
    uint32_t currentKey = 0;
    uint32_t m_activeTask = TASK_NONE;
    uint32_t total = 0;
};

void TrnTaskQueueInit(TrnTaskQueue *queue);
void TrnTaskQueueDestroy(TrnTaskQueue *queue);
// Kinds build, predecimate, light and texture.
void TrnTaskAdd(TrnTaskQueue *queue, uint32_t kind, uint32_t key, uint32_t x, uint32_t y);
void TrnTaskAddDecimate(TrnTaskQueue *queue, uint32_t kind, uint32_t key);
uint32_t TrnTaskCurrentKey(TrnTaskQueue *queue);
TrnTask *TrnTaskHead(const TrnTaskQueue *queue, uint32_t kind);
void TrnTaskCompleteHead(TrnTaskQueue *queue, uint32_t kind);
void TrnTaskRemoveChunkTasks(TrnTaskQueue *queue, uint32_t kind, uint32_t x, uint32_t y);

// ---------------------------------------------------------------------------
// Tile textures and the tile atlas (trntexfile.cpp, trntexblendhi.cpp).

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HRiff);

inline constexpr uint32_t HTILE_TEXEL_CX = 256;
inline constexpr uint32_t HTILE_TEXEL_CY = 256;
inline constexpr uint32_t HTILE_LEVELS = 9;
inline constexpr uint32_t LTILE_TEXEL_CX = 128;
inline constexpr uint32_t LTILE_TEXEL_CY = 128;
inline constexpr uint32_t LTILE_LEVELS = 4;
inline constexpr uint32_t LTILE_CELLS = 16;  // one per corner mask, 32 × 32 texels at level 0
inline constexpr uint32_t TRN_ATLAS_LEVELS = 6;
inline constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
inline constexpr uint32_t TRN_TEX_TRAILER_TAG = 0x41545458;
inline constexpr uint32_t TRN_TEX_TRAILER_BYTES = 12;
// Quadrant codes of the mask table: quadrant | TRN_TILE_ROT when turned by
// 180 degrees; TRN_TILE_NONE for no entry.
inline constexpr uint16_t TRN_TILE_ROT = 0x8000;
inline constexpr uint16_t TRN_TILE_NONE = 0xFFFF;
// Up to two quadrant entries per corner mask, drawn in order.
extern const uint16_t tileVar[16][2];

// The low-detail colour image of a level-0 chunk, texels a side.
inline constexpr uint32_t TRN_COLOR_MAP_SIDE = 1024;
// The solid substitute's DXT3 block: every alpha 15, colour 0 white, every
// index 0.
alignas(8) inline constexpr uint8_t TRN_WHITE_DXT3_BLOCK[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                 0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
// A DXT3 image whose every block of every level is the same 16 bytes.
ImgBits TrnTexAllocFilled(Coord2u dims, uint32_t levels, const uint8_t block[16]);

struct TrnTexEntry : THashKeyStrI {
    THashLink hashLink;
    char16_t *name = nullptr;  // owned; the hash key points at it
    ImgBits lowTile = nullptr;   // DXT3 128 × 128, 4 levels, cell-major blocks
    ImgBits highTile = nullptr;  // DXT3 256 × 256, 9 levels, until placed in the atlas
    float atlasU = 0, atlasV = 0;
    uint16_t averageColor = 0;  // RGB565
};

struct TrnTexAtlas {
    HGrTexture texture = nullptr;  // DXT3, (tilesX · 256) × (tilesY · 256), 6 levels
    uint32_t m_tileDims[2] = {};
    struct {
        uint32_t x = 0, y = 0;
        float u = 0, v = 0;
    } m_advTilePos;
    float slotSize[2] = {};
    float texelSize[2] = {};
    float quadrantSpan[2] = {};
    float quadrantOffset[4][2] = {};
    float blankPosition[2] = {};
    TArray<TrnTexEntry *> entries;  // by tile index (grows by 64)
};

struct TrnTex;
void TrnTexEntriesInit(TrnTex *tex);
void TrnTexEntriesDestroy(TrnTex *tex);
// Null only when the memory cannot be had; a file that does not load gives
// the white solid texture (logged). writable: the file may be rewritten
// with its stored form.
TrnTexEntry *TrnTexEntryCreate(const char16_t *name, HFile file, bool writable);
TrnTexEntry *TrnTexEntryCreateSolid();
// Frees both images and the name and leaves the name hash.
void TrnTexEntryDestroy(TrnTexEntry *entry);
// 1 on success, 0 after substituting the solid texture. A plain file is
// bloated once and its stored form used from memory; it is written back when
// writable.
uint32_t TrnTexFileLoad(TrnTexEntry *entry, HFile file, bool writable);
// The load of file bytes: the stored form is decoded, anything else bloated
// into *bloated first. False leaves the entry without images.
bool TrnTexLoadData(TrnTexEntry *entry, uint32_t bytes, const void *data, TArray<uint8_t> *bloated);
void TrnTexMakeSolid(TrnTexEntry *entry);
// Chunks 1 and 2 of the stored form from a 9-level high tile.
bool TrnTexWriteLowTile(HRiff chunkFile, ImgBits highTile);
bool TrnTexWriteAverageColor(HRiff chunkFile, ImgBits highTile);
uint16_t TrnTexAverageColorOf(ImgBits highTile);
void TrnAtlasReset(TrnTexAtlas *atlas, uint32_t count);
void TrnAtlasAdd(TrnTexAtlas *atlas, TrnTexEntry *entry);
void TrnAtlasAdvance(TrnTexAtlas *atlas);

// ---------------------------------------------------------------------------
// Tile blending (trntexblend.cpp blend codes and layer choice, trntexblendlo.cpp,
// trntexblendhi.cpp).

inline constexpr uint32_t TRN_BLEND_CODES = CHUNK_SIZE * CHUNK_SIZE;
inline constexpr uint32_t TRN_LAYER_NONE = 0xFFFF0000;
// Layer codes: tile | (quadrant code) << 16; TRN_LAYER_NONE for no layer.
struct TrnCellLayers {
    uint32_t count;
    uint32_t code[3];
};
struct TrnTex;
void TrnTexSeedChunk(TrnTex *tex, const uint32_t chunk[2]);
void TrnTexComputeBlendCodes(TrnTex *tex, const CTerrain *terrain, const uint32_t chunk[2]);
// Phase 3 and 4 of the texture task: 0 without effect when the budget is
// short, else 1.
uint32_t TrnBlendLoStep(TrnTex *tex, CTerrain *terrain, TrnTextureTask *task, int32_t *budget);
uint32_t TrnBlendLoMips(TrnTex *tex, CTerrain *terrain, TrnTextureTask *task, int32_t *budget);
// Writes layer coordinates 0..2 of a full-detail cell's four vertices
// (top-left, top-right, bottom-left, bottom-right).
struct TrnDetailedVertex;
// Advances the texturing generator once (the cell's variant).
void TrnBlendHiCell(TrnTex *tex, const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t blendCode,
                    uint32_t variantOverride, TrnDetailedVertex vertices[4]);

// ---------------------------------------------------------------------------
// Texturing state (trntex.cpp). Built here as far as the import and the light
// maps need it.

inline constexpr uint32_t TRN_LIGHT_BUFFER_BYTES = 65536;
inline constexpr float TRN_DEFAULT_AMBIENT = 0.55f;
inline constexpr float TRN_DEFAULT_DIFFUSE = 0.7f;
inline constexpr float TRN_DEFAULT_SUN_ANGLE = 0.6981317f;  // 40 degrees

struct TrnTex {
    uint32_t m_displayMode = 0;
    uint32_t materialVariant = 0;
    HGrTexture m_overlayTexture = nullptr;
    HGrTexture highlightTexture = nullptr;
    uint32_t quality = 0;
    float ambient = 0;
    float diffuse = 0;
    uint32_t shadowColor = 0;  // RGB565 in both halves
    float sunAngle = 0;
    float lightDir[3] = {};  // (cos, 0, sin)
    TArray<uint16_t> tileColors;
    THashTable<TrnTexEntry, THashKeyStrI> entryHash{LIST_LINK_OFFSET(TrnTexEntry, hashLink)};
    TrnTexAtlas atlas;
    CRandom random;
    uint32_t blendChunk[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint8_t blendCodes[TRN_BLEND_CODES] = {};
    uint32_t chunkInWork[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint8_t shadowBitmap[TRN_SHADOW_BITMAP_BYTES] = {};
    uint8_t *lightBuffer = nullptr;  // TRN_LIGHT_BUFFER_BYTES
    ImgBits m_lightMap = nullptr;    // pending DXT5 light image
    ImgBits m_colorMap = nullptr;    // pending DXT1 colour image
    uint32_t programState[3] = {1, 1, 1};
    float normalScale = 1.0f;
    float shinyHeight = 0;
    HGrTexture shinyTexture = nullptr;
    float shinyScale = 0;
    float shinyStrength = 0;
};

void TrnTexInit(TrnTex *tex);
void TrnTexDestroy(TrnTex *tex);
void TrnTexDropPendingImages(TrnTex *tex);
void TrnTexSetAmbient(CTerrain *terrain, float ambient);
void TrnTexSetDiffuse(CTerrain *terrain, float diffuse);
void TrnTexSetSunAngle(CTerrain *terrain, float angle);
void TrnTexSetShadowColor565(CTerrain *terrain, uint16_t colour);
void TrnTexSetShadowColor(CTerrain *terrain, const uint8_t bgr[3]);
void TrnTexSetMaterialVariant(CTerrain *terrain, uint32_t variant);
void TrnTexSetQuality(TrnTex *tex, uint32_t quality);
// Stores the values; the shader constants follow once materials exist.
void TrnTexSetShininess(CTerrain *terrain, const char16_t *textureFile, float strength, float scale,
                        float normalScale, float height);
// names: `count` zero-terminated names back to back. False (logged, nothing
// loaded) for more tiles than the atlas holds (MAP_TILE_MAX_COUNT).
bool TrnTexSetTextures(CTerrain *terrain, uint32_t count, const char16_t *names);
// Display mode 0..4 and the texture of mode 1 (a duplicate is kept).
void TrnTexSetDisplayMode(CTerrain *terrain, uint32_t mode);
void TrnTexSetOverlay(CTerrain *terrain, HGrTexture overlay);
// Layer argument word of the tile and colour layers, by texture quality.
inline constexpr uint32_t TRN_LAYER_ARG_LOW = 0x180;
inline constexpr uint32_t TRN_LAYER_ARG_HIGH = 0x2180;
uint32_t TrnTexGetLayerArg();
// The RGB565 shadow colour of a colour (at most 15 % bright).
uint16_t TrnTexShadowColorFrom(const uint8_t bgr[3]);

// Light maps (trntexintensity.cpp, trntexshadow.cpp, trntexlight.cpp). The
// steps return 1 when done and 0 when the budget could not pay.
inline constexpr uint32_t TRN_SHADOW_VALUE = 0;
uint8_t TrnIntensityOf(float center, float left, float right, float up, float down, const float lightDir[3]);
// Appends the intensity sub-chunk payload for bloated heights (chunk order).
void TrnIntensityBuild(const uint32_t dims[2], const float lightDir[3], const float *heights, TArray<uint8_t> *out);
void TrnIntensityUpdateRect(CTerrain *terrain, const MapTileRect &rect);
uint8_t TrnIntensityDefault(const TrnTex *tex);
uint32_t TrnTexShadowStep(CTerrain *terrain, TrnTextureTask *task, uint32_t *budget);
uint32_t TrnTexLightStep(CTerrain *terrain, TrnTextureTask *task, uint32_t *budget);
// One DXT5 block of 16 light values (row by row) in the given colour word.
void TrnLightEncodeBlock(const uint8_t values[16], uint32_t shadowColor, uint8_t block[16]);

// ---------------------------------------------------------------------------
// Update manager (trnupdate.cpp, trnupdatepass.cpp): the window of live
// chunks around the camera and the budgeted passes that run their tasks.

inline constexpr uint32_t TRN_STAGING_VERTICES = 33 * 33;
inline constexpr uint32_t TRN_VERTEX_BYTES = 32;

struct TrnCoord {
    uint32_t x, y;
};
struct TrnSendEntry {
    uint32_t x, y, direction;
};

struct TrnUpdate {
    uint32_t generationInWork = 0;
    MapTileRect window{};
    uint32_t generation = 0;
    uint32_t motion = 3;
    uint32_t budget = 3;
    float camera[3] = {-50000.0f, 50000.0f, 0.0f};
    int32_t cameraChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t cameraCell[2] = {INT32_MIN, INT32_MIN};
    uint32_t flags = 0;
    uint32_t modelingIndex = 0, sendIndex = 0, triangulationIndex = 0;
    TArray<TrnCoord> installList{32};
    TArray<TrnCoord> modelingList{32};
    TArray<TrnSendEntry> sendLog{21};
    TArray<TrnCoord> triangulationList{32};
    uint8_t *stagingVertices = nullptr;  // TRN_STAGING_VERTICES × TRN_VERTEX_BYTES
    uint32_t stagedChunk[2] = {UINT32_MAX, UINT32_MAX};  // chunk the staging block holds
    uint8_t *detailedVertices = nullptr;
    uint32_t radius = 8;
    // Bands that left the window while a decimate task was half done: they
    // are released when it completes, so that its work is paid for out of
    // the passes rather than done at once by the camera update.
    MapTileRect pendingRelease[4]{};
    uint32_t pendingReleaseCount = 0;
};
enum : uint32_t {
    TRN_UPDATE_NEAR_CHANGED = 0x1,
    TRN_UPDATE_PAUSED = 0x2,
    TRN_UPDATE_DIRTY = 0x4,
    TRN_UPDATE_NO_PASS = 0x8,
};

void TrnUpdateInit(TrnUpdate *update);
void TrnUpdateFreeLists(TrnUpdate *update);
void TrnUpdateSetRadius(TrnUpdate *update, float units);
uint32_t TrnUpdateGetWindowScale();
// Runs the queued work at once (preference and texture-setting changes).
void TrnUpdateFinish(CTerrain *terrain);
void TrnUpdateRequeueRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags);
void TrnUpdateRefreshRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags);
// Queues full work for every chunk of rect (flags 0x1 fresh, 0x2 light).
void TrnUpdateQueueRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags);
// Runs passes until the chunk's level of detail has been evaluated and
// triangulated (the queries read its drawn boxes).
void TrnUpdateSettleChunk(CTerrain *terrain, TrnChunk *chunk, uint32_t allowance);
// The choices of TerrainSetBudget (0 to 2).
inline constexpr uint32_t TRN_BUDGETS = 3;
// One update pass; allowance in thousands of units, 0 for the frame's own.
void TrnUpdatePass(CTerrain *terrain, uint32_t allowance);
// One step of a pass: installs when the generation changed, then runs one
// step of the active task out of *units. False when the pass must end;
// *kind receives the kind that ran (TASK_NONE for none).
bool TrnUpdateStep(CTerrain *terrain, int32_t *units, uint32_t *kind);
// Releases the bands that left the window while the decimate task now
// completed was in work.
void TrnUpdateReleasePending(CTerrain *terrain);
// The chunk at (x, y) unless it has left the window and only waits for its
// release: queries and getters see no more than a released chunk.
TrnChunk *TrnUpdateLiveChunk(const CTerrain *terrain, uint32_t x, uint32_t y);
// A built chunk joins the install list once.
void TrnUpdateMarkInstall(TrnUpdate *update, TrnChunk *chunk);
// Queues the chunk's build, predecimation and texture tasks under the
// current generation.
void TrnUpdateQueueChunk(CTerrain *terrain, TrnChunk *chunk, uint32_t x, uint32_t y);
// The texture task (trntextask.cpp): one step of the head texture task. The
// material phase builds for a near chunk (500 units) or an ordinary one (by
// level); both return 0 without effect when the budget cannot pay.
uint32_t TrnTexTaskStep(CTerrain *terrain, int32_t *units);
TrnChunk *TrnTexTaskChunk(CTerrain *terrain, const TrnTextureTask *task);
uint32_t TrnTexBuildFullMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget);
uint32_t TrnTexBuildLowMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget);

// ---------------------------------------------------------------------------
// Chunk geometry (trngeo.cpp): the vertices of a chunk being built and the
// per-box roughness and peaks its level of detail reads.

inline constexpr uint32_t TRN_DETAILED_VERTICES = 4096;
inline constexpr uint32_t TRN_DETAILED_VERTEX_BYTES = 56;

// Position, normal, u, v; stored at the sample's progressive vertex number.
struct TrnVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(TrnVertex) == TRN_VERTEX_BYTES);
// Four per cell (top-left, top-right, bottom-left, bottom-right), cells row
// by row.
struct TrnDetailedVertex {
    float position[3];
    float normal[3];
    float layers[3][2];
    float chunkUv[2];
};
static_assert(sizeof(TrnDetailedVertex) == TRN_DETAILED_VERTEX_BYTES);

void TrnGeoStageVertices(TrnUpdate *update, const CTerrain *terrain, const TrnChunk *chunk);
// Computes the chunk's blend codes and draws the tile variants from the
// texturing generator.
void TrnGeoBuildDetailed(TrnUpdate *update, CTerrain *terrain, const TrnChunk *chunk);
void TrnGeoComputeErrors(TrnUpdate *update, const CTerrain *terrain, TrnChunk *chunk);
TrnChunk *TrnGeoComputePeaks(TrnUpdate *update, const CTerrain *terrain, TrnChunk *chunk);
// The (unnormalised) normal of sample (x, y): (∂x, ∂y, −2) over the two
// neighbours on each axis. `heights` is any height iterator of the terrain;
// it is moved.
void TrnGeoSampleNormal(const CTerrain *terrain, const uint32_t sample[2], MapGridIter *heights, MathVec3 *normal);

// ---------------------------------------------------------------------------
// Queries (trnquery.cpp, trngeoquery.cpp, trnline.cpp).

// Largest x0 and y0, smallest x1 and y1.
MapRect *TrnRectIntersect(MapRect *out, const MapRect &a, const MapRect &b);
// Process-wide scratch of the geometry and line queries.
void TrnGeomReleaseScratch();
void TrnLineReleaseScratch();

// ---------------------------------------------------------------------------
// Chunk level of detail (trnchunklod.cpp, trnchunktri.cpp): the camera
// distance picks how far each chunk's box quadtree is split, leaf boxes are
// stitched to finer neighbours, and forced splits pass between chunks so that
// no crack or T-junction appears.

// Distance level 0..3 for a camera {x, y}; 1: rebuild the chunk, 2: new
// texture, 0: nothing to do.
uint32_t TrnChunkUpdateDistanceLevel(TrnChunk *chunk, const CTerrain *terrain, const float camera[2]);
// Evaluates the boxes for a camera {x, y, z}; the chunk and the neighbours
// its change affects join the triangulation list.
void TrnChunkUpdateLod(TrnChunk *chunk, const float camera[3], TArray<TrnCoord> *triangulationList);
uint32_t TrnChunkTriangulate(TrnChunk *chunk, const uint32_t gridDims[2], TArray<TrnCoord> *triangulationList,
                             TArray<TrnSendEntry> *sendLog);
void TrnChunkRequestResend(TrnChunk *chunk, TArray<TrnSendEntry> *sendLog);
// Applies the chunk's forced splits for its neighbour in `direction`.
void TrnChunkSendSplits(TrnChunk *chunk, const uint32_t gridDims[2], TrnChunk *neighbour, uint32_t direction,
                        TArray<TrnSendEntry> *sendLog);
void TrnChunkBuildIndices(TrnChunk *chunk);
void TrnChunkInstallModel(TrnChunk *chunk, CTerrain *terrain);
void TrnChunkUpdateBorderModel(TrnChunk *chunk, CTerrain *terrain);
void TrnLodReleaseScratch();
// The reciprocal of the level-of-detail scale.
float TrnLodGetScaleInv();

// ---------------------------------------------------------------------------
// The terrain object.

struct CTerrain {
    int32_t type = TERRAIN_TYPE_CLIENT;
    uint32_t dims[2] = {};
    uint32_t gridDims[2] = {};
    uint32_t mapFlags = 0;
    MapRect worldRect{};
    TrnMap mapMgr;
    uint32_t debugView = 0;
    TrnChunkMgr chunks;
    TrnTaskQueue tasks;
    TrnTex tex;
    TrnUpdate update;
};

// Constructs a terrain of `dims` cells (the shared part of default creation
// and import); null when its grids cannot be allocated.
CTerrain *TrnTerrainConstruct(const uint32_t dims[2], uint32_t mapFlags, const MapRect &worldRect);
