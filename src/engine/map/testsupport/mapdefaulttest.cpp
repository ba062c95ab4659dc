#include "engine/map/testsupport/mapdefaulttest.h"

#include "engine/map/mapapi.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbterrain.h"
#include "engine/map/testsupport/mappathtest.h"

namespace {
void ResetControls() {
    MapNbTerrainReset();
    MapNbElemReset();
}
}  // namespace

void MapTestLoadDefault() {
    ResetControls();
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
    ResetControls();
}
