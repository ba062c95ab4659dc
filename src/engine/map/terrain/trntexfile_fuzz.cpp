// Fuzz target over the load of a tile texture file: any bytes as the file
// (trailer, chunk file, low tile, average colour, high tile, or a plain image
// to bloat). A load that succeeds has both images; a bloated form loads
// again on its own without another bloat.
#include <cstdlib>

#include "engine/gr/grimage.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void FreeImages(TrnTexEntry *entry) {
    if (entry->lowTile)
        GrImageFree(entry->lowTile);
    if (entry->highTile)
        GrImageFree(entry->highTile);
    entry->lowTile = entry->highTile = nullptr;
}

const TrnTestTile kFour{{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}, true};

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(TrnTestTilePlain(kFour));
    seeds->push_back(TrnTestTileStored(kFour));
    seeds->push_back(TrnTestTileStored(TrnTestTileSolid(0xFF808080)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    TrnTexEntry entry;
    TArray<uint8_t> bloated;
    const bool ok = TrnTexLoadData(&entry, uint32_t(size), size ? data : nullptr, &bloated);
    Check(ok == (entry.lowTile && entry.highTile));
    Check(ok || (!entry.lowTile && !entry.highTile));
    FreeImages(&entry);
    if (bloated.Count()) {
        TrnTexEntry again;
        TArray<uint8_t> none;
        Check(TrnTexLoadData(&again, bloated.Count(), bloated.Ptr(), &none));
        Check(!none.Count());
        FreeImages(&again);
    }
    return 0;
}
