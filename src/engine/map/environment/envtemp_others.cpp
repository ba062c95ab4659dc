// Temporary stand-ins of the cloud, sky, light, fireworks and water modules
// and of two graphics-core additions, so that the environment links before
// they land. The weight lists and water names behave as their owners'.
#include "engine/map/environment/envtemp_others.h"

#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/services/polygon.h"

// Keeps the weighted record lists of the clouds and the sky, while drawing, lighting and per-frame
// updates do nothing. Both modules pass their lists to the same two helpers, one merging weights
// by index and the other dividing them by a common value. Writing -2 to a selection key marks it
// as stale, but no code here reads the key back. A fireworks show is a heap object holding just
// its kind, from FireworksCreate until FireworksDestroy.
struct CEnvFireworks {
    uint32_t kind;
};

namespace {
// Keeps one entry per index by linear search: adding index 3 at 0.25 and again at 0.5 leaves a
// single entry of 0.75. New indices go to the end, so the list stays in order of first use.
void AddWeight(TArray<EnvSelection> *list, int32_t index, float weight) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i].index == index) {
            (*list)[i].weight += weight;
            return;
        }
    list->Add({index, weight});
}
// x is a divisor and must not be zero: with x = 2, a weight of 0.5 becomes 0.25.
void ScaleWeights(TArray<EnvSelection> *list, float x) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        (*list)[i].weight *= 1.0f / x;
}
}  // namespace

void PostProcSetTintNow(float, const uint8_t[3], float) {}
bool PointInPolygon2(const MathVec2 &point, const TArray<MathVec2> &closedPolygon) {
    return PolygonContainsPoint(point, closedPolygon);
}

void EnvCloudsInit(CEnvClouds *clouds) {
    // Not -1, which already stands for envGlobal as a record index.
    clouds->selectionKey = -2;
    clouds->selection.SetChunk(32);
}
void EnvCloudsFree(CEnvClouds *clouds) {
    clouds->selection.Free();
}
void EnvCloudsAddWeight(CEnvClouds *clouds, int32_t index, float weight) {
    AddWeight(&clouds->selection, index, weight);
}
void EnvCloudsScaleWeights(CEnvClouds *clouds, float x) {
    ScaleWeights(&clouds->selection, x);
}
void EnvCloudsInvalidate(CEnvClouds *clouds) {
    clouds->selectionKey = -2;
}
void EnvCloudsUpdate(CEnvClouds *, float, const MathVec3 &) {}
// Adds no models, so the caller's array stays as it was.
void EnvCloudsRender(CEnvClouds *, const MathVec3 &, TArray<HGrModel> *) {}
void EnvCloudsBuildAlphaTextures(CEnvClouds *clouds, CTerrain *) {
    clouds->selectionKey = -2;
}

CEnvSky::CEnvSky() : textureCache(LIST_LINK_OFFSET(EnvSkyTextureEntry, link)) {}
void EnvSkyDestroy(CEnvSky *sky) {
    sky->m_selectArray.Free();
}
void EnvSkyAddWeight(CEnvSky *sky, int32_t index, float weight) {
    AddWeight(&sky->m_selectArray, index, weight);
}
void EnvSkyScaleWeights(CEnvSky *sky, float x) {
    ScaleWeights(&sky->m_selectArray, x);
}
void EnvSkyInvalidate(CEnvSky *sky) {
    sky->selectionKey = -2;
}
void EnvSkyUpdate(CEnvSky *, float, CEnvironment *, const EnvSettings &) {}
void EnvSkyRender(CEnvSky *, const EnvSkyGroup &, TArray<HGrModel> *) {}
void EnvSkyCacheTexture(CEnvSky *, const char16_t *) {}

void EnvLightInit(CEnvLight *) {}
void EnvLightSetup(CEnvLight *, const MapRect &, const EnvLightGroup &, float) {}
void EnvLightUpdate(CEnvLight *, const MathVec3 &, const EnvLightGroup &, float, const EnvLightGroup &, float) {}
void EnvLightSelectZone(CEnvLight *, uint32_t) {}
const MathVec3 *EnvLightGetSunDirection(const CEnvLight *light) {
    // Points into the light itself, so it is valid only as long as the light.
    return &light->sunDirection;
}
void EnvLightFree(CEnvLight *) {}

CEnvFireworks *FireworksCreate(const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                               const char16_t *, uint32_t kind) {
    // The five strings are ignored; the caller owns the result.
    return new CEnvFireworks{kind};
}
void FireworksDestroy(CEnvFireworks *show) {
    delete show;
}
void EnvFireworksUpdate(CEnvFireworks *, float, const MathVec3 &, const MathVec3 &) {}
void FireworksRender(CEnvFireworks *, TArray<HGrModel> *) {}

