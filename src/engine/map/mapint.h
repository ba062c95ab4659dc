// Inside the map: the record of one loaded map, the element table that
// drives loading, defaulting, bloating and destroying it, the map types'
// element lists, and the operations the map modules call on one another.
#pragma once

#include "base/rtl/rtlarray.h"
#include "engine/gr/grlight.h"
#include "engine/map/mapapi.h"
#include "engine/map/services/msprogress.h"

#include <cstdint>
#include <vector>

struct CTerrain;
struct CPath;
struct PathEngineWrapper;
struct CLocations;
struct CProps;
struct CZones;
struct CSight;
struct CCubeMaps;
struct COccluders;
struct CShore;
struct CMapSound;
struct CEnvironment;
struct CMapWater;
struct MapOverlay;

// ---------------------------------------------------------------------------
// Element kinds, map types and stages.

enum MapElement : uint32_t {
    MAP_ELEMENT_HEADER = 0,
    MAP_ELEMENT_EDITOR_OLD = 1,
    MAP_ELEMENT_TERRAIN = 2,
    MAP_ELEMENT_ZONES = 3,
    MAP_ELEMENT_PROPS = 4,
    MAP_ELEMENT_OBSOLETE_1 = 5,
    MAP_ELEMENT_WATER = 6,
    MAP_ELEMENT_MISSION = 7,
    MAP_ELEMENT_PATH = 8,
    MAP_ELEMENT_ENVIRONMENT = 9,
    MAP_ELEMENT_LOCATIONS = 10,
    MAP_ELEMENT_OBSOLETE_2 = 11,
    MAP_ELEMENT_PARAMS = 12,
    MAP_ELEMENT_EDITOR = 13,
    MAP_ELEMENT_COLLISION = 14,
    MAP_ELEMENT_LIGHT = 15,
    MAP_ELEMENT_SHORE = 16,
    MAP_ELEMENT_SIGHT = 17,
    MAP_ELEMENT_SOUND = 18,
    MAP_ELEMENT_CUBE_MAP = 19,
    MAP_ELEMENT_VIS_DATA = 20,
    MAP_ELEMENT_OCCLUDERS = 21,
    MAP_ELEMENT_PATH_ENGINE = 22,
    MAP_ELEMENT_COUNT = 23,
};

enum MapType : uint32_t {
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_EDIT_BLOATED = 3,
    MAP_TYPES = 4,
};

enum MapStage : uint32_t {
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOAT = 2,
    MAP_STAGES = 3,
};

// Chunk ids: element | 1 << 24 for a dependency chunk | stage << 28.
inline constexpr uint32_t TYPE_SHIFT = 24;  // bits 0-23: the element id
inline constexpr uint32_t MAP_CHUNK_STAGE_SHIFT = 28;
inline uint32_t MapChunkId(uint32_t element, uint32_t stage, bool dependencies) {
    return element | (dependencies ? 1u << TYPE_SHIFT : 0u) | stage << MAP_CHUNK_STAGE_SHIFT;
}

inline constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
inline constexpr uint32_t MAP_HEADER_VERSION = 3;
inline constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
inline constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;
inline constexpr uint32_t MAP_PATH_VERSION = 1;
inline constexpr uint32_t MAP_PATH_MAX = 260;  // names of 1..259 characters
inline constexpr float MAP_DEFAULT_DIMS = 6144.0f;
inline constexpr float MAP_CHUNK_DIMS = 3072.0f;

// ---------------------------------------------------------------------------
// Records of the map's own elements.

// Map parameters (36 bytes as in the chunk).
inline constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
inline constexpr uint8_t MAP_PARAMS_FORMAT = 2;
inline constexpr uint32_t MAP_PARAMS_FLAG_V3 = 0x20;
struct MapParams {
    float x0, y0, x1, y1;
    uint32_t flags;      // bits 24-31: parameters version
    uint32_t masked[4];  // unmasked in memory
};
// The map's world rectangle.
inline MapRect MapParamsRect(const MapParams &params) {
    return MapRect{params.x0, params.y0, params.x1, params.y1};
}
inline uint8_t MapParamsVersion(const MapParams &p) {
    return uint8_t(p.flags >> 24);
}

inline constexpr uint32_t MAP_MISSION_MAGIC = 0x40010020;
inline constexpr uint8_t MAP_MISSION_VERSION = 10;
struct MapMission {
    std::vector<MapStartPoint> points[MAP_MISSION_START_TYPES];
    MathVec3 eye;
    MathVec3 target;
};

inline constexpr uint32_t MAP_VISDATA_MAGIC = 0x44534956;  // "VISD"
struct MapVisData {
    uint32_t chunksX = 0, chunksY = 0;
    std::vector<uint8_t> heights;  // the height blob
};

