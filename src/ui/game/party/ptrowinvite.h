// The roster's invitation rows: a party that invited the player's party
// (incoming, style PT_PARTY_ENTRY_STYLE_INCOMING) or that the player's party
// invited (outgoing), named by its leader, with its size and a tooltip of
// its members once it has more than one. Targeting one of its members in
// the world, or clicking the row, selects the invitation. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"

// Create param: the other party's id (non-zero). Class message 70
// (PT_ROW_MSG_SELECT, const PtRosterSelection *) shows the row's selection
// state; raises 7 (PT_ROW_NOTIFY_SELECT) with a selection request.
int32_t PtPartyEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_PARTY_ENTRY_STYLE_INCOMING = 0x8000;

inline constexpr int32_t PT_PARTY_ENTRY_NAME = 0;       // "NameProf"
inline constexpr int32_t PT_PARTY_ENTRY_SELECTION = 1;  // "Selection"
inline constexpr int32_t PT_PARTY_ENTRY_COUNT = 2;      // "TxtCount"

// The tooltip's text for a party: one line per player followed by that
// player's heroes, then one per henchman (coded, in the thread's buffer).
const CodedString *PtPartyEntryTipText(uint32_t partyId);

// A click raises GM_UI_MSG_SELECT_PLAYER (gmviewselect.h) with the leader's
// player id: GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK after a double
// click, GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT after a single one.
