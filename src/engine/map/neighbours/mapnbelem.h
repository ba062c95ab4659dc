// Stand-ins of the map's element objects that other modules build (zones,
// and what the map asks of its props beyond the props element) until those
// land. Each records its calls (MapNbElemRecords) and keeps what a test gives
// it; imports take the chunks the map-file writer makes and refuse data that
// does not begin with their tag word.
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"

#include <cstdint>
#include <string>
#include <vector>

struct CTerrain;
struct CEnvironment;
struct CZones;

// The word a stand-in element chunk begins with (the writer's chunks): the
// element id | 0x4E420000 ('NB'), then what each import reads.
inline constexpr uint32_t MAP_NB_CHUNK_TAG = 0x4E420000;

// What the map asks of its props beyond the props element's own operations
// (the cut-scene switch, team colours, event hooks): recorded here until the
// element offers them.
using PropsEventProc = void (*)(uint32_t key, uint32_t event);
void PropsSetActive(CProps *props, uint32_t active);
void PropsSetColor(CProps *props, uint32_t index, uint32_t colour);
void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback);

CZones *ZonesCreate(const MapRect &rect, uint32_t paramFlags);
// The element's own import, bloat and destroy (zones/znapi.h) read real
// zones data; the map's stand-in objects go through these until it takes them.
CZones *MapNbZonesImport(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data,
                         const char16_t *deps);
uint32_t MapNbZonesBloat(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data,
                         TArray<uint8_t> *dest);
void MapNbZonesDestroy(CZones *zones);
void ZonesSetTerrain(CZones *zones, CTerrain *terrain);
void ZonesSetEnvironment(CZones *zones, CEnvironment *environment);
void ZonesSetActive(CZones *zones, uint32_t active);
void ZonesSetDetailLevel(uint32_t level);
void ZonesUpdate(CZones *zones, const MathVec3 &eye, const MathVec3 &target);
void ZonesRenderGather(CZones *zones, uint32_t pass, float elapsed, float wind, uint32_t updateCount,
                       TArray<HGrModel> *models);

// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbElemSettings {
    bool failImports = false;  // every import answers null
    bool record = true;
};
MapNbElemSettings &MapNbElemGetSettings();
// One line per call since the last reset: "PropsSetActive 0", ...
std::vector<std::string> MapNbElemRecords();
void MapNbElemReset();
// How many stand-in element objects are alive (tests check for leaks).
uint32_t MapNbElemLiveObjects();
