// Fuzz target over the SlotOrder bytes the account keeps on the login
// server: whatever they hold, every slot of the list gets exactly one
// position, characters named by valid unique bytes keep theirs, and a list
// the bytes place fully and uniquely needs no repair.
#include <cstring>

#include "fuzz/fuzzseed.h"
#include "ui/char/uicharselect.h"

namespace {

void Check(bool holds) {
    if (!holds)
        __builtin_trap();
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back({2, 1, 2, 1});
    seeds->push_back({2, 1, 1, 1});
    seeds->push_back({3, 0, 3});
    seeds->push_back({2, 2, 5, 1, 0, 2});
    seeds->push_back({0, 3});
}

// Input: character count, empty slot count, then the SlotOrder bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t chars = data[0] % 40, empties = data[1] % 8;
    const uint8_t *order = data + 2;
    const auto count = uint32_t(size - 2 < CHAR_SELECT_SLOT_ORDER_MAX ? size - 2 : CHAR_SELECT_SLOT_ORDER_MAX);
    TArray<CharSelectEntry> list(5);
    for (uint32_t i = 0; i < chars + empties; ++i) {
        CharSelectEntry *e = list.New();
        memset(e, 0, sizeof(*e));
        e->slotIndex = -1;
        if (i < chars) {
            e->info.name[0] = char16_t(u'A' + i / 26);
            e->info.name[1] = char16_t(u'a' + i % 26);
        }
    }
    const uint32_t n = list.Count();
    const bool ok = CharSelectApplySlotOrder(&list, order, count);
    bool seen[48] = {};
    bool unique = count >= chars;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t p = list[i].slotIndex;
        Check(p >= 0 && uint32_t(p) < n && !seen[p]);
        seen[p] = true;
        if (i < count && order[i] >= 1 && order[i] <= n) {
            bool first = true;
            for (uint32_t j = 0; j < i; ++j)
                first = first && order[j] != order[i];
            if (first)
                Check(uint32_t(p) == uint32_t(order[i]) - 1u);
        }
    }
    for (uint32_t i = 0; i < n && i < count && unique; ++i) {
        unique = order[i] >= 1 && order[i] <= n;
        for (uint32_t j = 0; j < i && unique; ++j)
            unique = order[j] != order[i];
    }
    if (unique)
        Check(ok);
    return 0;
}
