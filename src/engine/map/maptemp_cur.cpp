// Temporary link stand-ins of the map functions the current-map code calls
// that other files of the library will define: a map file here is "BLOA"
// (bloated) or "STRP" (stripped) and its size.
#include <cstring>

#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbterrain.h"

CMapData *MapDataCreateDefault(uint32_t type, const MathVec2 &dims, MsProgress *) {
    auto *map = new CMapData;
    map->type = type;
    map->params.x0 = -dims.x / 2;
    map->params.y0 = -dims.y / 2;
    map->params.x1 = dims.x / 2;
    map->params.y1 = dims.y / 2;
    const MapRect rect = {map->params.x0, map->params.y0, map->params.x1, map->params.y1};
    map->terrain = TerrainCreateDefault(rect, 0);
    map->props = PropsCreate(rect);
    map->zones = ZonesCreate(rect, 0);
    map->sound = MapSoundCreate(rect, nullptr);
    return map;
}

CMapData *MapDataLoad(uint32_t type, const char16_t *, uint32_t bytes, const void *data, MsProgress *progress) {
    if (bytes < 4 || memcmp(data, "BLOA", 4) || MapNbElemGetSettings().failImports)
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
    TerrainDestroy(map->terrain);
    PropsDestroy(map->props);
    ZonesDestroy(map->zones);
    MapSoundDestroy(map->sound);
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
