// The current map as the rest of the game sees it: loading and dropping it,
// bloating downloaded map files, the cut-scene switch, and the queries of
// ground, rays, paths, sight, visibility and ground overlays. Everything
// works on the map of the calling event context (property slot 5) and runs
// on the interactive thread.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

#include <cstdint>

HANDLE_DECLARE(HMapOverlay);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTextureCube);

// A position on the map: plane 0 is the terrain, another value a walkable
// layer of a prop as the path data numbers it.
struct MapPoint {
    float x, y;
    uint32_t plane;
};
// A point of a path: the position and a word the map copies along.
struct MapPathPoint {
    float x, y;
    uint32_t plane;
    uint32_t word;
};
struct MapRect {
    float x0, y0, x1, y1;
};
struct MapTileRect {
    uint32_t x0, y0, x1, y1;  // x1, y1 exclusive
};
// A mission start point; kind 2 keeps the chunk's two words in x and y.
struct MapStartPoint {
    float x, y, angle;
    uint32_t value;
};

inline constexpr uint32_t MAP_MISSION_START_TYPES = 3;

// Progress of a load or bloat run: (0, user value, fraction 0..1).
using MapProgressProc = void (*)(uint32_t zero, uint32_t user, float progress);

// ---------------------------------------------------------------------------
// Current map lifecycle (mapcurrent.cpp).

// 1 once a map is current (the default map when the file does not load); 0
// only for a null name.
uint32_t MapLoad(const char16_t *fileName, MapProgressProc progress, uint32_t user);
void MapUnload();
// Bloats a downloaded map (stream 0 bytes) into the file's stream 1; the
// bloated file is also appended to out when given.
uint32_t MapBloatFile(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *out,
                      MapProgressProc progress, uint32_t user);
// A downloaded terrain texture file turned into its stored form.
uint32_t MapBloatTerrainTexture(uint32_t bytes, const void *data, TArray<uint8_t> *out);
void MapCinematicBegin();
void MapCinematicEnd();

// ---------------------------------------------------------------------------
// Queries of the current map (mapquery.cpp). All but MapIsLoaded need one.

bool MapIsLoaded();
uint32_t MapGetId();
void MapSetId(uint32_t id);
MapRect *MapGetRect(MapRect *out);
// Level 0: a terrain chunk (3072 × 3072); 1: a terrain tile (96 × 96).
MathVec2 *MapGetGridSize(MathVec2 *out, uint32_t level);
void MapGetStartView(MathVec3 *eye, MathVec3 *target);
const MapStartPoint *MapGetStartPoint(uint32_t kind, uint32_t n);
uint32_t MapGetStartPointCount(uint32_t kind);

// Heights grow downwards: an up-facing normal is (0, 0, -1).
bool MapQueryAltitude(const MapPoint &point, float startHeight, float *altitude, MathVec3 *normal);
float MapGetAltitude(const MapPoint &point, float startHeight);
float MapGetTerrainAltitude(const MathVec2 &point, float startHeight);
void MapGetGroundNormal(const MapPoint &point, float startHeight, MathVec3 *normal);
bool MapIntersectRay(const MathVec3 &start, const MathVec3 &direction, MathVec3 *hit, uint32_t *plane);
bool MapPickProp(const MathVec3 &start, const MathVec3 &direction, float *distance, uint32_t *propIndex);
bool MapIntersectTerrain(const MathVec3 &start, const MathVec3 &direction, float *distance);
bool MapGetTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices);
// Footstep surface code: a multiple of 4 below 64.
uint32_t MapGetSurfaceType(const MapPoint &point);

// Walking distance (planar), capped at maximum + 1 (unreachable).
float MapGetPathDistance(const MapPoint &a, const MapPoint &b, float maximum, bool straightOnly);
void MapFindPath(const MapPoint &from, const MapPoint &to, float maxDistance, uint32_t maxPoints, uint32_t *count,
                 MapPathPoint *points);
void MapPathWalk(const MapPoint &start, const MathVec2 &direction, uint32_t flags, uint32_t maxPoints,
                 uint32_t *count, MapPathPoint *points);
