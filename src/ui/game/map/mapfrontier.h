// Frontier lines between the two rival factions' areas on world 2. Each
// held location is a control point whose influence falls off with distance;
// a faction's frontier is where its summed influence equals the rival's. The
// difference is sampled on a raster, its zero line traced into chains and
// the chains turned into textured strips, one model per faction. UI thread.
#pragma once
#include <cstdint>
#include <memory>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrGeoset);

inline constexpr uint32_t MAP_FRONTIER_TEXTURE_FACTION0 = 265588;
inline constexpr uint32_t MAP_FRONTIER_TEXTURE_FACTION1 = 265590;
inline constexpr float MAP_FRONTIER_BAND = 32.0f;  // strip width, map units
inline constexpr uint32_t MAP_FRONTIER_VERTEX_FORMAT = 0x109;

struct FrontierControlPoint : THashKeyVal {  // key: mission id
    THashLink hashLink;
    uint32_t faction = 0;
    float x = 0.0f, y = 0.0f;  // model coordinates (map x, -map y)
};

struct FrontierFaction : THashKeyVal {  // key: faction
    THashLink hashLink;
    HGrMaterial material = nullptr;
    float textureScale = 1.0f;
    HGrModel model = nullptr;
    uint32_t dirty = 1;
};

// The influences summed on the last raster, shared by the factions of a
// two-faction frontier; dropped when points, falloff or raster change.
struct MapFrontierField;

class CMapFrontier {
public:
    CMapFrontier();
    ~CMapFrontier();
    CMapFrontier(const CMapFrontier &) = delete;
    CMapFrontier &operator=(const CMapFrontier &) = delete;

    THashTable<FrontierControlPoint, THashKeyVal> controlPoints;
    THashTable<FrontierFaction, THashKeyVal> factions;
    float k = 1.0f;
    float falloffStartDistance = 0.0f;
    float falloffEndDistance = 0.0f;
    float offset = 0.0f;
    float endSquared = 0.0f;
    float slope = 0.0f;
    float intercept = 0.0f;
    float m = 0.0f;
    float rasterStep = 100.0f;
    float alphaFrom = 0.0f, alphaTo = 0.0f;
    std::unique_ptr<MapFrontierField> field;
};

class CMapFrontierSet {
public:
    CMapFrontierSet() = default;
    ~CMapFrontierSet();  // MapFrontierSetDestroy when still created
    CMapFrontierSet(const CMapFrontierSet &) = delete;
    CMapFrontierSet &operator=(const CMapFrontierSet &) = delete;

    CMapFrontier *frontier = nullptr;  // owned
    uint32_t world = 0;
};

// One sample of the field for a faction.
struct MapFrontierSampleResult {
    float value = 0.0f;
    MathVec2 gradient{0.0f, 0.0f};
    float rivalInfluence = 0.0f;
};

// Raster bounds (model coordinates) and size; columns and rows 0 when the
// bounds are unusable (no points or not a number).
struct MapFrontierRaster {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t columns = 0, rows = 0;
};

void MapFrontierSetCreate(CMapFrontierSet *set, uint32_t world);
void MapFrontierSetDestroy(CMapFrontierSet *set);
// Control points from the world's missions and their owners.
void MapFrontierSetUpdate(CMapFrontierSet *set);
// Appends a handle of each faction's model (the caller closes them) to an
// empty array.
void MapFrontierSetCollectModels(CMapFrontierSet *set, TArray<HGrModel> *frontierModels);
// The factions with a frontier on a world: world 2 has 0 and 1, others none.
uint32_t MapFrontierGetWorldFactions(uint32_t world, const uint32_t **factions);

void MapFrontierSetFalloff(CMapFrontier *frontier, float scale, float start, float end, float offset);
void MapFrontierSetControlPoint(CMapFrontier *frontier, uint32_t missionId, uint32_t faction, const MathVec2 &position);
void MapFrontierRemoveControlPoint(CMapFrontier *frontier, uint32_t missionId);
void MapFrontierSetRaster(CMapFrontier *frontier, float step, float alphaFrom, float alphaTo);
FrontierFaction *MapFrontierGetFaction(CMapFrontier *frontier, uint32_t faction);
// A new handle of the faction's model (rebuilt when dirty), or null.
HGrModel MapFrontierGetModel(CMapFrontier *frontier, uint32_t faction);

MapFrontierSampleResult MapFrontierSample(const CMapFrontier *frontier, uint32_t faction, const MathVec2 &point);
// False (and the message logged) when the bounds are not a number.
bool MapFrontierCalculateRasterBounds(CMapFrontier *frontier, MapFrontierRaster *raster);
// 0..255: alpha of a line point whose rival influence is given.
uint32_t MapFrontierGetLineAlpha(const CMapFrontier *frontier, float rivalInfluence);

// The traced frontier of a faction as plain data: each chain a run of
// points (closed chains repeat no point; closed = true). For tests and tools.
struct MapFrontierChain {
    TArray<MapFrontierSampleResult> samples{16};  // value unused; gradient and rival influence
    TArray<MathVec2> points{16};
    bool closed = false;
};
void MapFrontierTrace(CMapFrontier *frontier, uint32_t faction, TArray<MapFrontierChain *> *chains);
// The strips of a faction (null when it has no visible segment).
HGrGeoset MapFrontierBuildFactionStrips(CMapFrontier *frontier, uint32_t faction);
