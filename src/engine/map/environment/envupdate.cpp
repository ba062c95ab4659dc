// The per-frame environment update: the positioned records around the focus
// point are weighted and blended with the global one, the dominant records
// supply what cannot be blended, and the result goes to post-processing, fog,
// haze, wind, clouds, light, sky and water.
#include "engine/map/environment/env.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grdev.h"
#include "engine/map/environment/envwater.h"
#include "engine/model/mdlapi.h"
#include "engine/services/polygon.h"
#include "engine/services/postproc/postproc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds borrowed record pointers that are refilled by each EnvUpdate, so nothing may rely on its
// contents between updates.
TArray<EnvRecord *> s_candidates;  // scratch: one updating map at a time
TArray<MathVec2> s_closed;         // scratch: a polygon closed by its first point
// Seconds summed by UpdateWind alone: the gusts' phase stands still while a steady wind needs no
// update. All environments share it.
float s_windClock;

// A weighted sum of one setting group's blendable values.
template <uint32_t N>
struct Accum {
    // Until Finish runs, values holds weighted sums and weight their total; afterwards values
    // holds the averages.
    float weight = 0;
    float values[N] = {};
    void Add(const float (&v)[N], float w) {
        weight += w;
        for (uint32_t i = 0; i < N; ++i)
            values[i] += w * v[i];
    }
    // Tops the weight up to 1 with the global values, then averages.
    void Finish(const float (&global)[N]) {
        // With a weight of 0.25 the global values join at 0.75 and the division is by 1. With a
        // weight of 2 nothing joins and the sums are halved. Either way the divisor is at least
        // about 1, so no record at all is no division by zero.
        if (weight < 1.0f)
            Add(global, 1.0f - weight);
        for (float &v : values)
            v /= weight;
    }
};

// Each Load fixes the order of a row and the matching Store must read the same order. The colour
// bytes travel as floats so that fractions survive until the average is done.
void Load(const EnvPostProcGroup &g, float (&v)[6]) {
    const float out[6] = {g.bloom, g.tintFactor, g.tintAmount, float(g.tintColor[0]), float(g.tintColor[1]),
                          float(g.tintColor[2])};
    memcpy(v, out, sizeof out);
}
void Store(const float (&v)[6], EnvPostProcGroup *g) {
    g->bloom = v[0];
    g->tintFactor = v[1];
    g->tintAmount = v[2];
    EnvColorToBytes3(v[3], v[4], v[5], g->tintColor);
}

void Load(const EnvFogGroup &g, float (&v)[7]) {
    const float out[7] = {float(g.fogColor[0]), float(g.fogColor[1]), float(g.fogColor[2]), g.fogStart, g.fogEnd,
                          g.hazeStart, g.hazeEnd};
    memcpy(v, out, sizeof out);
}
void Store(const float (&v)[7], EnvFogGroup *g) {
    EnvColorToBytes3(v[0], v[1], v[2], g->fogColor);
    g->fogStart = v[3];
    g->fogEnd = v[4];
    g->hazeStart = v[5];
    g->hazeEnd = v[6];
}

void Load(const EnvLightGroup &g, float (&v)[8]) {
    const float out[8] = {float(g.ambientColor[0]), float(g.ambientColor[1]), float(g.ambientColor[2]),
                          g.ambientIntensity,         float(g.sunColor[0]),     float(g.sunColor[1]),
                          float(g.sunColor[2]),       g.sunIntensity};
    memcpy(v, out, sizeof out);
}
void Store(const float (&v)[8], EnvLightGroup *g) {
    EnvColorToBytes3(v[0], v[1], v[2], g->ambientColor);
    g->ambientIntensity = v[3];
    EnvColorToBytes3(v[4], v[5], v[6], g->sunColor);
    g->sunIntensity = v[7];
}

// Only the numbers go into the row. The sky texture is a pointer and is set from the dominant
// record after Finish.
void Load(const EnvSkyGroup &g, float (&v)[6]) {
    const float out[6] = {g.skyValue0, g.skyValue1, g.skyValue2, g.cloudScrollU, g.cloudScrollV, g.skyValue3};
    memcpy(v, out, sizeof out);
}
void Store(const float (&v)[6], EnvSkyGroup *g) {
    g->skyValue0 = v[0];
    g->skyValue1 = v[1];
    g->skyValue2 = v[2];
    g->cloudScrollU = v[3];
    g->cloudScrollV = v[4];
    g->skyValue3 = v[5];
}

