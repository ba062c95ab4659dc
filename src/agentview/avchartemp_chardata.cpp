// Temporary: the cached character data the views use, until its module is
// merged.
#include <algorithm>
#include <vector>

#include "agentview/avchardata.h"

namespace {
// Owns one record per agent, indexed by agent id; a slot stays null until first asked for.
std::vector<IAgentView::CCharData *> s_table;
}  // namespace

IAgentView::CCharData *CharDataGet(uint32_t agentId) {
    // Growing the table moves only the pointers, so records handed out earlier stay valid until
    // CharDataShutdown.
    if (s_table.size() <= agentId)
        s_table.resize(agentId + 1);
    if (!s_table[agentId])
        s_table[agentId] = new IAgentView::CCharData;
    return s_table[agentId];
}

void CharDataReset(uint32_t agentId) {
    IAgentView::CCharData *data = CharDataGet(agentId);
    const uint8_t spare = data->spare, stance = data->stance;
    *data = {};
    data->spare = spare;
    data->stance = stance;
}

void CharDataShutdown() {
    for (IAgentView::CCharData *data : s_table)
        delete data;
    s_table.clear();
    s_table.shrink_to_fit();
}

float StatGetShown(const IAgentView::CCharStat &stat) {
    return std::min(stat.valueA, stat.valueB);
}

void StatAdvance(IAgentView::CCharStat *stat, float seconds) {
    // A value above 0 stops at 0, so 0.3 with a change of -0.5 gives 0. One already below 0 does
    // not sink further: -0.2 with -0.1 stays at -0.2.
    auto add = [](float start, float delta) {
        const float low = start > 0 ? 0.0f : start;
        return std::clamp(start + delta, low, 1.0f);
    };
    if (stat->rateB != 0)
        stat->valueB = add(stat->valueB, stat->rateB * seconds);
    if (stat->rateA != 0)
        stat->valueA = add(stat->valueA, stat->rateA * seconds);
}
