// Stand-in, recorded with NbRecord, of the party roster the join panel
// shows its incoming invitations in, until the roster is built: a frame
// that records its creation and answers the selection query (message 70)
// with the selection a test gives.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct PtSelection;

// Records "PtRoster create(styles 0x..., party N)".
int32_t GmNbPtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void GmNbPtRosterSetSelection(const PtSelection &selection);