inline constexpr uint32_t MAP_LIGHT_MAGIC = 0x4554494C;  // "LITE"
inline constexpr uint8_t MAP_LIGHT_VERSION = 2;
struct MapLightRecord {
    float x, y, z;
    uint8_t colour[3];
    float intensity;
    float nearRange, farRange;
};
struct MapLight {
    std::vector<MapLightRecord> records;
    std::vector<HGrLight> lights;
};

inline constexpr uint32_t MAP_COLLISION_MAGIC = 0xFA9A8550;
struct MapCollisionVertex {
    float x, y;
    uint32_t value;
};
struct MapCollisionShape {
    uint32_t index;
    uint32_t count;
    const MapCollisionVertex *first;
    uint32_t one;
};
struct MapCollision {
    std::vector<MapCollisionShape> shapes;
    std::vector<MapCollisionVertex> vertices;  // reserved once: shapes point into it
};

// Overlays of one map, newest first.
struct MapOverlayManager {
    double clock = 0;
    MapOverlay *head = nullptr;
    bool rebuildAll = false;
};

// ---------------------------------------------------------------------------
// The map record.

inline constexpr uint32_t MAP_RENDER_OVERLAYS = 0x1;
inline constexpr uint32_t MAP_RENDER_WATER_VISIBLE = 0x2;
inline constexpr uint32_t MAP_FRAME_UPDATED = 0x1;
inline constexpr uint32_t MAP_FRAME_PRESENTED = 0x2;

struct CMapData {
    uint32_t type = 0;
    MapParams params{};
    CLocations *locations = nullptr;
    MapMission mission{};
    CPath *path = nullptr;
    PathEngineWrapper *pathEngine = nullptr;
    CProps *props = nullptr;
    CSight *sight = nullptr;
    CTerrain *terrain = nullptr;
    MapCollision *collision = nullptr;
    uint32_t mapId = 0;
    uint32_t updateCount = 0;
    MathVec3 lastEye{}, lastTarget{}, lastView{};
    uint32_t cinematic = 0;
    uint32_t frameFlags = 0;
    CCubeMaps *cubeMap = nullptr;
    uint32_t overviewShown = 0;
    CEnvironment *environment = nullptr;
    MapLight *light = nullptr;
    MapOverlayManager overlays;
    uint32_t renderFlags = 0xFFFFFFFF;
    TArray<HGrModel> renderModels;
    COccluders *occluders = nullptr;
    CShore *shore = nullptr;
    CMapSound *sound = nullptr;
    MapVisData *visData = nullptr;
    CMapWater *water = nullptr;
    CZones *zones = nullptr;
};

// The working record of one bloat run; what it holds at the end is destroyed.
struct MapBloatState {
    MapParams params{};
    CProps *props = nullptr;
    CZones *zones = nullptr;
    CTerrain *terrain = nullptr;
    MapCollision *collision = nullptr;
};

// ---------------------------------------------------------------------------
// The element table (mapdata.cpp).

// deps: a list of zero-terminated names ended by an empty one, or null.
// A default fails (0) only when the map's own data leave none possible.
using MapCreateDefaultProc = uint32_t (*)(const MathVec2 &dims, uint32_t type, uint32_t stage,
                                          MsProgress *progress, CMapData *map);
using MapDestroyProc = void (*)(uint32_t stage, CMapData *map);
using MapLoadProc = uint32_t (*)(uint32_t stage, const char16_t *fileName, uint32_t type, uint32_t bytes,
                                 const void *data, const char16_t *deps, MsProgress *progress, CMapData *map);
using MapBloatProc = uint32_t (*)(uint32_t target, uint32_t type, uint32_t bytes, const void *data,
                                  const char16_t *deps, MapBloatState *state, MsProgress *progress,
                                  TArray<uint8_t> *dest);

struct MapChunkInfo {
    MapCreateDefaultProc createDefault;
    MapDestroyProc destroy;
    MapLoadProc load;
    MapBloatProc bloat;
    const char16_t *name;
};

inline constexpr uint32_t MAP_TYPE_ELEMENT_NO_DEPS = 0x1;
struct MapTypeElement {
    uint32_t element;
    uint32_t flags;
};
struct MapTypeInfo {
    uint32_t count;
    const MapTypeElement *elements;
    uint32_t stage;
    uint8_t fileType;
};

const MapChunkInfo &MapGetChunkInfo(uint32_t element);
const MapTypeInfo &MapGetTypeInfo(uint32_t type);
const char16_t *MapStageText(uint32_t stage);  // "Raw", "Stripped", "Bloated"

