#include "engine/map/testsupport/mapdefaulttest.h"

#include "engine/map/mapapi.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbterrain.h"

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
}

void MapTestUnload() {
    MapUnload();
    ResetControls();
}
