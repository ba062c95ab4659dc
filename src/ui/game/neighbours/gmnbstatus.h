// Stand-in, recorded with NbRecord, for the read the status frames make of a
// service not built yet: an agent's team colour index in the agent view.
#pragma once
#include <cstdint>

// Team colour index 0..7 of a character; the stand-in answers 8, none.
uint32_t AvCharGetColorIndex(uint32_t agentId);
