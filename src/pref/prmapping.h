// The client/stored value pairs of the value preferences whose stored form
// may differ from the value the interface uses: 0 (autotournament party sort)
// and 16-18 (skill list rarity filter, sort method, view mode). The pairs are
// read while the preferences load, before any window exists, so they live
// with the preference tables rather than in the windows that use them.
#pragma once
#include <cstdint>

struct PrefMappingPair {
    uint32_t clientValue;
    uint32_t storedValue;
};

// Fills the table and its count for a mapped preference; both are cleared for
// any other preference.
void PrefGetUiMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count);
