// Terrain preferences. They belong to the process, not to a terrain: a
// terrain picks them up when it is made and when the map applies them again.
#include "engine/map/terrain/trnint.h"

namespace {

struct TerrainPrefs {
    int32_t texQuality = 2;
    int32_t reflections = 1;
};

TerrainPrefs s_prefs;
uint32_t s_windowScale = 1;

}  // namespace

int32_t TerrainPrefGet(int32_t pref) {
    switch (pref) {
    case TERRAIN_PREF_REFLECTIONS:
        return s_prefs.reflections;
    case TERRAIN_PREF_TEX_QUALITY:
        return s_prefs.texQuality;
    default:
        ASSERTMSG(false, "No valid case for switch variable '\"Invalid pref\"'");
        return s_prefs.texQuality;
    }
}

void TerrainPrefSet(int32_t pref, int32_t value) {
    switch (pref) {
    case TERRAIN_PREF_REFLECTIONS:
        s_prefs.reflections = value;
        ASSERTMSG(uint32_t(s_prefs.reflections) < MAP_PREF_REFLECTIONS_TERM,
                  "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
        break;
    case TERRAIN_PREF_TEX_QUALITY:
        s_prefs.texQuality = value;
        ASSERTMSG(uint32_t(s_prefs.texQuality) < MAP_PREF_TEX_QUALITY_TERM,
                  "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
        break;
    default:
        break;
    }
}

void TerrainApplyPrefs(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    const uint32_t quality = uint32_t(s_prefs.texQuality);
    if (quality == terrain->tex.quality)
        return;
    TrnTexSetQuality(&terrain->tex, quality);
    // Every live chunk is rebuilt for the new quality in a new generation;
    // the nearest ones change at once.
    TrnUpdateRequeueRect(terrain, terrain->update.window, 0);
    terrain->update.flags |= TRN_UPDATE_DIRTY;
    TrnUpdateFinish(terrain);
}

void TerrainSetWindowScale(uint32_t scale) {
    s_windowScale = scale ? scale : 1;
}

uint32_t TrnUpdateGetWindowScale() {
    return s_windowScale;
}
