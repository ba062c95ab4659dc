// Fuzz target over the explored shading of the world map: any bytes as an
// explored grid the server sized (width, height, chunk and cell, then the
// grid's words, however many arrived). Cells outside the grid or past its
// words read unexplored; corner fractions stay in 0..1 and every geometry
// vertex stays on its chunk.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzzseed.h"
#include "ui/game/map/mapchunk.h"

namespace {

struct Header {
    uint32_t width, height;
    uint32_t chunkX, chunkY;  // taken modulo 64
    int32_t cellX, cellY;
};

FuzzInput Input(const Header &h, const std::vector<uint32_t> &words) {
    FuzzInput out(sizeof(h) + words.size() * 4);
    std::memcpy(out.data(), &h, sizeof(h));
    if (!words.empty())
        std::memcpy(out.data() + sizeof(h), words.data(), words.size() * 4);
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Input({32, 32, 0, 0, 5, 5}, std::vector<uint32_t>(32, 0x0F0F0F0F)));
    seeds->push_back(Input({64, 16, 1, 0, 63, 15}, std::vector<uint32_t>(32, ~0u)));
    seeds->push_back(Input({0x10000, 0x10000, 7, 9, -1, 70000}, {1, 2, 3}));
    seeds->push_back(Input({32, 4, 0, 0, 0, 0}, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < sizeof(Header) || size > (1u << 16))
        return 0;
    Header h;
    std::memcpy(&h, data, sizeof(h));
    std::vector<uint32_t> words((size - sizeof(h)) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + sizeof(h), words.size() * 4);
    const MapExploredGrid grid{h.width, h.height, words.data(), uint32_t(words.size())};

    const uint32_t mask = MapExploredGetNeighbourBits(grid, h.cellX, h.cellY);
    if (mask > 0x1FF || bool(mask & 0x10) != MapExploredTest(grid, h.cellX, h.cellY))
        std::abort();
    float e[4];
    MapExploredGetCorners(mask, e);
    for (float corner : e)
        if (!(corner >= 0.0f && corner <= 1.0f))
            std::abort();
    if (!mask && MapExploredGetBlockAlpha(mask))
        std::abort();
    MapExploredGetBlockAlpha(mask);

    const uint32_t cx = h.chunkX % 64, cy = h.chunkY % 64;
    std::vector<float> v(MAP_CHUNK_GEOSET_VERTICES * 7);
    std::vector<uint16_t> ix(MAP_CHUNK_GEOSET_INDICES);
    MapChunkBuildGeosetData(cx, cy, grid, v.data(), ix.data());
    const float x0 = float(cx * 512), y0 = float(cy * 512);
    for (uint32_t k = 0; k < MAP_CHUNK_GEOSET_VERTICES; ++k) {
        const float *p = &v[k * 7];
        if (p[0] < x0 || p[0] > x0 + 512 || -p[1] < y0 || -p[1] > y0 + 512 || !(p[5] >= 0 && p[5] <= 1))
            std::abort();
    }
    for (uint16_t i : ix)
        if (i >= MAP_CHUNK_GEOSET_VERTICES)
            std::abort();
    return 0;
}
