#include "ui/game/neighbours/gmnbstatus.h"

#include <map>

#include "main/neighbours/nbrecord.h"

namespace {

constexpr uint32_t COLOR_NONE = 8;
std::map<uint32_t, uint32_t> s_colorIndex;

}  // namespace

uint32_t AvCharGetColorIndex(uint32_t agentId) {
    NbRecord("AvCharGetColorIndex(%u)", agentId);
    const auto it = s_colorIndex.find(agentId);
    return it == s_colorIndex.end() ? COLOR_NONE : it->second;
}

void GmNbStatusSetColorIndex(uint32_t agentId, uint32_t index) {
    s_colorIndex[agentId] = index;
}

void GmNbStatusReset() {
    s_colorIndex.clear();
}
