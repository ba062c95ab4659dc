// Fuzz target over the zones bloat: any bytes as a Stripped zones element.
// A refused bloat leaves the buffer as it was; an accepted one bloats the
// same again, and its zones load with no definitions named (or fail cleanly).
#include <cstdlib>
#include <cstring>

#include "engine/map/write/mapzonewrite.h"
#include "engine/map/zones/znapi.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const char16_t kDeps[] = u"a.tex\0b.tex\0c.mdl\0";

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwZonesStripped({}));
    MapwZonesData d;
    MapwZoneEntry grass;
    grass.spacing = 5;
    grass.models = {{u"a.tex", 0.5f, 0}, {u"b.tex", 1, 0}, {u"c.mdl", 1, 0}};
    d.defs.push_back({4, u"meadow", {grass}});
    d.textures.list = {{0, 1}, {1, 4}};
    d.zones.push_back({4, 9, 32768, {{0, 0}, {0, 800}, {800, 800}, {800, 0}}});
    d.zones.push_back({0, 1, 1, {{-3000, -3000}, {-2000, 0}, {-1000, -3000}}});
    seeds->push_back(MapwZonesStripped(d));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    TArray<uint8_t> out;
    out.Add(0x77);
    if (!ZonesBloat(kRect, 0, uint32_t(size), data, &out)) {
        if (out.Count() != 1 || out[0] != 0x77)
            std::abort();
        return 0;
    }
    TArray<uint8_t> again;
    again.Add(0x77);
    if (!ZonesBloat(kRect, 0, uint32_t(size), data, &again) || again.Count() != out.Count() ||
        std::memcmp(again.Ptr(), out.Ptr(), out.Count()) != 0)
        std::abort();
    CZones *zones = ZonesImport(kRect, 0, out.Count() - 1, out.Ptr() + 1, kDeps);
    ZonesDestroy(zones);
    return 0;
}