// The scalars come first, then the four bytes of waterColor0 and the four of waterColor1, hence
// the 8.
constexpr uint32_t WATER_VALUES = ENV_WATER_SCALARS + 8;
void Load(const EnvWaterGroup &g, float (&v)[WATER_VALUES]) {
    for (uint32_t i = 0; i < ENV_WATER_SCALARS; ++i)
        v[i] = g.scalars[i];
    for (uint32_t i = 0; i < 4; ++i) {
        v[ENV_WATER_SCALARS + i] = float(g.waterColor0[i]);
        v[ENV_WATER_SCALARS + 4 + i] = float(g.waterColor1[i]);
    }
}
void Store(const float (&v)[WATER_VALUES], EnvWaterGroup *g) {
    for (uint32_t i = 0; i < ENV_WATER_SCALARS; ++i)
        g->scalars[i] = v[i];
    const float *c = v + ENV_WATER_SCALARS;
    EnvColorToBytes4(c[0], c[1], c[2], c[3], g->waterColor0);
    EnvColorToBytes4(c[4], c[5], c[6], c[7], g->waterColor1);
}

void Load(const EnvWindGroup &g, float (&v)[4]) {
    const float out[4] = {g.azimuth, g.elevation, g.gustiness, g.strength};
    memcpy(v, out, sizeof out);
}
void Store(const float (&v)[4], EnvWindGroup *g) {
    g->azimuth = v[0];
    g->elevation = v[1];
    g->gustiness = v[2];
    g->strength = v[3];
}

// The group of r when r overrides it, else the global one, into acc.
template <uint32_t N, class Group>
void Blend(Accum<N> *acc, const EnvRecord &r, const EnvRecord &global, uint32_t flag, Group EnvSettings::*group,
           float w) {
    // A record that does not override the group still adds its full weight, with global values.
    // Every accumulator therefore ends with the same total as totalWeight in EnvUpdate.
    float v[N];
    Load((r.flags & flag) ? r.*group : global.*group, v);
    acc->Add(v, w);
}

template <uint32_t N, class Group>
void Finish(Accum<N> *acc, const EnvRecord &global, Group EnvSettings::*group, EnvSettings *result) {
    float v[N];
    Load(global.*group, v);
    acc->Finish(v);
    Store(acc->values, &(result->*group));
}

// Keeps the heaviest record that overrides a group. The strict comparison lets the first one win a
// tie, and the start at -1 lets a record of weight 0 still beat the global one that the caller
// puts in.
struct Dominant {
    float best = -1.0f;
    const EnvRecord *record;
    void Offer(const EnvRecord *r, uint32_t flag, float w) {
        if (w > best && (r->flags & flag)) {
            best = w;
            record = r;
        }
    }
};

// Haze is left out because EnvUpdate compares and sends it separately.
bool FogChanged(const EnvFogGroup &a, const EnvFogGroup &b) {
    return memcmp(a.fogColor, b.fogColor, 3) || a.fogStart != b.fogStart || a.fogEnd != b.fogEnd;
}

