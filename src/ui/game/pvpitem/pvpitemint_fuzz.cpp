// Fuzz target over the server's PvP equipment table as the equipment pages
// read it: any words. A page's entry names only items and unlocks inside
// the tables, at most three unlocks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "const/constitempvp.h"
#include "fuzz/fuzzseed.h"
#include "ui/game/pvpitem/pvpitemint.h"

namespace {

void Put(std::vector<FuzzInput> *seeds, const ItemPvpSpec &spec) {
    FuzzInput in(sizeof(spec));
    std::memcpy(in.data(), &spec, sizeof(spec));
    seeds->push_back(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    ItemPvpSpec spec{};
    spec.count = 2;
    const uint32_t rows[2][7] = {{0, 3, 2, 12, 14, 0, 0}, {4, 400, 9, 500, 7, 8, 0}};
    std::memcpy(spec.entries, rows, sizeof(rows));
    Put(seeds, spec);
    spec.count = 0xFFFFFFFF;
    Put(seeds, spec);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ItemPvpSpec spec{};
    std::memcpy(&spec, data, std::min(size, sizeof(spec)));
    for (uint32_t page = 0; page <= PVP_ITEM_PAGES; ++page) {
        PvpEquipEntry entry{};
        if (!PvpItemPageFindEntry(spec, page, &entry))
            continue;
        if (page >= PVP_ITEM_PAGES || entry.item >= ITEM_PVP_ITEM_COUNT || entry.unlockCount > PVP_UPGRADE_LISTS)
            std::abort();
        for (uint32_t k = 0; k < entry.unlockCount; ++k)
            if (!entry.unlocks[k] || entry.unlocks[k] >= ITEM_PVP_UNLOCK_COUNT)
                std::abort();
    }
    return 0;
}
