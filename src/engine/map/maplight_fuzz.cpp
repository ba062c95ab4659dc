// Fuzz target over the map light reader: any bytes as a Light chunk. Every
// record kept has its graphics light, a refused chunk makes none, and
// freeing the light closes them all.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "fuzz/fuzzseed.h"

namespace {

template <typename T> void Put(FuzzInput *out, T v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof(v));
}

FuzzInput Chunk(uint16_t count) {
    FuzzInput out;
    Put(&out, MAP_LIGHT_MAGIC);
    Put(&out, MAP_LIGHT_VERSION);
    Put(&out, count);
    for (uint16_t i = 0; i < count; ++i) {
        Put(&out, int32_t(i * 10));
        Put(&out, int32_t(-i));
        Put(&out, int32_t(-200));
        Put(&out, uint32_t(10));
        Put(&out, uint32_t(500 + i));
        Put(&out, uint32_t(0x80FF4020u + i));  // colour bytes and intensity
    }
    return out;
}

size_t ZoneLights() {
    size_t n = 0;
    if (const CGrLightZone *zone = GrLightZoneGetDefault())
        for (const CGrLight *l = zone->m_head; l; l = l->m_next)
            ++n;
    return n;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk(0));
    seeds->push_back(Chunk(3));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const size_t before = ZoneLights();
    MapLight *light = MapLightCreate();
    const bool loaded = MapLightLoad(light, uint32_t(size), data);
    if (light->records.size() != light->lights.size() || (!loaded && !light->records.empty()))
        std::abort();
    if (ZoneLights() != before + light->lights.size())
        std::abort();
    MapLightFree(light);
    if (ZoneLights() != before)
        std::abort();
    return 0;
}
