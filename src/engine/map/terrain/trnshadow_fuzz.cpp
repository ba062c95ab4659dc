// Fuzz target over the shadow sub-chunk reader: the first byte picks the
// chunk grid, the rest is the payload. A payload that reads writes back as
// its own prefix, and every chunk's stream decodes or fails without harm.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz/fuzzseed.h"

namespace {

uint32_t GridX(uint8_t b) {
    return b % 3 + 1;
}
uint32_t GridY(uint8_t b) {
    return b / 3 % 2 + 1;
}

// A payload as the bloat writes it: each chunk's bitmap a band of shadow.
FuzzInput Seed(uint8_t grid) {
    const uint32_t dims[2] = {GridX(grid), GridY(grid)};
    TrnShadowStore store;
    TrnShadowStoreInit(&store, dims);
    std::vector<std::vector<uint8_t>> streams(store.records.Count());
    for (uint32_t i = 0; i < store.records.Count(); ++i) {
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
        for (uint32_t r = 10 * i; r < 10 * i + 40; ++r)
            std::memset(&bitmap[r * TRN_SHADOW_ROW_BYTES + i], 0xFF, 5);
        streams[i].resize(TRN_SHADOW_BITMAP_BYTES);
        uint32_t count = 0;
        TrnShadowEncode(bitmap.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROWS,
                        uint32_t(streams[i].size()), streams[i].data(), &count);
        streams[i].resize(count);
        store.records[i].byteCount = count;
        store.records[i].stream = streams[i].data();
        store.records[i].mask[i] = 0x81;
    }
    TArray<uint8_t> out;
    TrnMapWriteShadows(&store, &out);
    FuzzInput in(1, grid);
    in.insert(in.end(), out.Ptr(), out.Ptr() + out.Count());
    TrnShadowStoreFree(&store);
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Seed(0));
    seeds->push_back(Seed(5));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 18))
        return 0;
    const uint32_t dims[2] = {GridX(data[0]), GridY(data[0])};
    TrnShadowStore store;
    TrnShadowStoreInit(&store, dims);
    if (TrnMapReadShadows(&store, data + 1, uint32_t(size - 1))) {
        TArray<uint8_t> out;
        if (!TrnMapWriteShadows(&store, &out) || out.Count() > size - 1 ||
            (out.Count() && std::memcmp(out.Ptr(), data + 1, out.Count())))
            std::abort();
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES);
        for (uint32_t cy = 0; cy < dims[1]; ++cy)
            for (uint32_t cx = 0; cx < dims[0]; ++cx)
                TrnMapDecodeShadowTile(&store, cx, cy, bitmap.data());
    }
    TrnShadowStoreFree(&store);
    return 0;
}
