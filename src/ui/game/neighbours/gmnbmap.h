// Stand-ins, recorded with NbRecord, of the agent-view calls the map
// windows make that the agent view does not offer yet.
#pragma once
#include <cstdint>
#include <vector>

// The trail grid of the current map: one word per cell of 1152 world units,
// 0 where the player has not walked, else the packed point (6 + 6 bits)
// within the cell; null with size 0 x 0 when none was given. Records
// "AvTrailGetGrid".
const uint16_t *AvTrailGetGrid(uint32_t size[2]);
// The grid the stand-in answers with (tests).
void GmNbMapSetTrailGrid(uint32_t across, uint32_t down, const std::vector<uint16_t> &cells);