// Mixes the steady direction with a horizontal gust direction and hands the mix, scaled to the
// wind's strength, to the models. The environment keeps the steady direction only, so clouds and
// water do not follow the gusts.
void UpdateWind(CEnvironment *env, const EnvWindGroup &wind, float seconds) {
    s_windClock += seconds;
    const float t = s_windClock;
    // The two sines run at different rates, so the gust wanders. The phase offset matters at clock
    // 0: the vector is then about (0, 0.124) instead of (0, 0), and has a length to normalise by.
    MathVec3 gust{std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0};
    float f = gust.x * gust.x + gust.y * gust.y;
    MathFastInvSqrt(&f);
    gust = {gust.x * f, gust.y * f, 0};

    const MathVec3 steady{std::cos(wind.azimuth) * std::cos(wind.elevation),
                          std::sin(wind.azimuth) * std::cos(wind.elevation), std::sin(wind.elevation)};
    env->windDirection = steady;

    // A gustiness of 0 leaves the steady direction, 1 leaves the gust alone.
    const float g = wind.gustiness;
    MathVec3 v{steady.x + (gust.x - steady.x) * g, steady.y + (gust.y - steady.y) * g,
               steady.z + (gust.z - steady.z) * g};
    float len = v.x * v.x + v.y * v.y + v.z * v.z;
    // Gusts that cancel the steady wind leave no direction: no wind.
    if (len > 0) {
        MathFastInvSqrt(&len);
        // At this point len is one over the length of v, so the product gives the output a length
        // of about strength.
        len *= wind.strength;
    }
    const float out[3] = {v.x * len, v.y * len, v.z * len};
    ModelSetWind(out);
}

}  // namespace

// Returns false and leaves the weight unwritten when p is outside. A point exactly on the outer
// radius is still inside, with weight 0. Circles fade linearly in the squared distance: with radii
// 100 and 200, a distance of 150 gives (40000 - 22500) / 30000, about 0.58.
bool EnvRecordWeight(const EnvRecord *record, const MathVec2 &p, float *weight) {
    ASSERT(record);
    ASSERT(weight);
    const uint32_t n = record->polygon.Count();
    if (!n) {
        const float dx = p.x - record->centre.x, dy = p.y - record->centre.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > record->outerRadiusSq)
            return false;
        // A hard edge (equal radii) is full weight up to the edge, not 0 / 0.
        if (d2 < record->innerRadiusSq || record->outerRadiusSq <= record->innerRadiusSq)
            *weight = 1.0f;
        else
            *weight = (record->outerRadiusSq - d2) / (record->outerRadiusSq - record->innerRadiusSq);
        return true;
    }
    // The closed copy has n + 1 points. The point test takes a closed polygon, and the edge loop
    // below reads point i + 1 up to index n.
    s_closed.Clear();
    s_closed.AddArray(record->polygon);
    s_closed.Add(record->polygon[0]);
    if (!PointInPolygon2(p, s_closed))
        return false;
    // For a polygon innerRadiusSq is the squared width of the fade along its edges. Zero means no
    // fade and must not reach the division below.
    if (record->innerRadiusSq == 0) {
        *weight = 1.0f;
        return true;
    }
    // Finds the smallest squared distance to an edge. With a fade width of 100, a point 50 from
    // the nearest edge gets 2500 / 10000 = 0.25.
    float m = MathDistSqPointSegment2(p, s_closed[0], s_closed[1]);
    for (uint32_t i = 1; i < n; ++i)
        m = std::min(m, MathDistSqPointSegment2(p, s_closed[i], s_closed[i + 1]));
    *weight = std::min(1.0f, m / record->innerRadiusSq);
    return true;
}

// Appends the objects of the cells found by the last PartitionQueryCells, so that call has to come
// first. The list is not cleared here.
void PartitionCollectObjects(IPartition *partition, TArray<EnvRecord *> *list) {
    ASSERT(partition);
    ASSERT(list);
    // An object has one tag per cell it covers but a single entry. Marking the entry with a fresh
    // stamp drops the repeats without having to reset any entry between queries.
    const uint32_t stamp = ++partition->m_queryStamp;
    for (PartitionCell *cell : partition->m_results)
        for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
            PartitionEntry *entry = tag->entry;
            if (entry->stamp == stamp)
                continue;
            entry->stamp = stamp;
            // The cast requires that the partition holds nothing but environment records.
            list->Add(static_cast<EnvRecord *>(entry->object));
        }
}

// Restarts the gusts from the same phase, for every environment at once.
void EnvResetWindClock() {
    s_windClock = 0;
}

