// Temporary: level-0 cells read through the zone map's host until the zone
// map's own cell store is merged.
#include "engine/map/zones/znint.h"

const ZoneProp *ZoneMapReadCell(const CZoneMap *map, uint32_t level, int32_t x, int32_t y, uint32_t *count,
                                uint32_t *slotMask) {
    *count = 0;
    *slotMask = 0;
    if (!map->host.readCell)
        return nullptr;
    return map->host.readCell(map->host.ctx, level, x, y, count, slotMask);
}
