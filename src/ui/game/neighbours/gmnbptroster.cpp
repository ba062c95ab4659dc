/*
 * Flags are kept by agent id until the reset.
 */
#include "ui/game/neighbours/gmnbptroster.h"

#include <map>

#include "main/neighbours/nbrecord.h"

namespace {

std::map<uint32_t, uint32_t> s_classFlags;

}  // namespace

uint32_t GmNbPtAgentClassFlags(uint32_t agentId) {
    // Looking up with find keeps a query from adding an entry. The answer is fetched before
    // recording, since the record includes it.
    const auto found = s_classFlags.find(agentId);
    const uint32_t flags = found == s_classFlags.end() ? 0 : found->second;
    NbRecord("MonsterClassFlags(%u) = 0x%x", agentId, flags);
    return flags;
}

void GmNbPtSetAgentClassFlags(uint32_t agentId, uint32_t flags) {
    s_classFlags[agentId] = flags;
}

void GmNbPtRosterReset() {
    s_classFlags.clear();
}