CMapData *MapDataAlloc(uint32_t type);  // allocated and initialised
// The prop and its walkable layer (counted from 0) that a path plane stands
// for; false for the ground and for a plane or prop the map does not have
// (the path data come from the file and are not trusted to match the props).
bool MapGetPlaneProp(const CMapData *map, uint32_t plane, uint32_t *propIndex, uint32_t *layer);
void MapDataInit(CMapData *map);
void MapDataFree(CMapData *map);

// ---------------------------------------------------------------------------
// Loading and bloating (mapfile.cpp).

CMapData *MapDataCreateDefault(uint32_t type, const MathVec2 &dims, MsProgress *progress);
CMapData *MapDataLoad(uint32_t type, const char16_t *fileName, uint32_t bytes, const void *data,
                      MsProgress *progress);
// mapper: replaces a dependency name (into buffer, at most size characters).
using MapNameMapper = const char16_t *(*)(const char16_t *name, uint32_t size, char16_t *buffer, uint32_t user);
uint32_t MapDataBloat(const char16_t *fileName, uint32_t bytes, const void *data, uint32_t type, uint32_t target,
                      MsProgress *progress, TArray<uint8_t> *dest, MapNameMapper mapper, uint32_t mapperUser);
void MapDataDestroy(CMapData *map);
// Appends the names, each with its zero, to list.
uint32_t MapPath(uint32_t bytes, const void *data, std::vector<char16_t> *list);
// names: zero-terminated names ended by an empty one.
void MapPathWrite(const char16_t *names, TArray<uint8_t> *dest);
bool MapPathNameValid(const char16_t *name);
// "Map '%s' %s chunk '%s %s %s'".
void MapDataLogChunkError(uint32_t severity, const char16_t *fileName, const char *what, const char16_t *element,
                          uint32_t stage, uint32_t kind);

// ---------------------------------------------------------------------------
// The current map (mapcurrent.cpp).

CMapData *MapGetCurrent();  // null when none
CMapData *MapFileLoad(const char16_t *fileName, uint32_t type, MsProgress *progress);
uint32_t MapFileRebloat(uint32_t fileId, uint32_t type, uint32_t bytes, const void *data, TArray<uint8_t> *dest,
                        MsProgress *progress);

// ---------------------------------------------------------------------------
// Parameters and mission (mapparams.cpp, mapmission.cpp).

void MapParamsCreateDefault(MapParams *params, const MathVec2 &dims);
bool MapParamsRead(MapParams *params, const char16_t *fileName, uint32_t bytes, const void *data);
void MapMissionCreateDefault(MapMission *mission);
bool MapMissionRead(MapMission *mission, uint32_t bytes, const void *data);
void MapMissionGetView(const MapMission *mission, MathVec3 *eye, MathVec3 *target);
const MapStartPoint *MapMissionGetStartPoint(const MapMission *mission, uint32_t kind, uint32_t n);
uint32_t MapMissionGetStartPointCount(const MapMission *mission, uint32_t kind);

// ---------------------------------------------------------------------------
// Vis data, light and collision (mapvisdata.cpp, maplight.cpp,
// collision/mapcollision.cpp).

MapVisData *MapVisDataImport(const MapRect &rect, uint32_t bytes, const void *data);
// blocks: the chunk's 16 × 16 block entries {top, solid}; tops are lowered
// (raised in the world) by the chunk's codes.
struct MapVisBlock {
    float top, solid;
};
void MapVisDataApply(const MapVisData *visData, uint32_t cx, uint32_t cy, MapVisBlock blocks[256]);
void MapVisDataFree(MapVisData *visData);
MapLight *MapLightCreate();
bool MapLightLoad(MapLight *light, uint32_t bytes, const void *data);
void MapLightFree(MapLight *light);
MapCollision *MapCollisionCreate();
MapCollision *MapCollisionImport(uint32_t bytes, const void *data, bool parse);
void MapCollisionFree(MapCollision *collision);

// ---------------------------------------------------------------------------
// Overlays (mapoverlay.cpp).

void MapOverlayManagerInit(MapOverlayManager *manager);
// Asserts that every overlay handle was closed.
void MapOverlayManagerDestroy(MapOverlayManager *manager);
void MapOverlayInvalidateAll(CMapData *map);
// Animates and appends the overlays' models (the scene calls this).
void MapOverlayRender(CMapData *map, float elapsedSeconds, TArray<HGrModel> *models);

// ---------------------------------------------------------------------------
// The map's frame (mapframe.cpp).

// Fills dest (destW × destH RGB565, power-of-two sides, at least the source's
// size) from one coverage byte per tile: red 15 where covered, averaged over
// the source area each texel spans.
void MapScaleCoverage(uint16_t *dest, uint32_t destW, uint32_t destH, const uint8_t *src, uint32_t srcW,
                      uint32_t srcH);
