// Fuzz target over the map light reader: any bytes as a Light chunk. Every
// record kept has its graphics light, a refused chunk makes none, and
// freeing the light closes them all.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "engine/map/testsupport/maplighttest.h"
#include "engine/map/testsupport/mapwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

FuzzInput Chunk(uint16_t count) {
    std::vector<MapwLight> lights;
    for (uint16_t i = 0; i < count; ++i)
        lights.push_back({i * 10, -i, -200, 10, 500u + i, {uint8_t(0x20 + i), 0x40, 0xFF}, 0x80});
    return MapwLightChunk(lights);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk(0));
    seeds->push_back(Chunk(3));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const size_t before = MapLightTestZoneLights();
    MapLight *light = MapLightCreate();
    const bool loaded = MapLightLoad(light, uint32_t(size), data);
    if (light->records.size() != light->lights.size() || (!loaded && !light->records.empty()))
        std::abort();
    if (MapLightTestZoneLights() != before + light->lights.size())
        std::abort();
    MapLightFree(light);
    if (MapLightTestZoneLights() != before)
        std::abort();
    return 0;
}
