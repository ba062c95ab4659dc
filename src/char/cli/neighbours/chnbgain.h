// Stand-ins for the agent view's gain displays: each records its call as one
// line ("AvShowGain0 5 120") through CharNbRecord.
#pragma once
#include <cstdint>

// Experience gained, shown over an agent.
void AvShowGain0(uint32_t agent, int32_t delta);
// Faction points of a kind (0-3) gained, shown over an agent.
void AvShowFactionGain(uint32_t agent, uint32_t kind, int32_t delta);
