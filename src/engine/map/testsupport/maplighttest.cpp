/*
 * Counts the default zone's lights by walking its linked list; no zone gives 0.
 */
#include "engine/map/testsupport/maplighttest.h"

#include "engine/map/mapint.h"

size_t MapLightTestZoneLights() {
    size_t n = 0;
    if (const CGrLightZone *zone = GrLightZoneGetDefault())
        for (const CGrLight *l = zone->m_head; l; l = l->m_next)
            ++n;
    return n;
}
