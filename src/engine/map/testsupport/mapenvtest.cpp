/*
 * Swaps the current map's environment in place, keeping its rectangle, terrain and water.
 */
#include "engine/map/testsupport/mapenvtest.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/testsupport/envtest.h"
#include "engine/map/zones/znapi.h"

#include <utility>

void MapTestUseEnvironment(EnvTestBuilder build) {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    if (map->environment)
        EnvDestroy(map->environment);
    // Cleared first so the map holds no dangling pointer while the builder runs.
    map->environment = nullptr;
    MapRect rect;
    MapGetRect(&rect);
    map->environment = EnvTestMake(rect, std::move(build), map->terrain, map->water);
    // A builder that returns false ends up here.
    ASSERTMSG(map->environment, "map->environment");
    ZonesSetEnvironment(map->zones, map->environment);
}