float MapGetPathObstacle(const MapPoint &point, const MathVec2 &direction, float distance, const MapRect &bounds,
                         MathVec2 *centre, float *radius);
bool MapIsPointWalkable(const MapPoint &point);
bool MapIsPointOnPath(const MapPoint &point);
bool MapPathIsInSync();
void MapSetPropPathEnabled(uint32_t propId, uint32_t layer, bool enable);
// Flag 0x10 tests the terrain too.
bool MapSightTest(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *distance, float limit);
void MapSightSetState(uint32_t key, uint32_t state);

// Terrain forwards.
struct MapGridIter;
struct MapByteGridIter;
MapTileRect *MapGetTerrainVertexRect(MapTileRect *out);
uint32_t MapGetTerrainVertices(const MapTileRect &rect, uint32_t level, const MapTileRect *vertexRect,
                               float *heights, uint32_t *count);
void MapTerrainTilesBegin(MapGridIter *it, const MapTileRect &rect);
void MapTerrainTileTypesBegin(MapByteGridIter *it, const MapTileRect &rect);
void MapTerrainTileTypesSeek(MapByteGridIter *it, uint32_t x, uint32_t y);
const uint32_t *MapGetTerrainTileList(uint32_t *count);
const uint16_t *MapGetTerrainTextureList(uint32_t *count);
void MapGetTerrainLight(uint32_t tileX, uint32_t tileY, uint8_t colour[4]);
// The light-map texture of the terrain tile (32 cells a side) holding the
// cell {from the west edge, from the north edge}: a new handle the caller
// closes, or null (no map, no terrain, a cell off the terrain, a tile not
// lit yet).
HGrTexture MapGetTerrainLightTexture(const uint32_t cell[2]);

// ---------------------------------------------------------------------------
// Visibility levels (mapvis.cpp).

inline constexpr uint32_t MAP_VIS_TYPES = 2;   // 0 seen from the eye, 1 water seen
inline constexpr uint32_t MAP_VIS_LEVELS = 5;  // 400, 200, 100, 50, 25 blocks a side
void MapVisInit();  // once at start-up
void MapVisShutdown();
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterPlane, uint32_t *changed, uint32_t *waterVisible);
const uint32_t *MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t **end);
// The same bit map as the map's elements ask for it: kind 0 the direct
// view, 1 the water reflection.
const uint32_t *MapVisGetMap(uint32_t kind, uint32_t level, const uint32_t **end);
void MapVisSetAllVisible();
void MapVisReset();
// Chunks whose heights were read into the visibility cache since the last
// call (the cache's hit rate for diagnosis).
uint32_t MapVisTakeChunkFills();
void MapVisToggleVisData();
void MapVisSetMargin(float margin);
void MapVisDebugDraw(TArray<HGrModel> *boxes, TArray<HGrModel> *quad);
void MapVisDebugFree();

// ---------------------------------------------------------------------------
// Ground overlays (mapoverlay.cpp).

inline constexpr uint32_t MAP_OVERLAY_PARAMS = 7;
inline constexpr uint32_t MAP_OVERLAY_PULSE = 0x01;
inline constexpr uint32_t MAP_OVERLAY_TEXOP_ALT = 0x02;
inline constexpr uint32_t MAP_OVERLAY_ZOOM = 0x04;
inline constexpr uint32_t MAP_OVERLAY_LAYER_FLAG = 0x08;
inline constexpr uint32_t MAP_OVERLAY_ROTATE = 0x10;

struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param;
    float value;
};

HMapOverlay MapOverlayCreateRect(const MapRect &rect, uint32_t layerCount, const HGrTexture *textures,
                                 const uint32_t *layerFlags);
HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HGrTexture *textures,
                                   const uint32_t *layerFlags);
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t index);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam *params);
void MapOverlaySetPosition(HMapOverlay overlay, const MapPathPoint &point, float sine, float cosine);
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const MapRect &rect);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);

// ---------------------------------------------------------------------------
// Preferences, budgets and forwards to the map's elements (mapsettings.cpp).
// Preferences are process-wide and outlive maps; the rest needs a current
// map unless said otherwise.

struct EnvLightColors;

