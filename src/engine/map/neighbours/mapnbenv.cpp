/*
 * Makes an environment from defaults and a test's builder; the chunk's bytes only decide whether
 * the import is accepted. The order matters: defaults first, then the builder, then the acquiring
 * of file names for the global record and the added ones. A build that refuses is taken apart by
 * Discard before any name is acquired.
 */
#include "engine/map/neighbours/mapnbenv.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"
#include "engine/services/polygon.h"

namespace {

MapNbStandIn<MapNbEnvSettings> s_nb;

EnvRecord *Append(CEnvironment *env, uint32_t flags) {
    ASSERT(env);
    EnvRecord *record = EnvRecordNew();
    // Copies just the settings part of the global record. Later changes to the global record do
    // not reach this one, so a builder sets the globals first.
    static_cast<EnvSettings &>(*record) = env->envGlobal;
    record->flags = flags;
    // Taken before the Add, so it equals the record's place in envArray.
    record->index = int32_t(env->envArray.Count());
    env->envArray.Add(record);
    return record;
}

// What the environment's destruction frees, for a refused build (no file
// names acquired yet).
void Discard(CEnvironment *env) {
    // The head is fetched anew after each removal, and a tag is unlinked before it is deleted, so
    // the table does not point at freed memory.
    while (EnvTag *tag = env->tags.Head()) {
        env->tags.Remove(tag);
        delete tag;
    }
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        EnvRecordFree(env->envArray[i]);
        delete env->envArray[i];
    }
    env->envArray.Free();
    HashDestroy(&env->tags);
    EnvRecordFree(&env->envGlobal);
    EnvSkyDestroy(&env->sky);
    EnvLightFree(&env->light);
    EnvCloudsFree(&env->clouds);
    delete env;
}

}  // namespace

CEnvironment *EnvDataImport(uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("EnvDataImport %u", bytes);
    if (!MapNbChunkAccepted(s_nb.settings.failImports, MAP_ELEMENT_ENVIRONMENT, bytes, data))
        return nullptr;
    auto *env = new CEnvironment();
    static_cast<EnvSettings &>(env->envGlobal) = EnvDefaultSettings;
    env->envGlobal.flags = ENV_GROUP_ALL;
    if (s_nb.settings.build && !s_nb.settings.build(env)) {
        Discard(env);
        return nullptr;
    }
    EnvRecordAcquireFiles(&env->envGlobal);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i)
        EnvRecordAcquireFiles(env->envArray[i]);
    return env;
}

EnvRecord *MapNbEnvAddCircle(CEnvironment *env, MathVec2 centre, float innerRadius, float outerRadius,
                             uint32_t flags) {
    EnvRecord *record = Append(env, flags);
    record->centre = centre;
    // Radii are kept squared: 100 is stored as 10000.
    record->innerRadiusSq = innerRadius * innerRadius;
    record->outerRadiusSq = outerRadius * outerRadius;
    return record;
}

EnvRecord *MapNbEnvAddPolygon(CEnvironment *env, const std::vector<MathVec2> &outline, float fadeDistance,
                              uint32_t flags) {
    ASSERT(!outline.empty());
    EnvRecord *record = Append(env, flags);
    record->polygon.AddRange(outline.data(), uint32_t(outline.size()));
    PointsCentroidRadius(record->polygon, &record->centre, &record->outerRadiusSq);
    // For a polygon this field holds the squared fade distance, measured in the same way but not a
    // radius around the centre.
    record->innerRadiusSq = fadeDistance * fadeDistance;
    return record;
}

MapNbEnvSettings &MapNbEnvGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbEnvRecords() {
    return s_nb.records;
}

void MapNbEnvReset() {
    s_nb.Reset();
}
