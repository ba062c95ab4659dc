/*
 * Keeps a table of combo states by agent id that the other two functions fill and clear, while the
 * read records its call and answers 0 for an id without an entry.
 */
#include "ui/game/controls/neighbours/gmctlnbav.h"

#include <map>

#include "main/neighbours/nbrecord.h"

namespace {

std::map<uint32_t, uint32_t> s_comboStates;

}  // namespace

uint32_t AvCharGetComboState(uint32_t agentId) {
    NbRecord("AvCharGetComboState(%u)", agentId);
    const auto found = s_comboStates.find(agentId);
    return found == s_comboStates.end() ? 0 : found->second;
}

void GmCtlNbSetComboState(uint32_t agentId, uint32_t state) {
    s_comboStates[agentId] = state;
}

void GmCtlNbResetComboStates() {
    s_comboStates.clear();
}
