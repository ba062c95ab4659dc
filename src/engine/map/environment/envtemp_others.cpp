// Temporary stand-ins of the water module until it lands.
#include "base/rtl/rtlstr.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"

namespace {
void StoreName(TArray<char16_t> *dst, const char16_t *name) {
    dst->Clear();
    dst->AddRange(name, StrLen(name) + 1);
}
}  // namespace

CMapWater *WaterCreateDefault() {
    return new CMapWater();
}
CMapWater *WaterLoad(uint32_t, const void *, const char16_t *) {
    return new CMapWater();
}
void WaterDestroy(CMapWater *water) {
    delete water;
}
void WaterSetPatternTexture(CMapWater *water, const char16_t *name) {
    StoreName(&water->patternName, name);
}
void WaterSetPerturbationTexture(CMapWater *water, const char16_t *name) {
    StoreName(&water->perturbationName, name);
}
void WaterUpdate(CMapWater *, float, const MathVec3 &, const MathVec3 &, const uint8_t[3], const WaterParams &,
                 uint32_t *) {}
