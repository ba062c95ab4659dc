// Link stand-ins of functions other parts of the map library bring; they go
// when those land.
#include "base/rtl/rtlprop.h"
#include "engine/map/mapint.h"

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

bool MapQueryAltitude(const MapPoint &, float, float *altitude, MathVec3 *normal) {
    *altitude = 0;
    if (normal)
        *normal = MathVec3{0, 0, -1};
    return true;
}
