// Stand-ins for composite appearance (subsystem 13) and the game screen (18).
#pragma once
#include <cstdint>

#include "main/neighbours/nbrecord.h"

// Composite appearance.
void CompositePrepareData();
void CompositeReleaseCaches();

// Game screen: the client/stored value pairs of the value preferences 0 and
// 16-18.
struct PrefMappingPair {
    uint32_t clientValue;
    uint32_t storedValue;
};
void UiGetPrefMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count);
