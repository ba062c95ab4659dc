// Fuzz target over the terrain element's import: any bytes as bloated data.
// Headers of more than 256 × 256 cells are skipped to keep runs quick (their
// grids are only allocated, never read). A terrain that imports has the size
// its header gave and is destroyed again; nothing may be left behind.
#include <cstdlib>
#include <cstring>

#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/testsupport/trnwrite.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

FuzzInput Seed(uint32_t w, uint32_t h, bool shadows, bool shiny) {
    TrnTestTerrain t = TrnTestTerrainFor(0, 0, float(w * XY_DIST), float(h * XY_DIST),
                                         [](float x, float y) { return float(int(3 * x - y) % 1000); });
    t.tileIds.assign(w * h, 2);
    t.tileTypes = {0, 1, 2};
    t.tileSurfaces = {4, 0x85, 6};
    if (shadows) {
        for (uint32_t c = 0; c < w * h / 1024; ++c) {
            std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
            for (uint32_t i = 3 * c; i < bitmap.size(); i += 29)
                bitmap[i] = 0xF1;
            t.shadowBitmaps.push_back(bitmap);
            t.shadowMasks.push_back(std::vector<uint8_t>(TRN_SHADOW_MASK_BYTES, uint8_t(7 * c)));
        }
    }
    t.shiny = shiny;
    t.shinyValues[3] = 0.5f;
    return TrnTestWriteBloated(t);
}

uint32_t ReadU32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Seed(32, 32, false, false));
    seeds->push_back(Seed(64, 32, true, true));
    seeds->push_back(Seed(32, 64, true, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    // Preamble 8 bytes, header tag and length 5, dims at 13 and 17.
    if (size >= 21 && uint64_t(ReadU32(data + 13)) * ReadU32(data + 17) > 256 * 256)
        return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    const MapRect rect{-500, -500, 5644, 2572};
    CTerrain *terrain = TerrainCreate(rect, 0x28, uint32_t(size), data, u"shiny\0a\0b\0", &progress);
    Check(progress.m_tasks.size() == 1);
    if (!terrain)
        return 0;
    Check(size >= 21 && terrain->dims[0] == ReadU32(data + 13) && terrain->dims[1] == ReadU32(data + 17));
    Check(terrain->tex.textureCount == 2);
    TerrainDestroy(terrain);
    return 0;
}
