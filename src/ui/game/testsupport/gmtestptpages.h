// Recording pages for the party window's tests: the roster page of its
// scroll view on a game map and the formation panel in outposts. Each measures as its
// size setter says and answers the window's class messages.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Roster page: records "PtRoster create(party)"; message 71 answers the
// changed flag set by GmTestPtSetChanged and clears it.
int32_t GmTestPtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Formation panel: records "PtFormation start(mission, value)" and
// "PtFormation hold(flag)"; 70 answers the placement, 71 the list height.
int32_t GmTestPtFormationProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// What the stand-ins answer (kept until GmTestPtReset).
void GmTestPtSetPreferred(float w, float h);
void GmTestPtSetListHeight(uint32_t h);
void GmTestPtSetPlacement(uint32_t placement);
void GmTestPtSetChanged(uint32_t changed);
void GmTestPtReset();
