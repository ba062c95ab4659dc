// Fuzz target over the vis data reader: the first byte picks a world
// rectangle, the rest is the VisData chunk. Every chunk of the map is then
// applied: vis data only ever raises (lowers the values of) block tops, and
// never touches the solid heights.
#include <cstdlib>
#include <cstring>

#include "engine/map/mapint.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect s_rects[] = {
    {-3072, -3072, 3072, 3072},
    {0, 0, 3072, 9216},
    {0, 0, 0, 0},
    {-15360, -15360, 15360, 15360},
};

template <typename T> void Put(FuzzInput *out, T v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof(v));
}

// A chunk for a map of chunksX × chunksY whose chunk (0, 0) has a record.
FuzzInput Chunk(uint8_t rect, uint32_t chunks, const std::vector<uint8_t> &codes) {
    FuzzInput blob;
    Put(&blob, int32_t(chunks * 4));
    for (uint32_t i = 1; i < chunks; ++i)
        Put(&blob, int32_t(-1));
    Put(&blob, -1000.0f);
    Put(&blob, -10.0f);
    blob.insert(blob.end(), codes.begin(), codes.end());
    FuzzInput out = {rect};
    Put(&out, MAP_VISDATA_MAGIC);
    Put(&out, uint32_t(0));
    Put(&out, 300.0f);
    Put(&out, uint32_t(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk(0, 4, {5, 5, 0, 0, 0, 252}));
    seeds->push_back(Chunk(1, 3, {0, 0, 10, 7, 7, 242}));
    seeds->push_back(Chunk(2, 1, {1, 2, 3, 3, 250, 9}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    const MapRect &rect = s_rects[data[0] % (sizeof(s_rects) / sizeof(s_rects[0]))];
    MapVisData *vis = MapVisDataImport(rect, uint32_t(size - 1), data + 1);
    if (!vis)
        return 0;
    if (uint64_t(vis->chunksX) * vis->chunksY * 4 > vis->heights.size())
        std::abort();
    MapVisBlock blocks[256];
    for (uint32_t cy = 0; cy <= vis->chunksY; ++cy)
        for (uint32_t cx = 0; cx <= vis->chunksX; ++cx) {
            for (uint32_t i = 0; i < 256; ++i)
                blocks[i] = {float(i), -float(i)};
            MapVisDataApply(vis, cx, cy, blocks);
            for (uint32_t i = 0; i < 256; ++i)
                if (!(blocks[i].top <= float(i)) || blocks[i].solid != -float(i))
                    std::abort();
        }
    MapVisDataFree(vis);
    return 0;
}
