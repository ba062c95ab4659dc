/*
 * Builds a flat map for overlay tests and publishes it in the map property slot once its overlay
 * manager and terrain are ready. The destructor undoes this in reverse and reports overlays left
 * open. One fixture should live at a time per slot, since teardown writes null and not the earlier
 * value.
 */
#include "engine/map/testsupport/mapovltest.h"

#include "base/rtl/rtlprop.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"

MapOvlTestMap::MapOvlTestMap() : map(new CMapData) {
    MapOverlayManagerInit(&map->overlays);
    map->terrain = TerrainCreateDefault(MapRect{0, 0, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, 0);
    TrnTestShapeHeights(map->terrain, [](float, float) { return 0.0f; });
    // The ground under overlays is the live window's: open it over the map.
    const float centre = 0.5f * MAP_DEFAULT_DIMS;
    // The viewpoint is (3072, 3072, -1000) for the 6144-unit square, looking along +z at the
    // ground at 0.
    TerrainUpdate(map->terrain, MathVec3{centre, centre, -1000}, MathVec3{0, 0, 1}, 0);
    PropSetValue(PROP_SLOT_MAP, map);
}

MapOvlTestMap::~MapOvlTestMap() {
    EXPECT_EQ(map->overlays.head, nullptr) << "an overlay handle is still open";
    PropSetValue(PROP_SLOT_MAP, nullptr);
    TerrainDestroy(map->terrain);
    delete map;
}

MapOverlay *MapOvlTestObject(HMapOverlay overlay) {
    return HandleGetObjectT<MapOverlay>(overlay, HANDLE_KEY_MAPOVERLAY);
}
