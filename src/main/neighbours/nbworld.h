// Stand-ins for the game screen (subsystem 18).
#pragma once
#include <cstdint>

#include "main/neighbours/nbrecord.h"

// Game screen: the client/stored value pairs of the value preferences 0 and
// 16-18.
struct PrefMappingPair {
    uint32_t clientValue;
    uint32_t storedValue;
};
void UiGetPrefMapping(uint32_t pref, const PrefMappingPair **table, uint32_t *count);
