// Fuzz target over the collision reader as the bloat runs it (parsing):
// every shape's vertices lie inside the vertex array, in order, and the
// shapes use them all.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "fuzz/fuzzseed.h"

namespace {

template <typename T> void Put(FuzzInput *out, T v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof(v));
}

FuzzInput Chunk(const std::vector<uint8_t> &shapeSizes) {
    FuzzInput out;
    uint32_t total = 0;
    for (uint8_t k : shapeSizes)
        total += k;
    Put(&out, MAP_COLLISION_MAGIC);
    Put(&out, uint8_t(0));
    Put(&out, uint16_t(shapeSizes.size()));
    Put(&out, uint16_t(total));
    for (uint8_t k : shapeSizes) {
        Put(&out, k);
        for (uint8_t i = 0; i < k; ++i) {
            Put(&out, int32_t(i * 50));
            Put(&out, int32_t(-i * 25));
            Put(&out, uint8_t(i));
        }
    }
    return out;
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
