#include "engine/map/testsupport/mapdefaulttest.h"

#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mappathtest.h"

void MapTestLoadDefault() {
    MapTestReloadDefault();
}

void MapTestReloadDefault() {
    MapLoad(u"(null)", nullptr, 0);
    // The default path has no ground plane; the callers walk on one that
    // covers the whole map.
    MapTestSetPath();
}

void MapTestUnload() {
    MapUnload();
}
