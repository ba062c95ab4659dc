// Fuzz target over the occluders import: any bytes as an Occluders chunk.
// A query from a few viewpoints finds no more occluders than were loaded,
// and its points are theirs.
#include <cstdlib>

#include "engine/map/occluders/occluders.h"
#include "engine/map/write/mapoccwrite.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwOccludersChunk({}));
    seeds->push_back(MapwOccludersChunk(
        {{1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}}, {2, {{5000, 5, 1}}}, {3, {}}, {4, {{-30000, 0, 0}}}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    COccluders *o = OccludersImport(uint32_t(size), data, nullptr);
    if (!o)
        return 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < o->occluders.Count(); ++i)
        total += o->occluders[i]->points.Count();
    for (const MathVec3 &at : {MathVec3{0, 0, 0}, MathVec3{5000, 0, 0}, MathVec3{-25000, 100, 0}}) {
        TArray<OccluderPoint> points;
        uint32_t count = 0;
        OccludersQuery(o, at, &points, &count);
        if (count > o->occluders.Count() || points.Count() > total)
            std::abort();
        TArray<float> quads;
        OccludersQueryQuads(o, at, &quads, &count);
        if (quads.Count() != count * 12)
            std::abort();
    }
    OccludersDestroy(o);
    return 0;
}
