// Fuzz target over the path element's bloat: any bytes as Stripped data,
// bloated over a level terrain and an empty props object. A bloat that
// succeeds must load (unless it is fast-save data); one that fails leaves the output as it was.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

const MapRect s_rect{0, 0, 3072, 3072};

// Made once: the bloat only reads them.
const PathBloatInput &Input() {
    static CTerrain *terrain = TerrainCreateDefault(s_rect, 0);
    static CProps *props = PropsCreate(s_rect);
    static const PathBloatInput input{0, 0, s_rect, terrain, props, nullptr, nullptr};
    Check(terrain && props);
    return input;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(PathwStripped({{1536, 1536}}, 0x1234));
    seeds->push_back(PathwStripped({{100, 100}, {2900.5f, 17.25f}, {1536, 3000}}, 0, 5));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    out.Add(0x5A);
    const bool ok = PathDataBloat(Input(), uint32_t(size), data, &progress, &out);
    Check(progress.m_tasks.size() == 1);
    Check(out.Count() >= 1 && out[0] == 0x5A);
    if (!ok) {
        Check(out.Count() == 1);
        return 0;
    }
    const uint32_t guid[4] = {};
    CPath *path = PathDataLoad(guid, out.Count() - 1, out.Ptr() + 1, nullptr);
    // The sequence is carried over; fast-save data bloats but never loads.
    uint32_t sequence;
    memcpy(&sequence, data + 5, 4);
    Check(path != nullptr || sequence == PATH_SEQUENCE_FAST_SAVE);
    PathObjectDestroy(path);
    return 0;
}
