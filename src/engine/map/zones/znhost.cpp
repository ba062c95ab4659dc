// What the population asks of the world, answered from the zones' terrain
// and the zone map: stored cells, altitudes, normals, tile surfaces, height
// samples, the light map, and the models of placed props.
#include "engine/map/zones/znint.h"

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapiter.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Props standing where the light map is fully lit take this creation flag.
constexpr uint32_t ZONE_MODEL_CREATE_LIT = 0x40;
constexpr uint32_t ZONE_MODEL_LAYER = 8;

CZones *Of(void *ctx) {
    return static_cast<CZones *>(ctx);
}

const CTerrain *TerrainOf(void *ctx) {
    return Of(ctx)->list.m_terrain;
}

const ZoneProp *ReadCell(void *ctx, uint32_t level, int32_t x, int32_t y, uint32_t *count, uint32_t *slotMask) {
    return ZoneMapReadCell(&Of(ctx)->map, level, x, y, count, slotMask);
}

void StoreCell(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
               uint32_t slotMask) {
    ZoneMapStoreCell(&Of(ctx)->map, level, x, y, props, count, slotMask);
}

float Altitude(void *ctx, float x, float y) {
    float altitude = 0.0f;
    if (const CTerrain *terrain = TerrainOf(ctx))
        TerrainQueryAltitude(terrain, MathCircle{x, y, 0.0f}, &altitude, nullptr);
    return altitude;
}

MathVec3 Normal(void *ctx, float x, float y) {
    MathVec3 n{0.0f, 0.0f, -1.0f};
    if (const CTerrain *terrain = TerrainOf(ctx))
        TerrainGetNormal(terrain, MathVec2{x, y}, &n);
    return n;
}

// The range clipped to the grid's extent; false when nothing is left.
bool Clip(const int32_t range[4], uint32_t limitX, uint32_t limitY, MapTileRect *out) {
    int32_t x0 = std::max(range[0], 0), y0 = std::max(range[1], 0);
    int32_t x1 = std::min<int64_t>(range[2], limitX), y1 = std::min<int64_t>(range[3], limitY);
    if (x0 >= x1 || y0 >= y1)
        return false;
    *out = MapTileRect{uint32_t(x0), uint32_t(y0), uint32_t(x1), uint32_t(y1)};
    return true;
}

// The terrain and the range clipped to its grid (extra: the height samples
// run one past the tiles); null without a terrain or when nothing is left.
const CTerrain *TerrainRange(void *ctx, const int32_t range[4], uint32_t extra, MapTileRect *rect) {
    const CTerrain *terrain = TerrainOf(ctx);
    if (!terrain)
        return nullptr;
    uint32_t dims[2];
    TerrainGetDims(terrain, dims);
    return Clip(range, dims[0] + extra, dims[1] + extra, rect) ? terrain : nullptr;
}

void TileSurfaces(void *ctx, const int32_t range[4], uint32_t *anyBits, uint32_t *allBits) {
    *anyBits = 0;
    *allBits = 0;
    MapTileRect rect;
    const CTerrain *terrain = TerrainRange(ctx, range, 0, &rect);
    if (!terrain)
        return;
    uint32_t tableCount = 0;
    const uint32_t *table = TrnMapGetTileSurfaces(terrain, &tableCount);
    MapByteGridIter it;
    TrnMapTileIterBegin(&it, terrain, rect);
    uint32_t any = 0, all = ~0u;
    bool seen = false;
    while (it.current) {
        uint8_t id = *it.current;
        // A tile id beyond the surface table counts as a surface with no bits.
        uint32_t code = id < tableCount ? table[id] : 0;
        any |= code;
        all &= code;
        seen = true;
        if (!MapByteGridIterNext(&it))
            break;
    }
    *anyBits = any;
    *allBits = seen ? all : 0;
}

void HeightRange(void *ctx, const int32_t range[4], float *minHeight, float *maxHeight) {
    *minHeight = std::numeric_limits<float>::infinity();
    *maxHeight = -std::numeric_limits<float>::infinity();
    MapTileRect rect;
    const CTerrain *terrain = TerrainRange(ctx, range, 1, &rect);
    if (!terrain)
        return;
    MapGridIter it;
    TrnMapHeightIterBegin(&it, terrain, rect);
    while (it.current) {
        float h;
        std::memcpy(&h, it.current, sizeof(h));
        *minHeight = std::min(*minHeight, h);
        *maxHeight = std::max(*maxHeight, h);
        if (!MapGridIterNext(&it))
            break;
    }
}

bool PointLit(void *ctx, float x, float y) {
    const CTerrain *terrain = TerrainOf(ctx);
    return terrain && TerrainIsPointLit(terrain, MathVec2{x, y});
}

HModel CreateModel(void *, const char16_t *name, const ZoneProp &prop, float scale, float visibleDistance, bool lit) {
    const float position[3] = {prop.position.x, prop.position.y, prop.position.z};
    HModel model = ModelCreateEx(name, position, lit ? ZONE_MODEL_CREATE_LIT : 0, nullptr);
    if (!model)
        return nullptr;
    const float forward[3] = {prop.forward.x, prop.forward.y, prop.forward.z};
    const float up[3] = {prop.up.x, prop.up.y, prop.up.z};
    ModelSetLayer(model, ZONE_MODEL_LAYER);
    ModelSetPositionEx(model, position, forward, up);
    ModelSetScale(model, scale);
    ModelSetVisibleDistance(model, visibleDistance);
    ModelSetOpacity(model, MathRoundUnsigned(prop.opacity * 255.0f));
    return model;
}

float InitialOpacity(void *ctx, const ZoneProp &prop, float) {
    return ZoneMapPlacedOpacity(&Of(ctx)->map, prop);
}

}  // namespace

void ZoneHostInit(CZones *zones) {
    zones->map.host = ZonePopHost{zones,  ReadCell,  StoreCell,   Altitude,    Normal,
                                  TileSurfaces, HeightRange, PointLit, CreateModel, InitialOpacity};
    ZonePopSetHost(&zones->list, &zones->map.host, &zones->models);
}