inline constexpr uint32_t MAP_PREF_DEBUG = 0;        // 1: visibility debug drawing
inline constexpr uint32_t MAP_PREF_REFLECTIONS = 1;  // water reflection level 0-3
inline constexpr uint32_t MAP_PREF_TEX_QUALITY = 2;  // terrain texture quality 0-4
inline constexpr uint32_t MAP_PREF_HIGH_DETAIL = 3;  // 0 or 1
inline constexpr uint32_t MAP_PREFS = 4;
inline constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
inline constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

inline constexpr uint32_t MAP_LIGHT_COLORS_CURRENT = 0;
inline constexpr uint32_t MAP_LIGHT_COLORS_GLOBAL = 1;
inline constexpr uint32_t MAP_CUBE_MAP_CHARACTER = 1;

// No current map is needed.
void MapPrefSet(uint32_t pref, uint32_t value);
uint32_t MapPrefGet(uint32_t pref);
// Nothing without a current map.
void MapApplyTerrainPrefs();
// 0: 3000, 1: 5000, 2: 5000000 work units a frame.
void MapSetTerrainBudget(uint32_t budget);
void MapSetTerrainFlag(uint32_t on);

void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds);
void MapFireworksStart(const char16_t *file1, const char16_t *file2, const char16_t *file3, const char16_t *file4,
                       const char16_t *skyFile, const char16_t *file6, uint32_t kind);
void MapFireworksStop();
// Kind 0: the blended light, 1: the global record's.
void MapGetLightColors(uint32_t kind, EnvLightColors *out);
void MapSelectLightZone(uint32_t zone);
uint32_t MapGetWaterType();
float MapGetWaterLevel();
// Borrowed: the caller does not close it.
HGrTextureCube MapGetNearestCubeMap(const MathVec3 &point);
HGrTextureCube MapGetCubeMapAt(float x, float y, float z);  // the same, borrowed
// A new handle or null (also without a current map).
HGrTextureCube MapGetCubeMapTexture(uint32_t kind);

// Props by id; an id no prop has does nothing.
// The procedure a prop's team-coloured texture (its blit texture 2, else 1)
// is handed to whenever the prop's model is made: (texture, key, whether
// the texture is blit texture 2).
using MapPropEventProc = void (*)(HGrTexture texture, uint32_t key, uint32_t secondSlot);
void MapPropSetTexture(uint32_t propId, uint32_t slot);
void MapPropAnimate(uint32_t propId, uint32_t sequence, uint32_t flags);
// Colour adjustment of the prop's team-coloured texture: brightness,
// contrast, hue, saturation, intensity.
void MapPropSetColor(uint32_t propId, const float adjust[5]);
// Layer 1 or 2: the prop's blit texture of that slot goes back to the model
// file's image and the prop keeps no colour adjustment.
void MapPropResetColor(uint32_t propId, uint32_t layer);
// Key 0 clears the prop's event hook.
void MapPropSetEventCallback(uint32_t propId, uint32_t key, MapPropEventProc callback);
// By prop index (not id); null when the prop has no model.
const char16_t *MapGetPropName(uint32_t propIndex);

// Debug switches of the game screen.
void MapPropsCycleVisMode();
void MapToggleTerrainDebug();
void MapTogglePathDebug(uint32_t colour);
void MapOccluderDebug();

// ---------------------------------------------------------------------------
// The map's frame (mapframe.cpp). The view vector is the look-at's up.

void MapUpdate(float elapsedSeconds, const MathVec3 &eye, const MathVec3 &target, const MathVec3 &view,
               MathVec3 *viewDirection);
// Appends the scene's models; nonzero when water is in view. clearColour
// is an ARGB word; it must be given when clear is.
uint32_t MapRenderScene(float elapsedSeconds, TArray<HGrModel> *models, TArray<HGrModel> *extra, uint32_t *clear,
                        uint32_t *clearColour);
void MapRenderReflection(float elapsedSeconds, uint32_t extraCount, const HGrModel *extra);
// The map alone from its own camera, into texture (a render target) or,
// without one, through post-processing; the map's camera is kept.
void MapRenderView(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &view, HGrTexture texture);
void MapToggleOverview();
