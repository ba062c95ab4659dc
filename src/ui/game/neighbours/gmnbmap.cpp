/*
 * Answers with a stored copy of the grid a test gives.
 */
#include "ui/game/neighbours/gmnbmap.h"

#include "main/neighbours/nbrecord.h"

namespace {
uint32_t s_trailSize[2];
std::vector<uint16_t> s_trail;
}  // namespace

const uint16_t *AvTrailGetGrid(uint32_t size[2]) {
    NbRecord("AvTrailGetGrid");
    size[0] = s_trailSize[0];
    size[1] = s_trailSize[1];
    return s_trail.empty() ? nullptr : s_trail.data();
}

void GmNbMapSetTrailGrid(uint32_t across, uint32_t down, const std::vector<uint16_t> &cells) {
    // The cell count must match the size: 3 by 2 needs six cells. Otherwise the grid is stored as
    // empty and reads as null, 0 by 0.
    const bool whole = cells.size() == size_t(across) * down;
    s_trail = whole ? cells : std::vector<uint16_t>();
    s_trailSize[0] = whole ? across : 0;
    s_trailSize[1] = whole ? down : 0;
}

