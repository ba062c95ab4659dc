// A world drawn as a flat, zoomable map: parchment background, satellite
// picture and chunk images shaded by the explored cells, clouds, a tiled
// pattern, the faction frontier lines, the player's trail, two travel
// markers and a frame that fades the map out at the displayed world's edge.
// A plain object owned by a map layer or screen: its owner sets the rects as
// the view moves, ticks it every frame and renders it (MapViewRender, then
// MapViewRenderMarker). UI thread only.
//
// Map units: 96 world units each, x right, y down. Models are built with
// y negated (model y = -map y). Rects are {x0, y0, x1, y1}.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"
#include "ui/game/map/mapchunk.h"
#include "ui/game/map/mapfrontier.h"

inline constexpr float MAP_VIEW_CHUNK_UNITS = 512.0f;
// One explored cell is 32 x 32 map units, one 4 x 4 satellite texel block.
inline constexpr uint32_t MAP_VIEW_CELL_UNITS = 32;
inline constexpr uint32_t MAP_VIEW_FLAG_CLOUDS = 1;
inline constexpr uint32_t MAP_VIEW_NO_MISSION = 0xFFFFFFFF;
// Marker shown before the first render picked one.
inline constexpr uint32_t MAP_VIEW_MARKER_UNCHOSEN = 2;

// Asset file ids of the data archive.
inline constexpr uint32_t MAP_VIEW_FILE_CLOUD_A0 = 78881;
inline constexpr uint32_t MAP_VIEW_FILE_CLOUD_A1 = 78880;
inline constexpr uint32_t MAP_VIEW_FILE_CLOUD_B = 72304;
inline constexpr uint32_t MAP_VIEW_FILE_PATTERN = 72168;
inline constexpr uint32_t MAP_VIEW_FILE_TRAIL = 66630;
inline constexpr uint32_t MAP_VIEW_FILE_MARKERS = 111829;

// Texture operations, arguments and flags of the view's materials.
inline constexpr uint32_t MAP_VIEW_MATERIAL_FLAGS = 992;
inline constexpr uint32_t MAP_VIEW_OP_MODULATE = 7;
inline constexpr uint32_t MAP_VIEW_OP_BLEND = 15;
inline constexpr uint32_t MAP_VIEW_ARG_TILE = 410;
inline constexpr uint32_t MAP_VIEW_ARG_CLOUD = 3610;
inline constexpr uint32_t MAP_VIEW_ARG_TRAIL = 402;
inline constexpr uint32_t MAP_VIEW_ARG_MARKER = 2458;
inline constexpr uint32_t MAP_VIEW_ARG_EDGE = 154;
inline constexpr uint32_t MAP_VIEW_RENDER_CATEGORY = 6;
// The edge frame's ramp texture edge in texels.
inline constexpr uint32_t MAP_VIEW_EDGE_RAMP = 32;

struct MapViewMarker {
    MathVec2 point;
    float angle;
    HGrModel model;
};

class CMapView {
public:
    uint32_t parchmentTiles[2] = {};
    uint32_t satelliteTiles[2] = {};
    uint32_t satelliteTexels = 0;
    uint32_t chunks[2] = {};
    CMapChunkCache chunkCache;
    HGrModel cloudModelA = nullptr;
    HGrModel cloudModelB = nullptr;
    HGrModel patternModel = nullptr;
    uint32_t flags = 0;
    uint32_t loadNow = 1;
    HGrModel edgeModel = nullptr;
    float unionRect[4] = {};
    CMapFrontierSet frontierSet;
    TArray<HGrModel> frontierModels;
    uint32_t visibleChunkCounts[2] = {};
    HGrDynaset trailSet = nullptr;
    uint32_t trailEnabled = 0;
    HGrModel trailModel = nullptr;
    uint32_t trailCell[2] = {};
    HGrModel parchmentModel = nullptr;
    MathVec2 playerPos = {0, 0};
    uint32_t markerMission = MAP_VIEW_NO_MISSION;
    MapViewMarker markerA = {};
    MapViewMarker markerB = {};
    uint32_t markerShown = MAP_VIEW_MARKER_UNCHOSEN;
    uint32_t markerAlpha = 0;
    TArray<uint32_t> runEnds;
    TArray<HGrModel> renderList;
    TArray<MathVec2> trailPoints;
    float time = 0;
    float m_transparency = 0;
    float lastVisibleSize[2] = {};
    float viewRect[4] = {};
    uint32_t world = 0;
    MapSatelliteTiles satellite;
    HGrModel satelliteModel = nullptr;
    int32_t firstVisibleChunk[2] = {};
    float visibleOrigin[2] = {};
    uint32_t areaRect[4] = {};
    float displayedWorldRect[4] = {};
    float amount = 1;
    float markerScale = 1;
};

// On a freshly constructed view.
void MapViewCreate(CMapView *view, uint32_t world, uint32_t flags);
void MapViewDestroy(CMapView *view);
void MapViewTick(CMapView *view, float seconds);
void MapViewRender(CMapView *view);
// Right after MapViewRender: the travel marker that render chose.
void MapViewRenderMarker(CMapView *view);

void MapViewSetVisibleRect(CMapView *view, const float rect[4]);
void MapViewSetViewRect(CMapView *view, const float rect[4]);
void MapViewSetWorldRect(CMapView *view, const float rect[4]);
void MapViewSetAreaRect(CMapView *view, const uint32_t rect[4]);
void MapViewSetPlayerPos(CMapView *view, MathVec2 point);
// A point is unset when both coordinates are +infinity.
void MapViewSetMarkers(CMapView *view, uint32_t mission, MathVec2 a, MathVec2 b);
void MapViewClearMarkers(CMapView *view);
// 0..1; outside is a fatal assertion.
void MapViewSetTransparency(CMapView *view, float value);
// 0..1 (0 the satellite picture, 1 the chunks); outside is a fatal assertion.
void MapViewSetAmount(CMapView *view, float amount);
void MapViewSetMarkerScale(CMapView *view, float scale);
void MapViewSetTrailEnabled(CMapView *view, uint32_t enabled);
// The explored area grew around this map-unit rect.
void MapViewRefreshExplored(CMapView *view, const float rect[4]);
void MapViewRefreshFrontiers(CMapView *view);

// Tests: called with the models of every run MapViewRender draws, in order,
// and with the marker MapViewRenderMarker draws.
struct MapViewRunObserver {
    void (*proc)(void *context, const HGrModel *models, uint32_t count) = nullptr;
    void *context = nullptr;
};
void MapViewSetRunObserver(MapViewRunObserver observer);
MapViewRunObserver MapViewGetRunObserver();

// An unset marker point.
MathVec2 MapViewUnsetPoint();
bool MapViewPointIsSet(MathVec2 point);

// ---- Model builders shared with the instance map layer. Rects are model
// coordinates {x0, y0, x1, y1} with y up.
// One quad with texture coordinates (0, 0)-(u, v), vertex format 257.
HGrModel MapBuildQuad(const float rect[4], HGrMaterial material, float u, float v);
// One submodel per tile, materials row by row from the rect's top edge; with
// sharedBorder neighbouring tiles overlap by one texel.
HGrModel MapBuildTileGrid(const float rect[4], uint32_t across, uint32_t down, uint32_t tileW, uint32_t tileH,
                          uint32_t sharedBorder, const HGrMaterial *materials);
// The frame covering everything between outer and the union rect, fading
// over `border` units inside outer's edge.
HGrModel MapBuildEdgeFade(const float outer[4], float border, const float unionRect[4]);
void MapUpdateEdgeFade(HGrModel model, const float outer[4], float border, const float unionRect[4]);
