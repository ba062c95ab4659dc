// Stand-ins, recorded with NbRecord, of what the party roster and its rows
// use before it lands: the player and invitation rows, the agent panel
// wrapper with its styles, the party's display name and the monster class
// flag word of an agent.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Rows: record "<kind> create(id)" and "<kind> select(type,flag,id)" for
// message 70; a player row answers nothing else.
int32_t GmNbPtPlayerRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmNbPtPartyEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Agent panel: 20 units high; records "Panel highlight(agent,flag)" for 73
// and "Panel enable(agent,flag)" for enable changes.
int32_t GmNbPtAgentPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
uint32_t GmNbPtAgentPanelStyles(FrameId row);
// The party's display name (coded); records "PartyGetName(party)".
const char16_t *GmNbPtPartyGetName(uint32_t partyId);
// The flag word of an agent's monster class record (0 unless set).
uint32_t GmNbPtAgentClassFlags(uint32_t agentId);
void GmNbPtSetAgentClassFlags(uint32_t agentId, uint32_t flags);
void GmNbPtRosterReset();
