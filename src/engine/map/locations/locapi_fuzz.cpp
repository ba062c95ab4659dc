// Fuzz target over the locations import and bloat: any bytes as Bloated and
// as Stripped data. What the bloat appends must import again.
#include <cstdlib>

#include "engine/map/locations/locapi.h"
#include "engine/map/write/maplocwrite.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<MapwLocationList> lists = {{0, {{1, 2, 64, 65535}}}, {1, {{3, 4, 5, 6}, {7, 8, 9, 10}}}};
    seeds->push_back(MapwLocationsStripped({}));
    seeds->push_back(MapwLocationsStripped(lists));
    seeds->push_back(MapwLocationsBloated(lists));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    if (CLocations *l = LocationsImport(uint32_t(size), data))
        LocationsDestroy(l);
    TArray<uint8_t> out;
    if (LocationsBloat(uint32_t(size), data, &out)) {
        CLocations *l = LocationsImport(out.Count(), out.Ptr());
        if (!l)
            std::abort();
        LocationsDestroy(l);
    }
    return 0;
}
