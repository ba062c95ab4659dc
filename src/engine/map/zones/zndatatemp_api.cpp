// Temporary: the element's object without its zone map, until the zone map
// lands (definitions, model table and zone list only).
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include <new>

CZones *ZonesNew(const ZoneRect &rect, uint32_t mapFlags, bool withLevels) {
    auto *zones = new (std::nothrow) CZones;
    if (!zones)
        return nullptr;
    ZoneDefsInit(&zones->defs, 1);
    ZoneModelsInit(&zones->models);
    zones->map.world = rect;
    zones->map.mapFlags = mapFlags;
    ZoneListInit(&zones->list, &zones->defs, rect, withLevels);
    return zones;
}

void ZonesDestroy(CZones *zones) {
    if (!zones)
        return;
    ZoneListDestroy(&zones->list);
    ZoneDefsDestroy(&zones->defs);
    ZoneModelsDestroy(&zones->models);
    delete zones;
}

void ZonesFinishLoad(CZones *) {}
