// Fuzz target over the collision reader as the bloat runs it (parsing):
// every shape's vertices lie inside the vertex array, in order, and the
// shapes use them all.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "engine/map/testsupport/mapwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

FuzzInput Chunk(const std::vector<uint8_t> &shapeSizes) {
    std::vector<std::vector<MapwCollisionVertex>> shapes;
    for (uint8_t k : shapeSizes) {
        shapes.emplace_back();
        for (uint8_t i = 0; i < k; ++i)
            shapes.back().push_back({i * 50, -i * 25, i});
    }
    return MapwCollisionChunk(shapes);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk({3, 0, 4}));
    seeds->push_back(Chunk({}));
    seeds->push_back(Chunk({1}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    MapCollision *c = MapCollisionImport(uint32_t(size), data, true);
    if (!c)
        return 0;
    const MapCollisionVertex *next = c->vertices.data();
    for (uint32_t i = 0; i < c->shapes.size(); ++i) {
        const MapCollisionShape &s = c->shapes[i];
        if (s.index != i || s.first != next || s.one != 1)
            std::abort();
        next += s.count;
    }
    if (next != c->vertices.data() + c->vertices.size())
        std::abort();
    MapCollisionFree(c);
    return 0;
}
