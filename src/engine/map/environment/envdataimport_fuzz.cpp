// Fuzz target over the environment import: any bytes as an Environment chunk
// with three dependency names. Every tag names a record that exists, every
// record's index is its place, and destroying releases every shared name.
#include <cstdlib>

#include "engine/map/environment/envdataimport.h"
#include "engine/map/write/mapenvwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const char16_t kDeps[] = u"a.tex\0b.tex\0c.dds\0";

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    MapwEnvData d = MapwEnvDefaultData();
    seeds->push_back(MapwEnvChunk(d));
    d.tables[0].push_back(MapwEnvClouds(1, 2, 3, 4, 5, 1));
    d.tables[5].push_back(MapwEnvSky(1, {0, 1, 2, ENV_DATA_NO_NAME}, 2, 3, 4, 5));
    d.locals = {{{1, 0, 0, 0, 0, 1, 0, 0}, 10, 20, 30, 40}, {}};
    d.tags = {{3, 0, 1}, {4, ENV_DATA_GLOBAL, 0}};
    d.outlines = true;
    d.outlineList = {{1, {{0, 0}, {10, 0}, {5, 5}}}};
    seeds->push_back(MapwEnvChunk(d));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CEnvironment *env = EnvImport(uint32_t(size), data, kDeps);
    if (!env) {
        if (EnvFileTableCount())
            std::abort();
        return 0;
    }
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        const EnvRecord *r = env->envArray[i];
        if (r->index != int32_t(i) || (r->tag && EnvGetRecord(env, r->tag->index) != r))
            std::abort();
    }
    EnvInit(env, MapRect{0, 0, 6144, 6144}, nullptr, nullptr);
    EnvDestroy(env);
    if (EnvFileTableCount())
        std::abort();
    return 0;
}
