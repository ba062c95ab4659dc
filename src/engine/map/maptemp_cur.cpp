// Temporary link stand-ins of the map functions the current-map code calls
// that other files of the library will define: a map file here is "BLOA"
// (bloated) or "STRP" (stripped) and its size.
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbterrain.h"

namespace {
std::vector<std::string> s_elem, s_terrain;
MapNbElemSettings s_elemSettings;
MapNbTerrainSettings s_terrainSettings;
uint32_t s_live;
}  // namespace

CMapData *MapDataCreateDefault(uint32_t type, const MathVec2 &dims, MsProgress *) {
    auto *map = new CMapData;
    map->type = type;
    map->params.x0 = -dims.x / 2;
    map->params.y0 = -dims.y / 2;
    map->params.x1 = dims.x / 2;
    map->params.y1 = dims.y / 2;
    ++s_live;
    return map;
}

CMapData *MapDataLoad(uint32_t type, const char16_t *, uint32_t bytes, const void *data, MsProgress *progress) {
    if (bytes < 4 || memcmp(data, "BLOA", 4) || s_elemSettings.failImports)
        return nullptr;
    return MapDataCreateDefault(type, MathVec2{float(bytes), float(bytes)}, progress);
}

uint32_t MapDataBloat(const char16_t *, uint32_t bytes, const void *data, uint32_t, uint32_t, MsProgress *,
                      TArray<uint8_t> *dest, MapNameMapper, uint32_t) {
    if (bytes < 4 || memcmp(data, "STRP", 4))
        return 0;
    dest->AddRange(reinterpret_cast<const uint8_t *>("BLOA"), 4);
    dest->AddRange(static_cast<const uint8_t *>(data) + 4, bytes - 4);
    return 1;
}

void MapDataDestroy(CMapData *map) {
    --s_live;
    delete map;
}

void MapVisInit() {}
void MapVisShutdown() {}
void MapVisReset() {}
void MapVisDebugFree() {}

bool MapIsLoaded() {
    return MapGetCurrent() != nullptr;
}

bool MapSightTest(const MathVec3 &, const MathVec3 &, uint32_t, float *, float) {
    return false;
}

uint32_t TerrainBloatTextureFile(uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    dest->Clear();
    if (bytes < 4 || memcmp(data, "DIVU", 4))
        return 0;
    dest->AddRange(static_cast<const uint8_t *>(data), bytes);
    return 1;
}

void TerrainSetBudget(CTerrain *, uint32_t budget) {
    s_terrain.push_back("TerrainSetBudget " + std::to_string(budget));
}
void TerrainSetFlag(CTerrain *, uint32_t on) {
    s_terrain.push_back("TerrainSetFlag " + std::to_string(on));
}
void PropsSetActive(CProps *, uint32_t active) {
    s_elem.push_back("PropsSetActive " + std::to_string(active));
}
void ZonesSetActive(CZones *, uint32_t active) {
    s_elem.push_back("ZonesSetActive " + std::to_string(active));
}
void MapSoundSetGroups(CMapSound *, uint32_t first, uint32_t second) {
    s_elem.push_back("MapSoundSetGroups " + std::to_string(first) + " " + std::to_string(second));
}

std::vector<std::string> MapNbElemRecords() {
    return s_elem;
}
void MapNbElemReset() {
    s_elem.clear();
}
uint32_t MapNbElemLiveObjects() {
    return s_live;
}
MapNbElemSettings &MapNbElemGetSettings() {
    return s_elemSettings;
}
std::vector<std::string> MapNbTerrainRecords() {
    return s_terrain;
}
void MapNbTerrainReset() {
    s_terrain.clear();
}
uint32_t MapNbTerrainLiveObjects() {
    return 0;
}
MapNbTerrainSettings &MapNbTerrainGetSettings() {
    return s_terrainSettings;
}
