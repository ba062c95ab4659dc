// Fuzz target over the terrain element's bloat: any bytes as stripped data.
// The map rectangle follows the header word when it describes at most
// 128 × 128 cells (so mutations reach the later steps), else it is fixed.
// A failed bloat leaves the buffer as it was; a bloat that succeeds is
// imported again. Nothing may be left behind.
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

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(TrnTestWriteStripped(TrnTestTerrainRich(32, 32, false, false)));
    seeds->push_back(TrnTestWriteStripped(TrnTestTerrainRich(64, 32, true, true)));
    seeds->push_back(TrnTestWriteStripped(TrnTestTerrainRich(32, 64, true, false)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    TrnBloatContext context{{0, 0, 32 * 96, 32 * 96}, 0};
    if (size >= 10) {
        uint32_t word;
        memcpy(&word, data + 6, 4);
        const uint32_t w = ((word >> 24) + 1) * 32, h = (((word >> 16) & 0xFF) + 1) * 32;
        if (w <= 128 && h <= 128)
            context.mapRect = {0, 0, float(w * XY_DIST), float(h * XY_DIST)};
    }
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> buffer;
    buffer.Add(0xA5);
    const bool ok = TerrainBloatData(&context, uint32_t(size), data, &progress, &buffer);
    Check(progress.m_tasks.size() == 1);
    if (!ok) {
        Check(buffer.Count() == 1 && buffer[0] == 0xA5);
        return 0;
    }
    Check(buffer.Count() > 9 && memcmp(buffer.Ptr() + 1, data, 5) == 0);
    CTerrain *terrain = TerrainCreate(context.mapRect, 0, buffer.Count() - 1, buffer.Ptr() + 1, u"", &progress);
    Check(progress.m_tasks.size() == 1);
    if (terrain)
        TerrainDestroy(terrain);
    return 0;
}
