#include "engine/map/testsupport/mapenvtest.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/testsupport/envtest.h"

#include <utility>

void MapTestUseEnvironment(MapNbEnvBuilder build) {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    if (map->environment)
        EnvDestroy(map->environment);
    map->environment = nullptr;
    MapRect rect;
    MapGetRect(&rect);
    MapNbEnvGetSettings().build = std::move(build);
    const std::vector<uint8_t> chunk = EnvTestChunk();
    map->environment = EnvLoad(rect, uint32_t(chunk.size()), chunk.data(), nullptr, map->terrain, map->water);
    MapNbEnvGetSettings().build = nullptr;
    ASSERTMSG(map->environment, "map->environment");
    ZonesSetEnvironment(map->zones, map->environment);
}
