// The map's detail preferences (process-wide, they outlive maps), the
// terrain's work budget, and the thin forwards that hand requests of the
// option dialogs, the game screen, the gadgets and the agent view to the
// element objects of the current map.
#include "engine/map/mapint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znapi.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t MAP_DETAIL_NORMAL = 1;
constexpr uint32_t MAP_DETAIL_HIGH = 2;
constexpr float MAP_FOG_SCALE_HIGH = 1.55f;
constexpr float MAP_LOD_SCALE_HIGH = 10.0f;

struct MapPrefs {
    // Private to the map: MapPrefSet returns before its terrain call for this one.
    uint32_t debug = 0;
    // The start value is not pushed to the terrain; a value goes there when MapPrefSet stores one.
    uint32_t reflections = 2;
    uint32_t texQuality = 3;  // the map's copy; the terrain's value counts
    // Holds 0 or 1, since it is assigned from a bool; s_SetHighDetail compares against it to tell
    // a real change from a repeat.
    uint32_t highDetail = 0;
};
MapPrefs s_prefs;

// For callers that need a map: between maps this asserts, where s_CurrentFor logs and returns
// null.
CMapData *s_Current() {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

void s_SetHighDetail(bool on) {
    // The early return keeps the switch balanced. The model module counts its LOD and impostor
    // disables, so setting 1 and then 5 must add one to each count, or a single 0 later would not
    // bring them back.
    if (on == (s_prefs.highDetail != 0))
        return;
    s_prefs.highDetail = on;
    // The same level, 2 or 1, goes to both the props detail and the terrain's window scale.
    const uint32_t level = on ? MAP_DETAIL_HIGH : MAP_DETAIL_NORMAL;
    EnvSetFogScale(on ? MAP_FOG_SCALE_HIGH : 1.0f);
    ZonesSetDensity(on ? 2 : 1);
    PropsSetDetail(level);
    TerrainSetWindowScale(level);
    // The scale is the terrain module's: it is set with or without a map.
    CMapData *map = MapGetCurrent();
    TerrainSetLodScale(map ? map->terrain : nullptr, on ? MAP_LOD_SCALE_HIGH : 1.0f);
    ModelDisableLod(on);
    ModelDisableImpostors(on);
}

// Requests that servers and scripts send may arrive while no map is
// current (between maps): they are logged and dropped.
CMapData *s_CurrentFor(const char *what) {
    CMapData *map = MapGetCurrent();
    // During event playback a missing map is not logged. Null is returned either way, so callers
    // must check the result.
    if (!map && !EventContextIsPlayback())
        LogMsgA(2, "%s: no current map", what);
    return map;
}

// Applies a request to the current map's prop with the id; a missing map or
// prop makes the request do nothing.
template <class F>
void s_WithProp(const char *what, uint32_t propId, F &&apply) {
    CMapData *map = s_CurrentFor(what);
    // A missing map and an unknown id both end as -1, so one test covers both and the index is
    // cast to unsigned after it is known not to be negative. The functor runs at most once, before
    // this returns, which lets the callers' lambdas capture by reference.
    const int32_t index = map ? PropsFindById(map->props, propId) : -1;
    if (index >= 0)
        apply(map->props, uint32_t(index));
}

}  // namespace

// ---------------------------------------------------------------------------
// Preferences and the terrain.

uint32_t MapPrefGet(uint32_t pref) {
    // Texture quality leaves the switch to be answered by the terrain, not by s_prefs. High detail
    // has no case here, so asking for it ends in the assertion like an unknown number does.
    switch (pref) {
    case MAP_PREF_DEBUG:
        return s_prefs.debug;
    case MAP_PREF_REFLECTIONS:
        return s_prefs.reflections;
    case MAP_PREF_TEX_QUALITY:
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'pref'");
        break;
    }
    return uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY));
}

// Reflections and texture quality are stored here and then handed on by the shared call at the
// end. That call passes the map's number on as the terrain's, so both sets of constants must agree
// for these two. An unknown preference is ignored, unlike in MapPrefGet.
void MapPrefSet(uint32_t pref, uint32_t value) {
    switch (pref) {
    case MAP_PREF_DEBUG:
        s_prefs.debug = value;
        return;
    case MAP_PREF_REFLECTIONS:
        s_prefs.reflections = value;
        break;
    case MAP_PREF_TEX_QUALITY:
        s_prefs.texQuality = value;
        break;
    case MAP_PREF_HIGH_DETAIL:
        // Any nonzero value means on.
        s_SetHighDetail(value != 0);
        return;
    default:
        return;
    }
    TerrainPrefSet(int32_t(pref), int32_t(value));
}

// MapPrefSet changes the terrain's stored preference, but a terrain already built keeps its
// texture quality until this call.
void MapApplyTerrainPrefs() {
    if (CMapData *map = MapGetCurrent())
        TerrainApplyPrefs(map->terrain);
}