void EnvUpdate(CEnvironment *env, CMapWater *water, float seconds, const MathVec3 &focusPoint,
               const MathVec3 &viewDirection) {
    // The work runs in stages: collect the records near the focus point, add up their weighted
    // groups, average, overlay the dominant values, then send what changed. Until the last lines
    // env->applied is still the previous frame's result.
    ASSERT(env);
    ASSERT(water);
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, seconds, focusPoint, viewDirection);

    const EnvRecord &global = env->envGlobal;
    // Each one starts at the global record, which stays when no record overrides the group.
    Dominant clouds{-1.0f, &global}, sky{-1.0f, &global}, waterRec{-1.0f, &global};
    Accum<6> postProc, skyAcc;
    Accum<7> fog;
    Accum<8> light;
    Accum<WATER_VALUES> waterAcc;
    Accum<4> wind;
    float totalWeight = 0;
    env->clouds.selection.Clear();
    env->sky.m_selectArray.Clear();

    s_candidates.Clear();
    uint32_t range[4];
    // The rectangle reaches from the focus point 16 units along x and y. It can touch several
    // cells, which is why the collecting step must drop repeats.
    PartitionGetCellRange(&env->partition, range,
                          {focusPoint.x, focusPoint.y, focusPoint.x + 16, focusPoint.y + 16});
    PartitionQueryCells(&env->partition, range);
    PartitionCollectObjects(&env->partition, &s_candidates);

    const MathVec2 p{focusPoint.x, focusPoint.y};
    for (uint32_t i = 0; i < s_candidates.Count(); ++i) {
        const EnvRecord *r = s_candidates[i];
        float w;
        // The weight is written only for a record that contains the point, so w must not be read
        // past a false result.
        if (!EnvRecordWeight(r, p, &w))
            continue;
        // Skipped before any sum is touched, so such a record does not even dilute the others. A
        // record without a tag takes part.
        if (r->tag && (r->tag->flags & ENV_TAG_FLAG_NO_BLEND))
            continue;
        clouds.Offer(r, ENV_GROUP_CLOUDS, w);
        sky.Offer(r, ENV_GROUP_SKY, w);
        waterRec.Offer(r, ENV_GROUP_WATER, w);
        // Index -1 stands for the global settings: a record that leaves the group alone passes its
        // weight on to them.
        EnvCloudsAddWeight(&env->clouds, (r->flags & ENV_GROUP_CLOUDS) ? r->index : -1, w);
        EnvSkyAddWeight(&env->sky, (r->flags & ENV_GROUP_SKY) ? r->index : -1, w);
        Blend(&postProc, *r, global, ENV_GROUP_POSTPROC, &EnvSettings::postProc, w);
        Blend(&fog, *r, global, ENV_GROUP_FOG, &EnvSettings::fog, w);
        Blend(&light, *r, global, ENV_GROUP_LIGHT, &EnvSettings::light, w);
        Blend(&skyAcc, *r, global, ENV_GROUP_SKY, &EnvSettings::sky, w);
        Blend(&waterAcc, *r, global, ENV_GROUP_WATER, &EnvSettings::water, w);
        Blend(&wind, *r, global, ENV_GROUP_WIND, &EnvSettings::wind, w);
        totalWeight += w;
    }

    // Starting from a copy of the global settings supplies the values that are neither blended nor
    // taken from a dominant record, such as sunAngle.
    EnvSettings result = global;
    // The selections follow the same rule as the accumulators. A single record at 0.3 leaves 0.7
    // to the global entry, while two records at 1 are scaled to 0.5 each.
    if (totalWeight < 1.0f) {
        EnvCloudsAddWeight(&env->clouds, -1, 1.0f - totalWeight);
        EnvSkyAddWeight(&env->sky, -1, 1.0f - totalWeight);
    } else {
        EnvCloudsScaleWeights(&env->clouds, totalWeight);
        EnvSkyScaleWeights(&env->sky, totalWeight);
    }
    Finish(&postProc, global, &EnvSettings::postProc, &result);
    Finish(&fog, global, &EnvSettings::fog, &result);
    Finish(&light, global, &EnvSettings::light, &result);
    Finish(&skyAcc, global, &EnvSettings::sky, &result);
    Finish(&waterAcc, global, &EnvSettings::water, &result);
    Finish(&wind, global, &EnvSettings::wind, &result);

    // These assignments come after Finish because blending a type, a flag word or a pointer has no
    // meaning. The water level is taken whole from the same record as the water type.
    result.clouds = clouds.record->clouds;
    result.sky.texture = sky.record->sky.texture;
    const EnvWaterGroup &w = waterRec.record->water;
    result.water.waterType = w.waterType;
    result.water.waterFlags = w.waterFlags;
    result.water.waterLevel = w.waterLevel;
    // A dominant record may name only one of the two textures; a null one falls back to the global
    // texture.
    for (uint32_t i = 0; i < 2; ++i)
        result.water.textures[i] = w.textures[i] ? w.textures[i] : global.water.textures[i];

    PostProcSetBloom(result.postProc.bloom, false);
    PostProcSetTintNow(result.postProc.tintAmount, result.postProc.tintColor, result.postProc.tintFactor);
    PostProcUpdate(seconds);

    const float fogScale = EnvGetFogScale();
    const EnvFogGroup &rf = result.fog, &af = env->applied.fog;
    if (GrDeviceExists()) {
        // The scale stretches only the fog's end, so a new scale resends the fog but not the haze.
        if (fogScale != env->appliedFogScale || FogChanged(rf, af)) {
            // Byte 0 goes to the lowest bits and alpha is full: {11, 21, 31} becomes 0xFF1F150B.
            const uint32_t color = uint32_t(rf.fogColor[0]) | uint32_t(rf.fogColor[1]) << 8 |
                                   uint32_t(rf.fogColor[2]) << 16 | 0xFF000000u;
            GrDeviceSetFog(nullptr, &color, rf.fogStart, rf.fogEnd * fogScale);
        }
        if (rf.hazeStart != af.hazeStart || rf.hazeEnd != af.hazeEnd)
            GrDeviceSetHaze(nullptr, -rf.hazeStart, -rf.hazeEnd);
    }

    // A steady wind has to be sent only once after a change. Gusts depend on the clock and need a
    // new vector each frame.
    if (result.wind.gustiness > 0 || memcmp(&result.wind, &env->applied.wind, sizeof result.wind))
        UpdateWind(env, result.wind, seconds);

    // This must follow the wind step, which may just have replaced windDirection.
    EnvCloudsUpdate(&env->clouds, seconds, env->windDirection);
    // The light gets both the previous and the new values, one more reason to overwrite
    // env->applied last.
    EnvLightUpdate(&env->light, viewDirection, env->applied.light, env->applied.sunAngle, result.light,
                   result.sunAngle);
    EnvSkyUpdate(&env->sky, seconds, env, result);

    float hx = env->windDirection.x, hy = env->windDirection.y;
    // The water gets the horizontal heading at unit length. A wind without a horizontal part stays
    // (0, 0) instead of being divided by zero.
    float f = hx * hx + hy * hy;
    if (f > 0)
        MathFastInvSqrt(&f);
    hx *= f;
    hy *= f;
    for (uint32_t i = 0; i < 2; ++i) {
        const char16_t *name = result.water.textures[i];
        // Pointers are compared, not text. The setters drop everything the water has built, so
        // calling them for an unchanged texture would force a rebuild each frame.
        if (name == env->applied.water.textures[i])
            continue;
        (i ? WaterSetPerturbationTexture : WaterSetPatternTexture)(water, name ? name : u"");
    }
    WaterParams params;
    params.waterLevel = result.water.waterLevel;
    params.farDistance = ENV_FAR_DISTANCE;
    memcpy(params.s, result.water.scalars, sizeof params.s);
    params.windX = hx;
    params.windY = hy;
    memcpy(params.waterColor0, result.water.waterColor0, 4);
    memcpy(params.waterColor1, result.water.waterColor1, 4);
    const EnvLightGroup &rl = result.light;
    uint8_t lightColor[3];
    // The water gets the sun's colour already scaled by its intensity: 200 at 0.5 arrives as 100.
    EnvColorToBytes3(rl.sunColor[0] * rl.sunIntensity, rl.sunColor[1] * rl.sunIntensity,
                     rl.sunColor[2] * rl.sunIntensity, lightColor);
    WaterUpdate(water, seconds, focusPoint, *EnvLightGetSunDirection(&env->light), lightColor, params,
                &env->waterReflects);

    // Stored last, because the comparisons above need the values of the previous frame.
    env->applied = result;
    env->appliedFogScale = fogScale;
}
