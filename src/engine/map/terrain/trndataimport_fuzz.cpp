// Fuzz target over the terrain element's import: any bytes as bloated data.
// Headers of more than 256 × 256 cells are skipped to keep runs quick (their
// grids are only allocated, never read). A terrain that imports has the size
// its header gave and is destroyed again; nothing may be left behind.
#include <cstdlib>
#include <cstring>

#include "engine/map/services/msprogress.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

FuzzInput Seed(uint32_t w, uint32_t h, bool shadows, bool shiny) {
    TrnTestTerrain t = TrnTestTerrainRich(w, h, shadows, shiny);
    // Only the bloated form holds heights off the 16 grid and surfaces with
    // the top bit.
    t.heights[w + 1] = -3.25f;
    t.tileSurfaces[1] |= 0x80;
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
    Check(terrain->tex.tileColors.Count() == 2);
    TerrainDestroy(terrain);
    return 0;
}
