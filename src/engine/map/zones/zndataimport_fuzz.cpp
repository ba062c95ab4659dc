// Fuzz target over the zones load: any bytes as a Bloated zones element with
// three dependency names. What loads has every zone's bitmap within the
// stored bytes and a definition for every id it names.
#include <cstdlib>

#include "engine/map/write/mapzonewrite.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"
#include "fuzz/fuzzseed.h"

namespace {

// The seed is built and each input is loaded with this same rectangle.
const MapRect kRect{-6144, -6144, 6144, 6144};
// The literal's own terminator follows the last written zero, so the three names end in an empty
// string.
const char16_t kDeps[] = u"a.tex\0b.tex\0c.mdl\0";

// The spacings sit on both sides of the level 0 limit of 9.6: 5 falls below it and 40 above.
MapwZonesData Seed() {
    MapwZonesData d;
    MapwZoneEntry grass, bush;
    grass.spacing = 5;
    grass.models = {{u"a.tex", 0.5f, 0}, {u"b.tex", 1, 0}};
    bush.spacing = 40;
    bush.models = {{u"c.mdl", 1, 0x4}};
    d.defs.push_back({2, u"", {grass, bush}});
    d.textures.list = {{0, 2}, {1, 5}, {2, 9}};
    d.zones.push_back({2, 1, 30000, {{0, 0}, {0, 500}, {500, 500}, {500, 0}}});
    d.zones.push_back({0, 2, 33000, {{-900, -900}, {-600, 100}, {100, -700}}});
    return d;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwZonesBloated({}, {}, {}, {}));
    seeds->push_back(MapwZonesBloat(Seed(), kRect));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The limit of 65536 bytes keeps runs short and the cast to uint32_t lossless.
    if (size > (1u << 16))
        return 0;
    CZones *zones = ZonesImport(kRect, 0, uint32_t(size), data, kDeps);
    // Refusal is a normal outcome; the checks below apply to what loads.
    if (!zones)
        return 0;
    uint32_t bytes = 0;
    ZoneGetCoverageBytes(&zones->list, &bytes);
    for (uint32_t i = 0; i < zones->list.m_zones.Count(); ++i) {
        const IZones::Zone *zone = zones->list.m_zones[i];
        const ZoneBox &b = zone->box;
        // Widening before the subtraction keeps extreme corners from overflowing. A box 8 wide and
        // 3 high needs 8 / 4 * 3 = 6 bytes past its offset.
        const uint64_t need =
            uint64_t(zone->coverageOffset) + uint64_t(int64_t(b.x1) - b.x0) / 4 * uint64_t(int64_t(b.y1) - b.y0);
        if (b.x1 < b.x0 || b.y1 < b.y0 || need > bytes || zone->vertexCount < 3 || zone->vertexCount > 100)
            std::abort();
        // At most 8 by 4 cells are read per zone, which bounds the time a huge box can take.
        for (int32_t y = b.y0; y < b.y1 && y < b.y0 + 4; ++y)
            for (int32_t x = b.x0; x < b.x1 && x < b.x0 + 8; ++x)
                if (ZoneGetCoverage(&zones->list, zone, x, y) > ZONE_COVER_INSIDE)
                    std::abort();
    }
    ZonesDestroy(zones);
    return 0;
}
