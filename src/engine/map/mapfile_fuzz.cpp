// Fuzz target over whole map files: any bytes are loaded as a client map and
// bloated from the stripped to the bloated stage, and a bloated result is
// loaded again. Whatever fails must leave no element object behind.
#include <cstdlib>

#include "base/services/riff.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mapwrite.h"
#include "fuzz/fuzzseed.h"
#include "engine/map/zones/znint.h"

namespace {

constexpr const char16_t *kName = u"fuzz.map";

bool IsMapFileType(uint32_t bytes, const void *data) {
    const uint8_t type = RiffGetType(bytes, data);
    return type == 1 || type == 3;
}

void CheckNothingAlive() {
    if (ZonesLiveCount())
        std::abort();
}

void LoadAndDrop(uint32_t bytes, const void *data) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    CMapData *map = MapDataLoad(MAP_TYPE_CLIENT, kName, bytes, data, &progress);
    // A failure leaves only the failing element's task open.
    if (progress.m_tasks.size() != (map ? 1u : 2u) && IsMapFileType(bytes, data))
        std::abort();
    if (map)
        MapDataDestroy(map);
    CheckNothingAlive();
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwSerialize(MapwClientMap(kName)));
    MapwClientOptions stripped;
    stripped.stage = MAP_STAGE_STRIP;
    stripped.mission.points[0] = {{10, 20, 127, 1}, {-5, 7, -127, 2}};
    stripped.mission.words = {{1, 2}};
    seeds->push_back(MapwSerialize(MapwClientMap(kName, stripped)));
    MapwClientOptions small;
    small.visData = false;
    small.lights.clear();
    MapwFile file = MapwClientMap(kName, small);
    file.fileType = 1;
    MapwRemove(&file, MAP_ELEMENT_WATER, MAP_STAGE_BLOAT, false);
    MapwSetDeps(&file, MAP_ELEMENT_SOUND, MAP_STAGE_BLOAT, {});
    seeds->push_back(MapwSerialize(file));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    LoadAndDrop(uint32_t(size), data);

    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    const uint32_t ok =
        MapDataBloat(kName, uint32_t(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &out, nullptr, 0);
    if (!ok && out.Count())
        std::abort();  // a failed bloat appends nothing
    if (progress.m_tasks.size() != (ok ? 1u : 2u) && IsMapFileType(uint32_t(size), data))
        std::abort();
    CheckNothingAlive();
    if (out.Count())
        LoadAndDrop(out.Count(), out.Ptr());
    return 0;
}
