// The zones element's entry points for the map: creation, the terrain and
// environment links, the view update, drawing and the placements the path
// and sight builds take.
#include "engine/map/zones/znapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/zones/znint.h"

#include <atomic>
#include <cmath>

namespace {

// Program-wide; zone maps copy it when they are made.
uint32_t s_density = 1;
// Goes up in ZonesNew and down in ZonesDestroy, so it is the number of zones objects not yet
// destroyed.
std::atomic<uint32_t> s_live{0};

// The zones' partition holds fewer than 255 cells of 1536 units a side, and
// cell arithmetic keeps coordinates within 2^21 cells of 96.
bool RectUsable(const ZoneRect &r) {
    const float cell = 1536.0f, limit = float(0x1FFFFF) * 96.0f;
    // Written as a negated "less than" so that NaN, for which every comparison is false, is
    // rejected along with infinities.
    for (float v : {r.x0, r.y0, r.x1, r.y1})
        if (!(std::fabs(v) < limit))
            return false;
    float w = (r.x1 - r.x0) / cell, h = (r.y1 - r.y0) / cell;
    // A zero size passes, a reversed rectangle does not. A side of 12288 units is 8 cells; 391680
    // units is exactly 255 and is refused.
    return w >= 0.0f && w < 255.0f && h >= 0.0f && h < 255.0f;
}

}  // namespace

CZones *ZonesNew(const ZoneRect &given, uint32_t mapFlags, bool withLevels) {
    ZoneRect rect = given;
    if (!RectUsable(rect)) {
        LogMsgA(2, "Zones ignore the map rectangle (%g, %g, %g, %g)", double(rect.x0), double(rect.y0),
                double(rect.x1), double(rect.y1));
        // A bad rectangle does not make creation fail: the caller still gets a zones object, on an
        // empty rectangle.
        rect = ZoneRect{0, 0, 0, 0};
    }
    auto *zones = new CZones();
    // Read once, so the definitions and the map get the same density.
    uint32_t density = s_density;
    ZoneDefsInit(&zones->defs, density);
    ZoneModelsInit(&zones->models);
    ZoneMapInit(&zones->map, rect, mapFlags, density, withLevels);
    ZoneListInit(&zones->list, &zones->defs, rect, withLevels);
    ZoneHostInit(zones);
    ++s_live;
    return zones;
}

namespace {

// Clears and refills every level's window, coarsest first.
void Refill(CZones *zones) {
    CZoneMap *map = &zones->map;
    // Tests before it decrements, so the unsigned counter runs from ZONE_LEVEL_COUNT − 1 down to 0
    // and stops without wrapping.
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > 0;) {
        ZoneLevelGrid &g = map->levels[level];
        if (!g.cells.Count())
            continue;
        // A copy, so clear and fill get the same box whatever happens to g.window in between.
        ZoneBox window = g.window;
        if (window.x0 < window.x1 && window.y0 < window.y1) {
            ZoneMapClear(zones, level, window);
            ZoneMapFill(zones, level, window);
        }
    }
    map->m_propsInvalid = 1;
}

}  // namespace

void ZonesFinishLoad(CZones *zones) {
    ASSERTMSG(zones, "zones");
    if (!zones)
        return;
    ZoneTexTableBuild(zones);
    Refill(zones);
}

CZones *ZonesCreate(const MapRect &rect, uint32_t mapFlags) {
    return ZonesNew(ZoneRect{rect.x0, rect.y0, rect.x1, rect.y1}, mapFlags, true);
}

void ZonesDestroy(CZones *zones) {
    if (!zones)
        return;
    // The list was given a pointer to the definitions when it was initialised, so it goes first
    // and they go last.
    ZoneListDestroy(&zones->list);
    ZoneMapDestroy(&zones->map);
    ZoneModelsDestroy(&zones->models);
    ZoneDefsDestroy(&zones->defs);
    delete zones;
    --s_live;
}

uint32_t ZonesLiveCount() {
    return s_live;
}

void ZonesSetTerrain(CZones *zones, CTerrain *terrain) {
    ASSERTMSG(zones, "zones");
    // Setting the terrain already in place returns here without a refill. A null terrain that
    // replaces another is stored and does refill.
    if (!zones || zones->list.m_terrain == terrain)
        return;
    zones->list.m_terrain = terrain;
    // Cells filled before (or for another ground) are filled again on it.
    Refill(zones);
}

void ZonesSetEnvironment(CZones *zones, CEnvironment *environment) {
    ASSERTMSG(zones, "zones");
    // Only stores the link; unlike a change of terrain it refills nothing.
    if (zones)
        zones->list.m_environment = environment;
}

void ZonesUpdateView(CZones *zones, const MathVec3 &camera, const MathVec3 &target) {
    ASSERTMSG(zones, "zones");
    if (zones)
        ZoneMapUpdateView(zones, camera, target);
}

void ZonesDraw(CZones *zones, uint32_t pass, float elapsed, float rate, uint32_t frameStamp,
               TArray<HGrModel> *renderList) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(renderList, "models");
    if (zones && renderList)
        ZoneMapDraw(zones, pass, elapsed, rate, frameStamp, renderList);
}

void ZonesEnableOcclusionFade(CZones *zones, uint32_t flag) {
    ASSERTMSG(zones, "zones");
    // The stored flag has the opposite sense: a non-zero argument clears the suspension.
    if (zones)
        zones->map.occlusionSuspended = !flag;
}

void ZonesCollectPlacements(CZones *zones, uint32_t minMipLevel, bool skipEmpty,
                            TArray<ZonePlacement> *placementArray) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(minMipLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERTMSG(placementArray, "placementArray");
    // Repeats the asserted conditions, so a call that breaks one leaves the array untouched.
    if (zones && minMipLevel < ZONE_LEVEL_COUNT && placementArray)
        ZoneMapCollect(zones, minMipLevel, skipEmpty, placementArray);
}

void ZonesSetDensity(uint32_t value) {
    // Zero is stored as 1, so the density is never 0.
    s_density = value ? value : 1;
}

uint32_t ZonesGetDensity() {
    return s_density;
}
