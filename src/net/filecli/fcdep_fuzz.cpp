// Fuzz target over the dependency table: parsing, listing, resolving and the
// sorted pair list. A table is refused or sound; resolution always ends.
#include <cstdlib>
#include <unordered_set>

#include "fuzz/fuzzseed.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(FcTestBuildDepTable({}));
    seeds->push_back(FcTestBuildDepTable({{1, 2, {}}, {3, 4, {2}}, {5, 6, {2, 4}}}));
    seeds->push_back(FcTestBuildDepTable({{0x40001, 0x2001, {}}, {0x40002, 0x2002, {0x2001}},
                                          {0x40003, 0x2003, {0x2002, 0x2001}}, {0x40004, 0x2004, {0x2003}}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu)
        return 0;
    uint32_t bytes = uint32_t(size);
    FcDepFreeAll();
    bool parsed = FcDepParse(bytes, data) == 0;
    // Whatever a refused table left behind must still resolve without looping.
    TArray<FcPair> all;
    FcDepListAll(&all);
    uint32_t listed = all.Count();
    std::unordered_set<uint32_t> bases;
    for (uint32_t i = 0; i < listed; ++i) {
        if (parsed && (!all[i].fileId || !all[i].baseId || !bases.insert(all[i].baseId).second))
            abort();
    }
    // Kept across inputs, as the file client keeps it.
    static FcDepScratch *s_scratch = nullptr;
    FcDepResolve(&all, &s_scratch, false);
    // A sound table resolves to each of its entries exactly once.
    if (parsed) {
        std::unordered_set<uint32_t> resolved;
        for (uint32_t i = 0; i < all.Count(); ++i) {
            if (!resolved.insert(all[i].baseId).second)
                abort();
        }
        if (resolved.size() != listed)
            abort();
    }
    all.Free();
    TArray<FcPair> sorted;
    FcDepLoadSorted(bytes, data, &sorted);
    sorted.Free();
    FcDepFreeAll();
    return 0;
}
