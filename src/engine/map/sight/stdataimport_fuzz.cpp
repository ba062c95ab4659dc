// Fuzz target over the sight import: any bytes as a Bloated Sight chunk.
// What the import keeps must answer thin and thick queries, finite or not,
// with a fraction in 0..1 and state changes by any id.
#include <cmath>
#include <cstdlib>

#include "engine/map/mapint.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/write/mapsightwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{0, 0, 1000, 1000};
const uint32_t kParams[4] = {};

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwSightChunk(MAP_STAGE_BLOAT, MapwSightNodes({MapwSightNode{}})));
    seeds->push_back(MapwSightBoxesChunk({{{100, -10, -10}, {200, 10, 10}, 0x8, 4},
                                          {{300, -10, -10}, {310, 10, 10}, 0x4 | 0x2, 5}}));
    const MapwBytes model = MapwSightModel({MapwSightBox(8, {100, -10, -10}, {200, 10, 10})}, 0);
    // The root takes 16 bytes, so its first child is at 16; that one has a single index, 16 + 4
    // bytes, which puts the second child at 36.
    const MapwBytes nodes = MapwSightNodes({{16, 36, 500, {}}, {0, 0, 250, {0}}, {0, 0, 0, {0}}});
    seeds->push_back(
        MapwSightChunk(MAP_STAGE_BLOAT, nodes, MapwSightPlacement(0, MAPW_SIGHT_IDENTITY, 9), model));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Keeps runs short, and the size fits the 32-bit count passed on.
    if (size > (1u << 16))
        return 0;
    CSight *sight = StCreate(kParams, kRect, uint32_t(size), data);
    if (!sight)
        return 0;
    if (sight->states.Count() != sight->data->placements.Count())
        std::abort();
    // Ordinary segments first, then one long enough to strain float arithmetic, one starting at
    // NaN and one at infinity.
    const MathVec3 ends[][2] = {{{0, 0, 0}, {1000, 0, 0}},
                                {{500, -100, 0}, {500, 100, 0}},
                                {{-1e30f, 5, 0}, {1e30f, 5, 0}},
                                {{NAN, 0, 0}, {1, 1, 1}},
                                {{250, 250, INFINITY}, {250, 250, 0}}};
    for (const auto &e : ends)
        for (float radius : {0.0f, 3.0f, 1e20f})
            for (uint32_t mask : {0u, 4u, 0xCu}) {
                // Outside 0..1, so a hit reported without a written fraction is noticed.
                float t = 2;
                const bool hit = StQueryLine(sight, e[0], e[1], mask, &t, radius);
                // Negating the whole range test also catches a NaN fraction, which would slip
                // through t < 0 || t >= 1.
                if (hit && !(t >= 0 && t < 1))
                    std::abort();
            }
    // 4, 5 and 9 are ids the seeds use; the last tries the largest value.
    for (uint32_t id : {4u, 5u, 9u, 0xFFFFFFFFu})
        StSetState(sight, id, 2);
    StDestroy(sight);
    return 0;
}
