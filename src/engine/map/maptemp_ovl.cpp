// Link stand-ins of functions other parts of the map library bring; they go
// when those land.
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbterrain.h"

#include <algorithm>

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

bool MapQueryAltitude(const MapPoint &, float, float *altitude, MathVec3 *normal) {
    *altitude = 0;
    if (normal)
        *normal = MathVec3{0, 0, -1};
    return true;
}

void PathGetProp(const CPath *, uint32_t plane, uint32_t *propIndex, uint32_t *layer) {
    *propIndex = plane - 1;
    *layer = 1;
}

HModel PropsGetModel(const CProps *, uint32_t) {
    return nullptr;
}

struct CTerrain {
    MapRect rect;
};

CTerrain *TerrainCreateDefault(const MapRect &rect, uint32_t) {
    return new CTerrain{rect};
}

void TerrainDestroy(CTerrain *terrain) {
    delete terrain;
}

namespace {

// A flat square under the bounds, half a unit above height 0.
bool FlatPatch(float x0, float y0, float x1, float y1, HGrGeoset *patch) {
    if (*patch)
        HandleClose(HandleToRec(*patch));
    const float v[4][3] = {{x0, y0, -0.5f}, {x1, y0, -0.5f}, {x1, y1, -0.5f}, {x0, y1, -0.5f}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    *patch = GrGeosetCreate(4, GR_FVF_POSITION, v, 6, idx, 0);
    return *patch != nullptr;
}

}  // namespace

bool TerrainBuildDiscPatch(const CTerrain *, const float disc[3], HGrGeoset *patch) {
    return FlatPatch(disc[0] - disc[2], disc[1] - disc[2], disc[0] + disc[2], disc[1] + disc[2], patch);
}

bool TerrainBuildQuadPatch(const CTerrain *, const MathVec2 corners[4], HGrGeoset *patch) {
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[i].x);
        x1 = std::max(x1, corners[i].x);
        y0 = std::min(y0, corners[i].y);
        y1 = std::max(y1, corners[i].y);
    }
    return FlatPatch(x0, y0, x1, y1, patch);
}
