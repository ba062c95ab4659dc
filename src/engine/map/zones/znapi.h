// The zones element of a map: ground cover scattered around the viewer from
// the map's zone polygons and definitions.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

#include <cstdint>

struct CZones;
struct CTerrain;
struct CEnvironment;
struct ZonePlacement;
HANDLE_DECLARE(HGrModel);

CZones *ZonesCreate(const MapRect &rect, uint32_t mapFlags);
// The element's load and bloat; null or false on data that does not read.
CZones *ZonesImport(const MapRect &rect, uint32_t mapFlags, uint32_t bytes, const void *data, const char16_t *names);
bool ZonesBloat(const MapRect &rect, uint32_t mapFlags, uint32_t bytes, const void *data, TArray<uint8_t> *buffer);
void ZonesDestroy(CZones *zones);
void ZonesSetTerrain(CZones *zones, CTerrain *terrain);
void ZonesSetEnvironment(CZones *zones, CEnvironment *environment);
void ZonesUpdateView(CZones *zones, const MathVec3 &camera, const MathVec3 &target);
// pass 0 direct, 1 reflection; visible models are appended to renderList.
void ZonesDraw(CZones *zones, uint32_t pass, float elapsed, float rate, uint32_t frameStamp,
               TArray<HGrModel> *renderList);
void ZonesEnableOcclusionFade(CZones *zones, uint32_t flag);
// Every model prop of levels minMipLevel..4 over the whole map.
void ZonesCollectPlacements(CZones *zones, uint32_t minMipLevel, bool skipEmpty,
                            TArray<ZonePlacement> *placementArray);
// Program-wide; zone maps created afterwards take it (0 is taken as 1).
void ZonesSetDensity(uint32_t value);
uint32_t ZonesGetDensity();
