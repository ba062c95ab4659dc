// Stand-ins of the map's element objects that other modules build (props,
// zones) until
// those land. Each records its calls (MapNbElemRecords) and keeps what a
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

struct CProps;
struct CZones;

// The word a stand-in element chunk begins with (the writer's chunks): the
// element id | 0x4E420000 ('NB'), then what each import reads.
inline constexpr uint32_t MAP_NB_CHUNK_TAG = 0x4E420000;

// inBloat: 0 when a map is loaded, 1 inside a bloat run.
CProps *PropsCreate(const MapRect &rect);
CProps *PropsImport(const MapRect &rect, uint32_t bytes, const void *data, const char16_t *deps, uint32_t inBloat);
uint32_t PropsBloat(uint32_t bytes, const void *data, const char16_t *deps, MsProgress *progress,
                    TArray<uint8_t> *dest);
void PropsDestroy(CProps *props);
void PropsSetActive(CProps *props, uint32_t active);
void PropsSetDetailLevel(uint32_t level);
void PropsUpdate(CProps *props, const MathVec3 &eye, const MathVec3 &target, float farDistance);
void PropsRenderGather(CProps *props, uint32_t pass, float elapsed, uint32_t updateCount, TArray<HGrModel> *models,
                       TArray<HGrModel> *extra);
uint32_t PropsGetCount(const CProps *props);
int32_t PropsFindById(const CProps *props, uint32_t id);
const char16_t *PropsGetModelName(const CProps *props, uint32_t index);
HModel PropsGetModel(const CProps *props, uint32_t index);  // a new handle or null
bool PropsQueryAltitude(const CProps *props, uint32_t index, uint32_t layer, const MathVec3 &point, float startHeight,
                        float *altitude);
bool PropsIntersectBounds(const CProps *props, uint32_t index, const MathVec3 &start, const MathVec3 &direction,
                          float *distance);
bool PropsIntersect(const CProps *props, uint32_t index, const MathVec3 &start, const MathVec3 &direction,
                    float *distance);
// One record per existing prop, in prop order (the sight build reads them).
struct PropsExportRecord {
    const char16_t *modelName;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    uint32_t id;  // 0xFFFFFFFF without an id
    uint32_t flags;
    uint32_t propIndex;
};
void PropsExport(const CProps *props, TArray<PropsExportRecord> *out);
bool PropsIntersectLayers(const CProps *props, const MathVec3 &start, const MathVec3 &direction, float *distance,
                          uint32_t *propIndex, uint32_t *layer);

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


// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbElemProp {
    uint32_t id = 0;
    std::u16string modelName;  // empty: no model
    HModel model = nullptr;    // the stand-in keeps one handle (closed on destroy)
    // A walkable layer: altitude of layer 1 (0: no layer), hit distance of
    // its ray test (+infinity: missed) and of the exact model test.
    float layerAltitude = 0;
    bool hasLayer = false;
    float layerHitDistance = 1e30f;
    float hitDistance = 1e30f;
    // What PropsExport gives of it.
    float position[3] = {0, 0, 0};
    float forward[3] = {0, 1, 0};
    float up[3] = {0, 0, 1};
    float scale = 1;
    uint32_t flags = 0;
};
struct MapNbElemSettings {
    std::vector<MapNbElemProp> props;  // what the next props create/import holds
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
using PropsEventProc = void (*)(uint32_t key, uint32_t event);
inline constexpr uint32_t PROPS_VIS_MODES = 7;

void PropsSetTexture(CProps *props, uint32_t index, uint32_t value);
void PropsPlaySequence(CProps *props, uint32_t index, uint32_t sequence, uint32_t flags);
void PropsSetColor(CProps *props, uint32_t index, uint32_t colour);
void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback);
uint32_t PropsCycleVisMode(CProps *props);

