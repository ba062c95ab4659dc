/*
 * Builds a CEnvironment by hand in a fixed order: defaults, builder, file names, then EnvInit. The
 * two add functions are for use inside the builder, and both go through Append. A record copies
 * the global settings at the moment it is added, so a builder that changes envGlobal must do so
 * before adding the records that should inherit the change.
 */
#include "engine/map/testsupport/envbuild.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/services/polygon.h"

namespace {

EnvRecord *Append(CEnvironment *env, uint32_t flags) {
    ASSERT(env);
    EnvRecord *record = EnvRecordNew();
    static_cast<EnvSettings &>(*record) = env->envGlobal;
    record->flags = flags;
    // Taken before Add, so the index equals the record's slot: 0 for the first record, 1 for the
    // second.
    record->index = int32_t(env->envArray.Count());
    env->envArray.Add(record);
    return record;
}

}  // namespace

CEnvironment *EnvTestMake(const MapRect &rect, EnvTestBuilder build, CTerrain *terrain, CMapWater *water) {
    auto *env = new CEnvironment();
    static_cast<EnvSettings &>(env->envGlobal) = EnvDefaultSettings;
    env->envGlobal.flags = ENV_GROUP_ALL;
    // An empty builder is accepted and leaves just the global record.
    if (build && !build(env)) {
        EnvObjectFree(env, false);
        return nullptr;
    }
    // Acquired while build is still alive, because records may point at strings it owns.
    EnvRecordAcquireFiles(&env->envGlobal);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i)
        EnvRecordAcquireFiles(env->envArray[i]);
    EnvInit(env, rect, terrain, water);
    return env;
}

EnvRecord *EnvTestAddCircle(CEnvironment *env, MathVec2 centre, float innerRadius, float outerRadius, uint32_t flags) {
    EnvRecord *record = Append(env, flags);
    record->centre = centre;
    record->innerRadiusSq = innerRadius * innerRadius;
    record->outerRadiusSq = outerRadius * outerRadius;
    return record;
}

EnvRecord *EnvTestAddPolygon(CEnvironment *env, const std::vector<MathVec2> &outline, float fadeDistance,
                             uint32_t flags) {
    ASSERT(!outline.empty());
    EnvRecord *record = Append(env, flags);
    record->polygon.AddRange(outline.data(), uint32_t(outline.size()));
    PointsCentroidRadius(record->polygon, &record->centre, &record->outerRadiusSq);
    // For a polygon this field holds the squared fade distance, not an inner radius: 20 is stored
    // as 400.
    record->innerRadiusSq = fadeDistance * fadeDistance;
    return record;
}
