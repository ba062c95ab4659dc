// The terrain's live window opened around a point of the current map, so
// that its ground-geometry queries (terrain lines) find built chunks there
// the way they do around the camera in the game.
#pragma once
#include "base/rtl/rtlprop.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"

inline void AvTestOpenTerrain(float x, float y) {
    auto *map = static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
    if (map && map->terrain)
        TerrainUpdate(map->terrain, MathVec3{x, y, -1000}, MathVec3{0, 0, 1}, 0);
}
