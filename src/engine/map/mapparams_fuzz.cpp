// Fuzz target over the map parameters reader: any bytes as a parameters
// chunk. A refused chunk leaves the record as it was; an accepted one has a
// version of at least 1 and flag 0x20 from version 3 on.
#include <cstdlib>
#include <cstring>

#include "engine/map/mapint.h"
#include "fuzz/fuzzseed.h"

namespace {

FuzzInput Chunk(uint8_t version, size_t extra) {
    FuzzInput out(5 + sizeof(MapParams) + extra, 0);
    const uint32_t magic = MAP_PARAMS_MAGIC;
    std::memcpy(out.data(), &magic, 4);
    out[4] = MAP_PARAMS_FORMAT;
    const MapParams p = {-3072, -3072, 6144, 3072, uint32_t(version) << 24, {1, 2, 3, 4}};
    std::memcpy(out.data() + 5, &p, sizeof(p));
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk(0, 0));
    seeds->push_back(Chunk(3, 7));
    FuzzInput sixteen = Chunk(2, 0);
    sixteen.resize(16);
    seeds->push_back(sixteen);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MapParams p, before;
    std::memset(&p, 0x5A, sizeof(p));
    before = p;
    if (!MapParamsRead(&p, u"fuzz.map", uint32_t(size), data)) {
        if (std::memcmp(&p, &before, sizeof(p)))
            std::abort();
        return 0;
    }
    const uint8_t version = MapParamsVersion(p);
    if (!version || (version >= 3 && !(p.flags & MAP_PARAMS_FLAG_V3)))
        std::abort();
    return 0;
}
