// The automated tournament window: the tournament list with details, and
// the parties view of one tournament instance, kept fresh by polling.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_MSG_TOURNAMENT_REGISTRATIONS = 0x10000114;
// Sent with an int32_t as the out slot. A live window writes 1; without one the slot keeps what
// the sender put there.
inline constexpr uint32_t UI_MSG_TOURNAMENT_WINDOW_ASK = 0x10000186;
// Broadcast by the window itself, with value 1 when it is created and 0 when it is destroyed.
inline constexpr uint32_t UI_MSG_TOURNAMENT_WINDOW_SHOWN = 0x10000188;

inline constexpr int32_t ATN_MAIN_CHILD_PARTIES = 0;
inline constexpr int32_t ATN_MAIN_CHILD_LIST = 1;
// A null pointer or id 0 shows the list instead.
inline constexpr uint32_t ATN_MAIN_MSG_SHOW = 70;  // const uint32_t *: tournament id
// Parties mode is 0, so a zeroed mode is a real one; ATN_MODE_NEW is the value for not yet chosen.
inline constexpr uint32_t ATN_MODE_PARTIES = 0;
inline constexpr uint32_t ATN_MODE_LIST = 1;
inline constexpr uint32_t ATN_MODE_NEW = 2;
// The client throttles requests on its own, so a poll need not lead to a message.
inline constexpr float ATN_POLL_SECONDS = 5.0f;
// Value 0 pairs opponents in the party list; any other value lists the parties in plain order.
inline constexpr uint32_t ATN_PREF_VIEW_MODE = 0;

// List panel: 0 close, 1 view, 2 heading, 3 tournament list.
inline constexpr int32_t ATN_LIST_CHILD_CLOSE = 0;
inline constexpr int32_t ATN_LIST_CHILD_VIEW = 1;
inline constexpr int32_t ATN_LIST_CHILD_HEADING = 2;
inline constexpr int32_t ATN_LIST_CHILD_LIST = 3;
// Message numbers belong to the procedure that receives them: 70 is a refill here, but it shows a
// tournament when sent to the window and unselects when sent to an entry.
inline constexpr uint32_t ATN_LIST_MSG_REFILL = 70;
inline constexpr uint32_t ATN_LIST_MSG_MARKS = 71;

// Tournament list: 0 view, 1 detail.
inline constexpr int32_t ATN_TLIST_CHILD_VIEW = 0;
inline constexpr int32_t ATN_TLIST_CHILD_DETAIL = 1;
inline constexpr uint32_t ATN_ENTRY_MSG_UNSELECTED = 70;
inline constexpr uint32_t ATN_ENTRY_MSG_SELECTED = 71;
inline constexpr uint32_t ATN_ENTRY_MSG_SET = 89;         // const MissionCliTournament *
inline constexpr uint32_t ATN_ENTRY_MSG_REGISTERED = 90;  // flag
inline constexpr int32_t ATN_ENTRY_CHILD_HIGHLIGHT = 0;
inline constexpr int32_t ATN_ENTRY_CHILD_TITLE = 1;
inline constexpr int32_t ATN_ENTRY_CHILD_MARK = 2;

// Detail panel.
inline constexpr uint32_t ATN_DETAIL_MSG_REFRESH = 70;
inline constexpr uint32_t ATN_DETAIL_MSG_SET = 71;  // tournament id
inline constexpr int32_t ATN_DETAIL_DESCRIPTION = 0, ATN_DETAIL_FEE = 1, ATN_DETAIL_TICKETS = 2, ATN_DETAIL_TITLE = 3,
                         ATN_DETAIL_TYPE = 4, ATN_DETAIL_TIME = 5;

int32_t AtnMainProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnListPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnTournamentListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnTournamentEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnTournamentDetailProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnDetailTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnDetailTextMlProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnTournamentCompare(FrameId a, FrameId b);
void AtnTournamentDetailUpdate(FrameId detail, uint32_t tournamentId);
