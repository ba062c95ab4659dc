// Stand-ins of the map's element objects that other modules build (zones,
// sight, locations, cube map, occluders, map sound) until those land. Each records its calls (MapNbElemRecords) and keeps what a
// test gives it; imports take the chunks the map-file writer makes and
// refuse data that does not begin with their tag word.
#pragma once

#include "engine/map/mapapi.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MsProgress;
struct CTerrain;
struct CMapWater;
struct CEnvironment;
struct MapParams;
struct MapCollision;
HANDLE_DECLARE(HModel);

struct CLocations;
struct CProps;
struct CZones;
struct CSight;
struct CCubeMap;
struct COccluders;
struct CMapSound;

// The word a stand-in element chunk begins with (the writer's chunks): the
// element id | 0x4E420000 ('NB'), then what each import reads.
inline constexpr uint32_t MAP_NB_CHUNK_TAG = 0x4E420000;

CLocations *LocationsCreate();
CLocations *LocationsImport(uint32_t bytes, const void *data);
uint32_t LocationsBloat(uint32_t bytes, const void *data, TArray<uint8_t> *dest);
void LocationsDestroy(CLocations *locations);

#include "engine/map/props/prapi.h"

// What the map asks of its props beyond the props element's own operations
// (the cut-scene switch, team colours, event hooks): recorded here until the
// element offers them.
using PropsEventProc = void (*)(uint32_t key, uint32_t event);
void PropsSetActive(CProps *props, uint32_t active);
void PropsSetColor(CProps *props, uint32_t index, uint32_t colour);
void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback);

CZones *ZonesCreate(const MapRect &rect, uint32_t paramFlags);
CZones *ZonesImport(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data, const char16_t *deps);
uint32_t ZonesBloat(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data,
                    TArray<uint8_t> *dest);
void ZonesDestroy(CZones *zones);
void ZonesSetTerrain(CZones *zones, CTerrain *terrain);
void ZonesSetEnvironment(CZones *zones, CEnvironment *environment);
void ZonesSetActive(CZones *zones, uint32_t active);
void ZonesSetDetailLevel(uint32_t level);
void ZonesUpdate(CZones *zones, const MathVec3 &eye, const MathVec3 &target);
void ZonesRenderGather(CZones *zones, uint32_t pass, float elapsed, float wind, uint32_t updateCount,
                       TArray<HGrModel> *models);

CSight *SightCreate(const uint32_t masked[4], const MapParams *params);
CSight *SightImport(const uint32_t masked[4], const MapParams *params, uint32_t bytes, const void *data);
uint32_t SightBloat(const MapParams *params, uint32_t paramFlags, uint32_t bytes, const void *data, CProps *props,
                    CZones *zones, MsProgress *progress, TArray<uint8_t> *dest);
void SightDestroy(CSight *sight);
bool SightTest(const CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *distance,
               float limit);
void SightSetState(CSight *sight, uint32_t key, uint32_t state);

CCubeMap *CubeMapCreate();
CCubeMap *CubeMapImport(uint32_t bytes, const void *data, const char16_t *deps);
void CubeMapDestroy(CCubeMap *cubeMap);

COccluders *OccludersCreate();
COccluders *OccludersImport(uint32_t bytes, const void *data, const char16_t *deps);
void OccludersDestroy(COccluders *occluders);

CMapSound *MapSoundCreate(const MapRect &rect, CEnvironment *environment);
CMapSound *MapSoundImport(const MapRect &rect, uint32_t bytes, const void *data, const char16_t *deps);
void MapSoundDestroy(CMapSound *sound);
void MapSoundSetGroups(CMapSound *sound, uint32_t first, uint32_t second);

// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbElemSight {
    bool blocks = false;
    float distance = 0;  // as a fraction, when it blocks
};
struct MapNbElemSettings {
    MapNbElemSight sight;
    bool failImports = false;  // every import answers null
    bool record = true;
};
MapNbElemSettings &MapNbElemGetSettings();
// One line per call since the last reset: "PropsSetActive 0", ...
std::vector<std::string> MapNbElemRecords();
void MapNbElemReset();
// How many stand-in element objects are alive (tests check for leaks).
uint32_t MapNbElemLiveObjects();

// ---------------------------------------------------------------------------
// What the map's frame and its forwards call on the elements.

HANDLE_DECLARE(HGrTextureCube);
// Borrowed; with no entries a grey cube texture the cube map keeps.
HGrTextureCube CubeMapFindNearest(CCubeMap *cubeMap, const MathVec3 &point);
// Kind 1: a new handle to the first entry's texture when it is usable.
HGrTextureCube CubeMapGetTexture(CCubeMap *cubeMap, uint32_t kind);

inline constexpr uint32_t OCCLUDERS_MAX_PLANES = 6;
void OccludersGetClipPlanes(COccluders *occluders, const MathVec3 &eye, float (*planes)[4], uint32_t *count);
void OccludersRenderGather(COccluders *occluders, TArray<HGrModel> *models);
void OccludersToggleDebug();

void MapSoundUpdate(CMapSound *sound, const MathVec3 &target);

// Test controls of these: the cube map entries the next cube map holds and
// the clip planes the occluders give.
struct MapNbCubeEntry {
    MathVec3 position;
    HGrTextureCube texture;  // the test keeps its handle
    bool usable;
};
struct MapNbFrameSettings {
    std::vector<MapNbCubeEntry> cubeEntries;
    std::vector<std::array<float, 4>> clipPlanes;
};
MapNbFrameSettings &MapNbElemGetFrameSettings();
