// The zones' records: definitions and their entries, the model and
// ground-cover texture table, and the zone list with each zone's edge BSP and
// coverage bitmap. The zone map and the population build on these.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlpool.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/partition.h"
#include "engine/model/mdlapi.h"

#include <cstdint>
#include <unordered_set>

struct CTerrain;
struct CEnvironment;

// ---------------------------------------------------------------------------
// Levels of the zone map: cell size 96 << L, reach, window margin.

inline constexpr uint32_t ZONE_LEVEL_COUNT = 5;
inline constexpr uint32_t SLOTS_PER_CHUNK = 5;
inline constexpr uint32_t ZONE_CELL_SIZE_0 = 96;
inline constexpr uint32_t ZONE_LEVEL_REACH[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
inline constexpr uint32_t ZONE_LEVEL_MARGIN[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Level 0's reach when the density setting is 2 or more.
inline constexpr uint32_t ZONE_LEVEL0_REACH_DENSE = 3840;

inline uint32_t ZoneLevelCellSize(uint32_t level) {
    return ZONE_CELL_SIZE_0 << level;
}
// The reach product R for density setting density (0 taken as 1).
inline uint32_t ZoneLevelReach(uint32_t level, uint32_t density) {
    if (!density)
        density = 1;
    if (level == 0 && density >= 2)
        return density * ZONE_LEVEL0_REACH_DENSE;
    return density * ZONE_LEVEL_REACH[level];
}
// Half the side of the level's grid, in cells.
inline uint32_t ZoneLevelHalfSize(uint32_t level, uint32_t density) {
    return ZoneLevelReach(level, density) / ZoneLevelCellSize(level) + ZONE_LEVEL_MARGIN[level];
}

// One placed item of a cell. Levels 1-4 hold a model, level 0 the 1-based
// index of its ground-cover texture (0: none).
struct ZoneDefEntry;
struct ZoneProp {
    HModel model;
    uint32_t texture;
    uint8_t level;
    uint8_t modelIndex;  // within the entry, < 256
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    float occlusionTimer;  // seconds; 1.5 when placed
    float opacity;         // 0..1
    const ZoneDefEntry *entry;
    int32_t animStamp;  // frame of the last animation step, -1 when placed
};

// A model prop as the path and sight builds take it.
struct ZonePlacement {
    const char16_t *modelName;  // held by the definition
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    float radius;  // scale × the model's radius
    float scale;
};

// Cell word: first record index, slot mask, prop count.
inline constexpr uint32_t ZONE_CELL_INDEX_MASK = 0x00FFFFFF;
inline constexpr uint32_t ZONE_CELL_SLOT_SHIFT = 24;
inline constexpr uint32_t ZONE_CELL_COUNT_SHIFT = 29;

// Ground-cover texture size class k (0..16): (8 << ((k + 1) / 2)) × (8 << (k / 2)).
inline constexpr uint32_t ZONE_TEX_CLASS_COUNT = 17;
inline uint32_t ZoneTexClassWidth(uint32_t k) {
    return 8u << ((k + 1) / 2);
}
inline uint32_t ZoneTexClassHeight(uint32_t k) {
    return 8u << (k / 2);
}

// ---------------------------------------------------------------------------
// Definitions.

struct ZoneModelInfo;

struct ZoneDefEntry {
    uint32_t level;      // 0..4, from the spacing
    uint32_t fadeClass;  // as stored; 0, 1, 2 pick the reduction, others act as 1
    float fadeStart;
    float spacing;
    float clearance;
    float density;
    float scale;  // 0..0.5
    uint32_t pattern;
    uint32_t modelCount;
    // Slices of the definition's block, modelCount long each.
    float *thresholds;  // cumulative, ascending
    uint32_t *flags;
    const char16_t **names;
    const ZoneModelInfo **models;  // resolved on first placement
    float *fades;                  // filled on first placement
};

struct ZoneDef : THashKeyStrI {  // the key is the name; definitions from map data have none
    THashLink hashLink;
    char16_t *name;  // StrDup copy or null
    uint32_t id;
    uint32_t refCount;
    uint32_t entryCount;
    char16_t *nameStorage;  // inside the block, or null
    ZoneDefEntry *entries;
    uint32_t modelCount;  // the sum of the entries' model counts
};

// Ids from data beyond this are refused: the id array grows to the id.
inline constexpr uint32_t ZONE_DEF_ID_LIMIT = 0x10000;

struct ZoneDefs {
    TArray<ZoneDef *> m_defArray{64};  // by id; slot 0 stays null
    THashTable<ZoneDef, THashKeyStrI> m_nameHash{LIST_LINK_OFFSET(ZoneDef, hashLink)};
    TArray<uint32_t> m_freeIds{64};
    uint32_t m_counter = 0;
    uint32_t m_density = 1;  // the zone map's density setting, for fade starts
};

// The per-entry inputs of ZoneDefCreate; the model arrays are M long, M the
// sum of modelCount[]; names is M consecutive zero-terminated strings.
struct ZoneDefDesc {
    uint32_t id;  // 0 asks for a fresh one
    const char16_t *name;
    uint32_t entryCount;
    const uint32_t *fadeClass;
    const float *spacing;
    const float *clearance;
    const float *density;
    const float *scale;
    const uint8_t *pattern;
    const uint32_t *modelCount;
    const float *thresholds;
    const char16_t *names;
    const uint32_t *flags;
};

void ZoneDefsInit(ZoneDefs *defs, uint32_t density);
void ZoneDefsDestroy(ZoneDefs *defs);
// Null, with a log line, for an id in use or too large, or a scale variation
// outside 0..0.5.
ZoneDef *ZoneDefCreate(ZoneDefs *defs, const ZoneDefDesc &desc);
void ZoneDefAddRef(ZoneDef *def);
void ZoneDefRelease(ZoneDef *def);
void ZoneDefsPurge(ZoneDefs *defs);
// Null for id 0 or an id with no definition.
ZoneDef *ZoneDefsFind(const ZoneDefs *defs, uint32_t id);
// Distinct (case-insensitive, first kept) names of every level-0 entry's models.
void ZoneDefsCollectTextureNames(const ZoneDefs *defs, bool referencedOnly, TArray<const char16_t *> *out);
uint32_t ZoneDefLevelFromSpacing(float spacing);
float ZoneDefFadeStart(uint32_t level, uint32_t fadeClass, uint32_t density);

// ---------------------------------------------------------------------------
// Model and ground-cover texture table.

struct ZoneTexName : THashKeyStrI {
    THashLink hashLink;
    char16_t *name;
    uint32_t index;  // 1-based, in insertion order
    uint32_t width, height;
};

struct ZoneModelInfo : THashKeyStrI {
    THashLink hashLink;
    char16_t *name;
    float radius;
    float height;
    float farDist;
    uint32_t fadeExempt;
};

inline constexpr float ZONE_MODEL_FAR_DEFAULT = 3000.0f;
inline constexpr float ZONE_MODEL_FAR_LIMIT = 16000.0f;

struct ZoneModels {
    TArray<ModelLayerRecord> m_layers;
    THashTable<ZoneTexName, THashKeyStrI> m_texHash{LIST_LINK_OFFSET(ZoneTexName, hashLink)};
    THashTable<ZoneModelInfo, THashKeyStrI> m_modelHash{LIST_LINK_OFFSET(ZoneModelInfo, hashLink)};
};

struct ZoneTexSize {
    uint32_t width, height;
};

void ZoneModelsInit(ZoneModels *table);
void ZoneModelsDestroy(ZoneModels *table);
void ZoneModelsSetTextures(ZoneModels *table, uint32_t count, const char16_t *const names[], const ZoneTexSize sizes[]);
// False (sizes of the missing names zero) when a name is not in the table.
bool ZoneModelsGetTextureSizes(const ZoneModels *table, uint32_t count, const char16_t *const names[],
                               ZoneTexSize sizesOut[]);
ZoneTexName *ZoneModelsFindTexture(const ZoneModels *table, const char16_t *name);
// The node of name, made from its model file on first use; null only when
// memory runs out.
ZoneModelInfo *ZoneModelsGetModel(ZoneModels *table, const char16_t *name);
// Radius, height, far distance and the fade-exempt flag from a model file's
// flags word and layer records (the last walkable layer sets the distance).
void ZoneModelInfoFromLayers(ZoneModelInfo *info, uint32_t fileFlags, const ModelLayerRecord *layers,
                             uint32_t count);

// ---------------------------------------------------------------------------
// Zones, their edge BSPs and coverage bitmaps.

inline constexpr float ZONE_SQUARE_SIZE = 192.0f;
inline constexpr uint32_t ZONE_VERTEX_LIMIT = 100;  // the most a zone may have
inline constexpr uint32_t ZONE_COVERAGE_COMPUTE = 0xFFFFFFFF;
// Coverage values of a square.
inline constexpr uint32_t ZONE_COVER_OUTSIDE = 0;
inline constexpr uint32_t ZONE_COVER_EDGE = 1;
inline constexpr uint32_t ZONE_COVER_INSIDE = 3;

struct ZoneBspNode {
    float x, y, dx, dy;  // the edge piece (x, y) → (x + dx, y + dy)
    int32_t front, back;  // -1: leaf (front inside, back outside)
};

struct ZoneBspWork {
    int32_t node;
    float x, y, dx, dy;
};

struct ZoneBox {
    int32_t x0, y0, x1, y1;
};

struct IZones {
    struct Zone {
        uint32_t coverageOffset;
        ZoneBox box;  // 192-unit squares; x1 - x0 a multiple of 4
        int32_t bspRoot;
        ZoneDef *def;
        PartitionEntry partition;
        uint32_t queryStamp;
        uint32_t seed;
        float refHeight;
        uint32_t vertexCount;
        uint32_t firstVertex;
    };
};

struct ZoneRect {
    float x0, y0, x1, y1;
};

// One definition entry of a zone offered to a cell.
struct ZoneLayer {
    IZones::Zone *zone;
    const ZoneDefEntry *entry;
    uint32_t coverage;  // ZONE_COVER_EDGE or ZONE_COVER_INSIDE
};

// What the population reaches outside the zone list: the zone map's cells
// and the terrain. Tile ranges are half-open {x0, y0, x1, y1}, columns from
// the world's west edge, rows from its north edge.
struct ZonePopHost {
    void *ctx;
    // Props of a stored cell in record order, null when it holds none.
    const ZoneProp *(*readCell)(void *ctx, uint32_t level, int32_t x, int32_t y, uint32_t *count,
                                uint32_t *slotMask);
    void (*storeCell)(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                      uint32_t slotMask);
    float (*altitude)(void *ctx, float x, float y);
    MathVec3 (*normal)(void *ctx, float x, float y);
    // OR and AND of the surface codes of the tiles in range.
    void (*tileSurfaces)(void *ctx, const int32_t range[4], uint32_t *anyBits, uint32_t *allBits);
    // Lowest and highest height sample under the tiles in range.
    void (*heightRange)(void *ctx, const int32_t range[4], float *minHeight, float *maxHeight);
    bool (*pointLit)(void *ctx, float x, float y);
    // Levels 1-4 when not collecting; null makes no models.
    HModel (*createModel)(void *ctx, const char16_t *name, const ZoneProp &prop, float scale, float visibleDistance,
                          bool lit);
    // Opacity of a freshly placed level 1-4 prop; null gives 1.
    float (*initialOpacity)(void *ctx, const ZoneProp &prop, float far);
};

struct ZoneList {
    TArray<uint8_t> m_coverage{256};
    TArray<ZoneBspNode> m_nodes{10};
    CEnvironment *m_environment = nullptr;
    IPartition m_partition;
    bool m_partitioned = false;
    TArray<uint32_t> m_queryStack{64};
    TArray<ZoneBspWork> m_buildStack{12};
    SparePool m_zonePool{};
    CTerrain *m_terrain = nullptr;
    TArray<MathVec2> m_vertices{32};
    TArray<IZones::Zone *> m_zones{64};
    ZoneRect m_world{};
    ZoneDefs *m_defs = nullptr;
    // Population.
    const ZonePopHost *m_host = nullptr;
    ZoneModels *m_models = nullptr;
    TArray<IZones::Zone *> m_reusableZoneArray{16};
    TArray<ZoneLayer> m_reusableLayerArray{16};
    TArray<ZonePlacement> *m_placements = nullptr;  // null when not collecting
    bool m_skipEmpty = false;
    std::unordered_set<uint64_t> m_collectedChunks;  // level, cell x, cell y
    TArray<const ZoneDef *> m_badDefsLogged{8};
    CRandom m_random;
};

void ZoneListInit(ZoneList *list, ZoneDefs *defs, const ZoneRect &world, bool withLevels);
void ZoneListDestroy(ZoneList *list);
// Null, with a log line, for fewer than 3 or more than ZONE_VERTEX_LIMIT
// vertices, a vertex that is not finite, or a definition id with no
// definition. coverageOffset ZONE_COVERAGE_COMPUTE builds the bitmap; any
// other value keeps the given offset and box (the caller checks them).
IZones::Zone *ZoneAdd(ZoneList *list, uint32_t defId, uint32_t vertexCount, const MathVec2 *vertices, uint32_t seed,
                      float refHeight, uint32_t coverageOffset, const ZoneBox &box);
// The zone's BSP from its vertices (at least 3, at most ZONE_VERTEX_LIMIT).
void ZoneBuildBsp(ZoneList *list, IZones::Zone *zone);
void ZoneInsertPartition(ZoneList *list, IZones::Zone *zone);
void ZoneListClear(ZoneList *list);
void ZoneListCompact(ZoneList *list);
void ZoneSetCoverageBytes(ZoneList *list, uint32_t bytes, const uint8_t *data);
const uint8_t *ZoneGetCoverageBytes(const ZoneList *list, uint32_t *bytes);
const MathVec2 *ZoneGetVertices(const ZoneList *list, uint32_t *count);
ZoneRect ZoneBounds(uint32_t vertexCount, const MathVec2 *vertices);
// Coverage value (ZONE_COVER_*) of square (sx, sy); outside the box 0.
uint32_t ZoneGetCoverage(const ZoneList *list, const IZones::Zone *zone, int32_t sx, int32_t sy);

bool ZoneContainsPoint(const ZoneList *list, const IZones::Zone *zone, const MathVec2 &p);
bool ZoneContainsDisc(ZoneList *list, const IZones::Zone *zone, const MathVec2 &p, float r);
struct ZoneSegmentResult {
    bool anyInside;
    bool allInside;
};
// The segment from p to p + d.
ZoneSegmentResult ZoneSegmentTest(ZoneList *list, const IZones::Zone *zone, const MathVec2 &p, const MathVec2 &d);

// ---------------------------------------------------------------------------
// Population of one zone-map cell.

inline constexpr uint32_t ZONE_MODEL_NO_HEIGHT_TEST = 0x1;
inline constexpr uint32_t ZONE_MODEL_NOT_COLLECTED = 0x2;
inline constexpr uint32_t ZONE_MODEL_FOLLOW_NORMAL = 0x4;
inline constexpr uint32_t ZONE_MODEL_STEEP = 0x8;
inline constexpr uint32_t ZONE_MODEL_GENTLE = 0x10;
inline constexpr uint32_t ZONE_MODEL_HALF_NORMAL = 0x20;
inline constexpr uint32_t ZONE_MODEL_AT_REF_HEIGHT = 0x40;
inline constexpr uint32_t ZONE_MODEL_ABOVE_REF = 0x80;
inline constexpr uint32_t ZONE_MODEL_ABOVE_REF_120 = 0x100;
inline constexpr uint32_t ZONE_MODEL_ALLOW_SURFACE_2 = 0x200;
inline constexpr uint32_t ZONE_MODEL_NEED_SURFACE_40 = 0x400;
inline constexpr uint32_t ZONE_MODEL_SCALE_ONE_SIDED = 0x800;

inline constexpr float ZONE_SLOT_OFFSET[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

// Terrain test results.
inline constexpr uint32_t ZONE_TERRAIN_LIT = 0x1;
inline constexpr uint32_t ZONE_TERRAIN_REJECT = 0x2;

// The population reads the list's host; models, the table level 1-4 props
// resolve their names in.
void ZonePopSetHost(ZoneList *list, const ZonePopHost *host, ZoneModels *models);
void ZonePopulateCell(ZoneList *list, uint32_t level, int32_t x, int32_t y);
// Null ends the collection and forgets the collected cells.
void ZonePopSetCollect(ZoneList *list, TArray<ZonePlacement> *placements, bool skipEmpty);
// The level's grid bounds in cells: the world rectangle over the cell size, rounded.
ZoneBox ZoneLevelBounds(const ZoneList *list, uint32_t level);
uint32_t ZoneCellCoverage(const ZoneList *list, const IZones::Zone *zone, uint32_t level, int32_t x, int32_t y);
float ZoneNoise(const MathVec2 &p, float f);
bool ZoneCoarserClearance(const ZoneList *list, const MathVec2 &p, float r, uint32_t level, int32_t x, int32_t y);
// ZONE_TERRAIN_* bits; normal gets the terrain normal when a slope test ran, else zero.
uint32_t ZoneTerrainTest(const ZoneList *list, const MathVec2 &p, float r, float refHeight, uint32_t flags,
                         MathVec3 *normal);
void ZoneOrientProp(const MathVec3 &n, uint32_t flags, float heading, MathVec3 *forward, MathVec3 *up);

// ---------------------------------------------------------------------------
// The zone map: five level grids of placed props around the viewer.

// A level's grid: a torus of cell words, so the window scrolls without
// moving data.
struct ZoneLevelGrid {
    ZoneBox window;  // half-open cells; all 0 when empty
    ZoneBox bounds;  // world rectangle / cell size, rounded
    TArray<uint32_t> cells;
    uint32_t width, height;  // both 2n
    int32_t originX, originY;
    int32_t offsetX, offsetY;
};

// One ground-cover texture of the cluster atlas; entry 0 stands for none.
struct ZoneTexEntry {
    HGrGeoset geoset;
    float u[3];  // su, 0, uOff
    float v[3];  // 0, sv, vOff
    uint32_t clusterFlags;  // bit 0: second program, alpha variant
};

inline constexpr uint8_t CLUSTER_FLAG_PROGRAM = 0x1;
inline constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x2;

// The level-0 sprites of one 4 × 4 block of cells, drawn as one model.
struct ZoneCluster {
    float x, y;  // centre
    float z;
    float lightU, lightV;  // light-map offsets
    HGrModel model;
    uint8_t opacity;
    uint8_t flags;
};

inline constexpr uint32_t ZONE_PROP_POOL_STEP = 8192;

struct CZoneMap {
    ZoneRect world;
    uint32_t mapFlags;  // bit 0x20 picks the variant cluster materials
    ZoneLevelGrid levels[ZONE_LEVEL_COUNT];
    MathVec3 camera;
    MathVec3 target;
    MathVec3 direction;  // unit, camera to target
    float distance;
    TArray<ZoneProp> pools[SLOTS_PER_CHUNK];  // pool k - 1 holds runs of k
    int32_t freeHeads[SLOTS_PER_CHUNK];
    uint32_t m_propsInvalid;
    uint32_t occlusionSuspended;  // 1: the occlusion fade is off
    uint32_t density;
    float phase;  // animation, [0, 2π)
    uint32_t shaderFlags;  // bit 0 untested, bit 1 programs validated
    TArray<ZoneTexEntry> texTable{8};
    TArray<ZoneCluster> clusters;
    int32_t afsRegister;  // -1 until looked up
    HGrTexture atlas;
    TArray<ZoneProp *> visibleProps[2]{TArray<ZoneProp *>(64), TArray<ZoneProp *>(64)};
    TArray<ZoneCluster *> visibleClusters[2]{TArray<ZoneCluster *>(64), TArray<ZoneCluster *>(64)};
    // Terrain services for the population and the clusters' light maps.
    ZonePopHost host;
    int32_t cameraTileX, cameraTileY;  // visibility tile of the last gather
};

// The map's zones element.
struct CZones {
    ZoneDefs defs;
    ZoneModels models;
    CZoneMap map;
    ZoneList list;
};

// Makes the definitions, model table, zone map (with its level grids when
// withLevels) and zone list over rect; the map flags go to the zone map.
CZones *ZonesNew(const ZoneRect &rect, uint32_t mapFlags, bool withLevels);
// After a successful import: the texture table and atlas, then every level
// window refilled.
void ZonesFinishLoad(CZones *zones);

// Cells of the zone map; null with count 0 for an empty cell or one outside
// the level's window.
const ZoneProp *ZoneMapReadCell(const CZoneMap *map, uint32_t level, int32_t x, int32_t y, uint32_t *count,
                                uint32_t *slotMask);
// The cluster record of the level-0 block holding cell (x, y) of the window.
ZoneCluster *ZoneMapClusterAt(CZoneMap *map, int32_t x, int32_t y);

// The zone map's own steps (the entry points run them; tests reach them).

// Distance at which a level's props have faded out: S × (n − 1).
float ZoneLevelFar(uint32_t level, uint32_t density);
void ZoneMapInit(CZoneMap *map, const ZoneRect &rect, uint32_t mapFlags, uint32_t density, bool withLevels);
void ZoneMapDestroy(CZoneMap *map);
// Fills the map's host from the zones' terrain and hands it to the population.
void ZoneHostInit(CZones *zones);
void ZoneMapStoreCell(CZoneMap *map, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                      uint32_t slotMask);
void ZoneMapScroll(CZones *zones, uint32_t level, int32_t cx, int32_t cy);
void ZoneMapFill(CZones *zones, uint32_t level, const ZoneBox &rect);
void ZoneMapClear(CZones *zones, uint32_t level, const ZoneBox &rect);
void ZoneMapUpdateView(CZones *zones, const MathVec3 &camera, const MathVec3 &target);
void ZoneMapDraw(CZones *zones, uint32_t pass, float elapsed, float rate, uint32_t frameStamp,
                 TArray<HGrModel> *renderList);
void ZoneMapCollect(CZones *zones, uint32_t minLevel, bool skipEmpty, TArray<ZonePlacement> *placements);
// Opacity of a level 1-4 prop when placed: 0 from the level's far distance
// on, 1 within the entry's fade start, linear between.
float ZoneMapPlacedOpacity(const CZoneMap *map, const ZoneProp &prop);
// One frame of the occlusion fade of a prop within its fade start.
void ZoneMapFadeOccluded(ZoneProp *prop, float dt, bool occluding);
// The time a drawn prop's model advances by: 0 when it already advanced in
// this frame, else elapsed × the next of four speed factors (counter starts
// at the frame stamp each pass).
float ZoneMapAnimTime(const ZoneProp &prop, uint32_t frameStamp, float elapsed, uint32_t *counter);
// Zones objects alive (leak checks).
uint32_t ZonesLiveCount();

// ---------------------------------------------------------------------------
// Ground-cover clusters and the texture atlas.

void ZoneTexTableBuild(CZones *zones);
// Block [x0, x0 + 4) × [y0, y0 + 4) of level-0 cells.
void ZoneClusterBuild(CZones *zones, int32_t x0, int32_t y0, ZoneCluster *cluster);
void ZoneClusterClear(ZoneCluster *cluster);
void ZoneClusterUpdateOpacity(const CZoneMap *map, ZoneCluster *cluster);
void ZoneClusterSetTexTransform(ZoneCluster *cluster);
void ZoneClustersRelease(CZoneMap *map);
// Positions of the textures in the atlas; the atlas's size.
ZoneTexSize ZoneTexAtlasLayout(uint32_t count, const ZoneTexSize sizes[], ZoneTexSize positionsOut[]);
// Where clusters take their light maps: the current map's terrain
// (MapGetTerrainLightTexture) unless set; null restores that.
using ZoneLightSource = HGrTexture (*)(const uint32_t cell[2]);
void ZoneClusterSetLightSource(ZoneLightSource source);
