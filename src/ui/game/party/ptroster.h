// The party roster: one frame stacking up to seven lists (players with their
// heroes, henchmen, incoming invitations, pets, other team agents, outgoing
// invitations) with a single selection across them, kept current from the
// party client's notifications. Also the henchman and team-agent rows and the
// numbered commander button that hero and pet rows carry.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/party/ptwindow.h"

// ------------------------------------------------------------ roster children
inline constexpr int32_t PT_ROSTER_LIST_PLAYERS = 0;      // item code = player id
inline constexpr int32_t PT_ROSTER_LIST_HENCHMEN = 1;     // item code = agent id
inline constexpr int32_t PT_ROSTER_LIST_INVITES_IN = 2;   // item code = inviting party id
inline constexpr int32_t PT_ROSTER_LIST_PETS = 3;         // item code = agent id
inline constexpr int32_t PT_ROSTER_LIST_ALLIES = 4;       // item code = agent id
inline constexpr int32_t PT_ROSTER_LIST_INVITES_OUT = 5;  // item code = invited party id
inline constexpr int32_t PT_ROSTER_HEADER_ALLIES = 7;     // group header of list 4
inline constexpr int32_t PT_ROSTER_HEADER_PETS = 8;       // group header of list 3
inline constexpr int32_t PT_ROSTER_PARTY_NAME = 9;

// --------------------------------------------------------- roster style bits
inline constexpr uint32_t ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000;
inline constexpr uint32_t PT_ROSTER_STYLE_NAME = 0x10000;
inline constexpr uint32_t PT_ROSTER_STYLE_DIM = 0x4000;          // name at opacity 0.7; passed to rows
inline constexpr uint32_t PT_ROSTER_STYLE_FLAGGED_ONLY = 0x1000;  // team agents need record flag 0x400
inline constexpr uint32_t PT_ROSTER_STYLE_ROW_2000 = 0x2000;      // passed to rows
// Member rows get the roster's styles masked by this; invitation rows get
// PT_ROSTER_ROW_STYLES_INVITE_IN or 0.
inline constexpr uint32_t PT_ROSTER_ROW_STYLE_MASK = 0x7FFF;
inline constexpr uint32_t PT_ROSTER_ROW_STYLES_INVITE_IN = 0x8000;

// Member types and the selection record are the party window's
// (MEMBER_TYPE_*, PtSelection in ptwindow.h).
using PtRosterSelection = PtSelection;

// ----------------------------------------------------------- roster messages
// PT_ROSTER_MSG_SELECTION (70): out PtSelection, the current selection.
// PT_ROSTER_MSG_CHANGED (71): out uint32_t, the changed flag; reading clears it.
// Raised to the roster's parent: 6 with 1 when the counted total becomes
// non-zero and 0 when it falls to zero; 7 with a const PtRosterSelection *
// whenever the selection changes.
inline constexpr int32_t PT_ROSTER_NOTIFY_COUNT = 6;
inline constexpr int32_t PT_ROSTER_NOTIFY_SELECTION = 7;

// PtRosterProc (ptwindow.h): create param = the party shown, 0 = the own party.

// ------------------------------------------------------ rows and the roster
// Member rows (players, henchmen, team agents) are created with a pointer to
// the party client's notification record as create param: {party id, pointer
// to the entry} in the layout the party client broadcasts (for team agents the
// entry is the uint32_t agent id). The row's child code is the member's id
// (player id or agent id). Invitation rows take the party id as create param
// and child code.
struct PtRosterEntryMsg {
    uintptr_t partyId;
    const void *entry;  // PartyPlayer *, PartyHenchman * or const uint32_t * (agent id)
};

// Message the roster sends a row to tell it its selection state; the row of
// a player passes a hero's record on to that hero's row.
// msg: const PtRosterSelection * ({type, 0 or 1, id}).
inline constexpr uint32_t PT_ROW_MSG_SELECT = 70;
// Rows raise 7 with a const PtRosterSelection * (a selection request) to their
// list, which relays it to the roster as its notification 6.
inline constexpr int32_t PT_ROW_NOTIFY_SELECT = 7;
// Team-agent rows raise 6 with the agent id after their pet state changed; the
// roster then moves the row between its ally and pet lists.
inline constexpr int32_t PT_ROW_NOTIFY_REFILE = 6;

// --------------------------------------------------------------- row kinds
// Henchman row: create param const PtRosterEntryMsg * with a PartyHenchman.
int32_t PtHenchmanRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The flag word of a monster-class agent's class record (0x100 and 0x4000
// list it among the minions, 0x400 in flagged-only rosters); 0, with a log
// line, for an agent of no monster class.
uint32_t PtMonsterClassFlags(uint32_t agentId);
// Team-agent row: create param const PtRosterEntryMsg * with the agent id.
// Child 0 the agent panel, child 1 the commander button (shown for pets).
int32_t PtTeamAgentRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_ROW_PANEL = 0;
inline constexpr int32_t PT_ROW_COMMANDER = 1;

// The numbered 20 x 20 check button of hero and pet rows: check state through
// the button's messages (71 set, 72 read), caption set by the owning row.
int32_t PtCommanderButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr float PT_COMMANDER_BUTTON_SIZE = 20.0f;

// Pet commander notifications the team-agent row speaks (data: the agent id;
// the asking ones answer through FrameBroadcastMsg's out pointer): it answers
// GM_PET_CMD_MSG_ASK_NUMBER, follows GM_PET_CMD_MSG_CLOSED / _BUILT and asks
// GM_PET_CMD_MSG_IS_OPEN (gmpetcmd.h), and raises these two to the game view.
inline constexpr uint32_t UI_MSG_PET_COMMANDER_CLOSE_ALL = 0x100001aa;
inline constexpr uint32_t UI_MSG_PET_COMMANDER_OPEN = 0x100001ad;
