// Stand-in of what the party roster uses before it lands: the flag word of
// an agent's monster class record, which decides whether a team agent is
// listed.
#pragma once
#include <cstdint>

// The flag word of an agent's monster class record (0 unless set).
uint32_t GmNbPtAgentClassFlags(uint32_t agentId);
void GmNbPtSetAgentClassFlags(uint32_t agentId, uint32_t flags);
void GmNbPtRosterReset();
