#include "ui/game/neighbours/gmnbmap.h"

#include <utility>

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
    const bool whole = cells.size() == size_t(across) * down;
    s_trail = whole ? cells : std::vector<uint16_t>();
    s_trailSize[0] = whole ? across : 0;
    s_trailSize[1] = whole ? down : 0;
}

namespace {
std::vector<std::pair<uint32_t, uint32_t>> s_agentColors;
}  // namespace

void AvGetAgentColor(uint32_t *argb, uint32_t agentId, uint32_t style) {
    NbRecord("AvGetAgentColor(%u)", agentId);
    (void)style;
    *argb = 0xFFFFFFFF;
    for (const auto &[agent, colour] : s_agentColors)
        if (agent == agentId)
            *argb = colour;
}

void GmNbMapSetAgentColor(uint32_t agentId, uint32_t argb) {
    for (auto &[agent, colour] : s_agentColors)
        if (agent == agentId) {
            colour = argb;
            return;
        }
    s_agentColors.emplace_back(agentId, argb);
}

void GmNbMapClearAgentColors() {
    s_agentColors.clear();
}
