#include "pref/prmapping.h"

#include <iterator>

namespace {

// Every value the windows offer is stored as it is; the first pair gives the
// default (the small skill view).
const PrefMappingPair s_partySort[] = {{0, 0}, {1, 1}, {2, 2}};
const PrefMappingPair s_rarity[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
const PrefMappingPair s_sortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
const PrefMappingPair s_viewMode[] = {{1, 1}, {0, 0}, {2, 2}};

template <size_t N>
void Give(const PrefMappingPair (&pairs)[N], const PrefMappingPair **table, uint32_t *count) {
    *table = pairs;
    *count = uint32_t(N);
}

}  // namespace

void PrefGetUiMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count) {
    *table = nullptr;
    *count = 0;
    switch (pref) {
    case 0: Give(s_partySort, table, count); break;
    case 16: Give(s_rarity, table, count); break;
    case 17: Give(s_sortMethod, table, count); break;
    case 18: Give(s_viewMode, table, count); break;
    default: break;
    }
}
