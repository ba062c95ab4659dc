// Temporary: a flat default terrain and the preference store, so that the
// map can hold a real terrain until its creation and import land. Weak, so
// that the real ones win.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>
#include <cstring>

namespace {

// These settings are shared by all terrains; a stored texture quality reaches an existing terrain
// through TerrainApplyPrefs.
int32_t s_tempReflections = 1;
int32_t s_tempTexQuality = 2;
uint32_t s_tempWindowScale = 1;

// Turns a world length into tiles, rounded up to whole chunks: 1 tile gives CHUNK_SIZE and
// CHUNK_SIZE + 1 gives twice that. A length that rounds to 0 tiles gets a default size instead.
// The span must not be negative, as the count is unsigned.
uint32_t TempAdjust(float span) {
    uint32_t d = uint32_t(std::lround(span / float(XY_DIST)));
    if (!d)
        return 64;
    return (d + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE;
}

}  // namespace

__attribute__((weak)) CTerrain *TerrainCreateDefault(const MapRect &r, uint32_t mapFlags) {
    const uint32_t dims[2] = {TempAdjust(r.x1 - r.x0), TempAdjust(r.y1 - r.y0)};
    // Tested before anything is allocated, so the null return leaves nothing to free.
    if (dims[0] > TERRAIN_MAX_DIMS || dims[1] > TERRAIN_MAX_DIMS)
        return nullptr;
    auto *t = new CTerrain;
    t->dims[0] = dims[0];
    t->dims[1] = dims[1];
    t->gridDims[0] = dims[0] / CHUNK_SIZE;
    t->gridDims[1] = dims[1] / CHUNK_SIZE;
    t->mapFlags = mapFlags;
    // The corner at x0, y1 stays fixed, so what the rounding adds extends the terrain towards
    // larger x and smaller y.
    t->worldRect = {r.x0, r.y1 - float(dims[1] * XY_DIST), r.x0 + float(dims[0] * XY_DIST), r.y1};
    ASSERT(TrnMapInit(&t->mapMgr, dims));
    const float h = -100.0f;
    // Both bounds are inclusive because a row of tiles has one more corner than tiles: 64 tiles
    // need 65 samples.
    for (uint32_t y = 0; y <= dims[1]; ++y)
        for (uint32_t x = 0; x <= dims[0]; ++x) {
            memcpy(MapTiledGridAt(t->mapMgr.heights, x, y), &h, 4);
            *static_cast<uint8_t *>(MapTiledGridAt(t->mapMgr.tileIds, x, y)) = 0;
            *static_cast<uint8_t *>(MapTiledGridAt(t->mapMgr.intensity, x, y)) = 255;
        }
    const uint8_t zero = 0;
    TrnMapSetTileTypes(&t->mapMgr, 1, &zero);
    TrnMapSetTileSurfaces(&t->mapMgr, 1, &zero);
    TrnMapResetShadows(&t->mapMgr.shadows);
    TrnMapUpdateAllChunkBounds(t);
    return t;
}

// Every import fails here, so callers must be ready for null.
__attribute__((weak)) CTerrain *TerrainCreate(const MapRect &, uint32_t, uint32_t, const void *, const char16_t *,
                                              MsProgress *) {
    LogMsgA(2, "Terrain: Failed to import data.");
    return nullptr;
}

// The output array is left untouched.
__attribute__((weak)) bool TerrainBloatData(const TrnBloatContext *, uint32_t, const void *, MsProgress *,
                                            TArray<uint8_t> *) {
    LogMsgA(2, "Terrain: cannot bloat yet.");
    return false;
}

__attribute__((weak)) void TerrainDestroy(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrain");
    // The overlay handle and the map's storage are released while the terrain that holds them
    // still exists.
    HandleCloseSafe(HandleToRec(terrain->tex.m_overlayTexture));
    TrnMapFree(&terrain->mapMgr);
    delete terrain;
}

// Any preference other than reflections reads as the texture quality.
__attribute__((weak)) int32_t TerrainPrefGet(int32_t pref) {
    return pref == TERRAIN_PREF_REFLECTIONS ? s_tempReflections : s_tempTexQuality;
}

// An unknown preference is ignored.
__attribute__((weak)) void TerrainPrefSet(int32_t pref, int32_t value) {
    if (pref == TERRAIN_PREF_REFLECTIONS) {
        ASSERTMSG(value < 4, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
        s_tempReflections = value;
    } else if (pref == TERRAIN_PREF_TEX_QUALITY) {
        ASSERTMSG(value < 5, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
        s_tempTexQuality = value;
    }
}

// Copies the texture quality only; the reflections setting is not passed on.
__attribute__((weak)) void TerrainApplyPrefs(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    terrain->tex.quality = uint32_t(s_tempTexQuality);
}

__attribute__((weak)) void TerrainSetWindowScale(uint32_t scale) {
    // A scale of 0 is stored as 1, so TrnUpdateGetWindowScale never returns 0.
    s_tempWindowScale = scale ? scale : 1;
}

__attribute__((weak)) uint32_t TrnUpdateGetWindowScale() {
    return s_tempWindowScale;
}

__attribute__((weak)) void TrnToggleDebugView(CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    // Flips the lowest bit only, so two calls restore the earlier value.
    terrain->debugView ^= 1;
}