// The budget is a choice by number, not an amount of work: 2 selects 5000 units in the tests and 3
// is refused by an assertion.
void MapSetTerrainBudget(uint32_t budget) {
    TerrainSetBudget(s_Current()->terrain, budget);
}

// The value is handed on uninverted. The tests expect the paused bit to be set after 0 and clear
// after 1.
void MapSetTerrainFlag(uint32_t on) {
    if (CMapData *map = s_CurrentFor("MapSetTerrainFlag"))
        TerrainSetPaused(map->terrain, on != 0);
}

// ---------------------------------------------------------------------------
// Environment, water and cube maps.

void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds) {
    if (CMapData *map = s_CurrentFor("MapEnvFade"))
        EnvFade(map->environment, fromTag, toTag, seconds);
}

void MapFireworksStart(const char16_t *file1, const char16_t *file2, const char16_t *file3, const char16_t *file4,
                       const char16_t *skyFile, const char16_t *file6, uint32_t kind) {
    if (CMapData *map = s_CurrentFor("MapFireworksStart"))
        EnvFireworksStart(map->environment, file1, file2, file3, file4, skyFile, file6, kind);
}

void MapFireworksStop() {
    if (CMapData *map = s_CurrentFor("MapFireworksStop"))
        EnvFireworksStop(map->environment);
}

// A map must be current. An unknown kind asserts and writes nothing to the output.
void MapGetLightColors(uint32_t kind, EnvLightColors *out) {
    CMapData *map = s_Current();
    switch (kind) {
    case MAP_LIGHT_COLORS_CURRENT:
        EnvGetLightColors(map->environment, out);
        break;
    case MAP_LIGHT_COLORS_GLOBAL:
        EnvGetGlobalLightColors(map->environment, out);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'type'");
        break;
    }
}

void MapSelectLightZone(uint32_t zone) {
    EnvSelectLightZone(s_Current()->environment, zone);
}

uint32_t MapGetWaterType() {
    return EnvGetWaterType(s_Current()->environment);
}

float MapGetWaterLevel() {
    return WaterGetHeight(s_Current()->water);
}

// The handle is borrowed from the cube map, so the caller must not close it.
HGrTextureCube MapGetNearestCubeMap(const MathVec3 &point) {
    return CubeMapsFindNearest(s_Current()->cubeMap, point.x, point.y, point.z);
}

// Having no map is a normal case here and gives null without a log line. A cube that is returned
// is a new handle for the caller to close.
HGrTextureCube MapGetCubeMapTexture(uint32_t kind) {
    CMapData *map = MapGetCurrent();
    return map ? CubeMapsGetCharacterCube(map->cubeMap, kind) : nullptr;
}

// ---------------------------------------------------------------------------
// Props by id.

void MapPropSetTexture(uint32_t propId, uint32_t slot) {
    s_WithProp("MapPropSetTexture", propId, [&](auto &props, uint32_t index) {
        PropsSetBlitTexture(props, index, slot);
    });
}

void MapPropAnimate(uint32_t propId, uint32_t sequence, uint32_t flags) {
    s_WithProp("MapPropAnimate", propId, [&](auto &props, uint32_t index) {
        PropsSetSequence(props, index, sequence, flags);
    });
}

// The array parameter is really a pointer, so the compiler does not check its length: the caller
// must supply five floats.
void MapPropSetColor(uint32_t propId, const float adjust[5]) {
    s_WithProp("MapPropSetColor", propId, [&](auto &props, uint32_t index) {
        PropsSetColorAdjust(props, index, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    });
}

// Besides dropping the colour adjustment this selects a blit texture, so the layer lands in the
// same setting that MapPropSetTexture changes.
void MapPropResetColor(uint32_t propId, uint32_t layer) {
    s_WithProp("MapPropResetColor", propId, [&](auto &props, uint32_t index) {
        PropsResetColorAdjust(props, index);
        PropsSetBlitTexture(props, index, layer);
    });
}

// The key is stored beside the callback as its parameter. Key 0 with a null callback removes the
// hook.
void MapPropSetEventCallback(uint32_t propId, uint32_t key, MapPropEventProc callback) {
    s_WithProp("MapPropSetEventCallback", propId, [&](auto &props, uint32_t index) {
        PropsSetBlitCallback(props, index, key, callback);
    });
}

// Takes an index into the prop array, not an id as the functions above do. The result is null
// until the prop's model has been made, and an index past the end asserts.
const char16_t *MapGetPropName(uint32_t propIndex) {
    return PropsGetModelName(s_Current()->props, propIndex);
}

// ---------------------------------------------------------------------------
// Debug switches.

void MapPropsCycleVisMode() {
    PropsCycleVisMode(s_Current()->props);
}

void MapToggleTerrainDebug() {
    TrnToggleDebugView(s_Current()->terrain);
}

// The first call builds the debug model and the next one frees it.
void MapTogglePathDebug(uint32_t colour) {
    PathToggleDebugModel(s_Current()->path, colour);
}

// Needs no current map, unlike the switches above.
void MapOccluderDebug() {
    OccludersToggleDebug();
}
